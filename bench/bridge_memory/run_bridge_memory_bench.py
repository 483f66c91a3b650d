#!/usr/bin/env python3
"""Bridge memory benchmark: the page of the measured program makes large calls through the bridge,
round after round, in a fresh program for each mode; after each round the resident memory of the UI
process (and for reads of the web process) is printed. Flat rows mean a call leaves nothing behind.

- reads: a 50 MB file read (fs read_file, or read_text_file with --text), ten rounds;
- events: a 10 MB payload emitted to the page's own listener, twenty rounds;
- writes: a 50 MB file written (fs write_file), ten rounds, each with the call's time and the
  longest turn of the UI process's main loop meanwhile (with --probe, the main-loop probe library);
  then an exit ordered while one more write is on its way, and the time the program took to end.

Run under a display (the CMake target uses with-display)."""
import argparse
import hashlib
import http.server
import json
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from sessions import command_line, end_session, rss_kib, session_members  # noqa: E402

MB = 1000 * 1000


class Harness:
    """The loopback server the page asks for orders and reports to: one per program, so that a
    request of a program that has ended takes nothing meant for the next."""

    def __init__(self):
        self.orders = queue.Queue()
        self.reports = queue.Queue()
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.harness = self
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def carry_out(self, order):
        """Gives the page one order; when it reported (monotonic clock), and what."""
        self.orders.put(order)
        return self.reports.get(timeout=300)

    def close(self):
        self.server.shutdown()


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def answer(self, body):
        data = json.dumps(body).encode()
        self.send_response(200)
        self.send_header("Access-Control-Allow-Origin", "*")
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        try:
            self.answer(self.server.harness.orders.get(timeout=5))
        except queue.Empty:
            self.answer({"do": "wait"})

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        self.server.harness.reports.put((time.monotonic(), json.loads(self.rfile.read(length))))
        self.answer({})


def rss_mib_of(pid):
    return rss_kib(pid) / 1024


def web_processes_of(session_id):
    return [pid for pid in session_members(session_id) if b"WebKitWebProcess" in command_line(pid)]


def memory_row(process, with_web):
    row = f"UI process {rss_mib_of(process.pid):6.0f} MiB"
    if with_web:
        web = sum(rss_mib_of(p) for p in web_processes_of(process.pid))
        row += f", web process {web:6.0f} MiB"
    return row


def turn_text(seconds):
    if seconds is None:
        return "n/a"
    # The probe logs only the turns longer than 20 ms.
    return "under 20 ms" if seconds == 0 else f"{seconds * 1000:.0f} ms"


class StallLog:
    """The main-loop probe's log: each long turn of the loop as (end, length) in seconds."""

    def __init__(self, path):
        self.path = path

    def longest_within(self, start, end):
        longest = 0.0
        try:
            with open(self.path) as f:
                for line in f:
                    finished, length = (int(field) / 1e6 for field in line.split())
                    if finished - length < end and finished > start:
                        longest = max(longest, length)
        except FileNotFoundError:
            return None
        return longest


def run_reads(harness, process, args, root):
    size = args.megabytes * MB
    descriptor, path = tempfile.mkstemp(prefix="korvane-bench-", suffix=".bin", dir=root)
    with os.fdopen(descriptor, "wb") as f:
        middle = os.urandom(size - 2)
        if args.text:
            middle = bytes(0x41 + b % 26 for b in middle)
        f.write(bytes([7]) + middle + bytes([9]))
    for round_number in range(1, args.rounds + 1):
        _, seen = harness.carry_out({"do": "read", "path": path, "text": args.text})
        if seen != {"size": size, "first": 7, "last": 9}:
            print(f"round {round_number:2}: wrong answer {seen}")
            return False
        time.sleep(0.5)  # the page has its bytes; let the last frees land
        print(f"round {round_number:2}: {memory_row(process, True)}")
    return True


def run_events(harness, process, args, root):
    size = args.event_megabytes * MB
    for round_number in range(1, args.event_rounds + 1):
        _, seen = harness.carry_out({"do": "emit", "size": size})
        if seen != {"size": size}:
            print(f"round {round_number:2}: wrong delivery {seen}")
            return False
        time.sleep(0.5)
        print(f"round {round_number:2}: {memory_row(process, False)}")
    return True


