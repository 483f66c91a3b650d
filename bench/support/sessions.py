"""What the benchmarks need of the process session a measured program runs in: its members,
their resident memory, and an end to all of them."""
import os
import signal
import time


def session_members(session_id):
    """The process ids whose session is session_id (the field after state, ppid and pgrp)."""
    members = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            if int(fields[3]) == session_id:
                members.append(int(entry))
        except (FileNotFoundError, ProcessLookupError, IndexError):
            continue
    return members


def rss_kib(pid):
    """The resident memory of one process, 0 once it has gone."""
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except (FileNotFoundError, ProcessLookupError):
        pass
    return 0


def command_line(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return f.read()
    except (FileNotFoundError, ProcessLookupError):
        return b""


def end_session(process):
    """Ends the session led by process: asked first, then forced, each with a bounded wait."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            break
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline:
            try:
                os.killpg(process.pid, 0)
            except ProcessLookupError:
                break
            time.sleep(0.05)
    process.wait(timeout=5)