def run_writes(harness, process, args, root, stalls):
    size = args.megabytes * MB
    path = os.path.join(root, "written.bin")
    for round_number in range(1, args.rounds + 1):
        _, seen = harness.carry_out({"do": "write", "path": path, "size": size})
        if "error" in seen:
            print(f"round {round_number:2}: the write failed: {seen['error']}")
            return False
        with open(path, "rb") as f:
            content = f.read()
        if len(content) != size or hashlib.sha256(content).hexdigest() != seen["sha256"]:
            print(f"round {round_number:2}: the file holds {len(content)} other bytes")
            return False
        time.sleep(0.5)
        # The page's wall-clock times of the call, on the probe's monotonic clock.
        offset = time.time() - time.monotonic()
        call = (seen["from"] / 1000 - offset, seen["to"] / 1000 - offset)
        longest = stalls.longest_within(*call) if stalls else None
        print(f"round {round_number:2}: write {seen['ms']:6.0f} ms, longest main-loop turn "
              f"{turn_text(longest)}, {memory_row(process, False)}")
    if stalls:
        # What the machine's load alone makes of the loop's turns, beside the figures above.
        quiet_from = time.monotonic()
        time.sleep(3)
        print(f"longest main-loop turn in 3 s without calls: "
              f"{turn_text(stalls.longest_within(quiet_from, time.monotonic()))}")
    ordered, _ = harness.carry_out({"do": "write-then-exit", "path": path, "size": size})
    process.wait(timeout=60)
    print(f"exit ordered during a write: the program ended {(time.monotonic() - ordered) * 1000:.0f} ms "
          "after the order")
    return True


def run_mode(mode, args):
    harness = Harness()
    root = tempfile.mkdtemp(prefix="korvane-bench-")
    home = os.path.join(root, f"harness-{harness.port}")
    os.makedirs(home)
    stall_log = os.path.join(root, "stalls.log")
    # The files go directly into the program's temporary folder, where fs calls are granted.
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=f"{home}/.config",
               XDG_CACHE_HOME=f"{home}/.cache", XDG_DATA_HOME=f"{home}/.local/share",
               NO_AT_BRIDGE="1", TMPDIR=root)
    if args.probe:
        env.update(LD_PRELOAD=args.probe, KORVANE_STALL_LOG=stall_log)
    process = subprocess.Popen([args.program], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, start_new_session=True)
    ok = False
    try:
        time.sleep(2)  # let start-up settle before the first figure
        print(f"{mode}, before: {memory_row(process, mode == 'reads')}")
        if mode == "reads":
            ok = run_reads(harness, process, args, root)
        elif mode == "events":
            ok = run_events(harness, process, args, root)
        else:
            stalls = StallLog(stall_log) if args.probe else None
            ok = run_writes(harness, process, args, root, stalls)
        if process.poll() is None:
            harness.orders.put({"do": "exit"})
            process.wait(timeout=30)
    finally:
        end_session(process)  # the engine's helpers outlive the UI process
        harness.close()
        shutil.rmtree(root, ignore_errors=True)
    return ok


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--modes", default="reads,events,writes",
                        help="which of reads, events and writes to run, in order")
    parser.add_argument("--rounds", type=int, default=10, help="rounds of reads and of writes")
    parser.add_argument("--megabytes", type=int, default=50, help="size of a read or a write")
    parser.add_argument("--event-rounds", type=int, default=20)
    parser.add_argument("--event-megabytes", type=int, default=10)
    parser.add_argument("--text", action="store_true", help="read text (ASCII) instead of bytes")
    parser.add_argument("--probe", help="the main-loop probe library, for the stalls of writes")
    args = parser.parse_args()
    modes = args.modes.split(",")
    for mode in modes:
        if mode not in ("reads", "events", "writes"):
            parser.error(f"no mode {mode}")
    failed = False
    for mode in modes:
        failed = not run_mode(mode, args) or failed
    return 1 if failed else 0


if __name__ == "__main__":
    raise SystemExit(main())
