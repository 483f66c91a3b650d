#!/usr/bin/env python3
"""Start-up benchmark: time from process start to the first frame of the same page in our
program and in a bare WebKitGTK program, run alternately; then the resident memory of all the
processes each one starts. Run under a display (the CMake target uses tests/support/with-display)."""
import argparse
import http.server
import os
import queue
import shutil
import signal
import statistics
import subprocess
import tempfile
import threading
import time
import urllib.parse

frames = queue.Queue()


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        query = urllib.parse.parse_qs(urllib.parse.urlparse(self.path).query)
        if self.path.startswith("/frame"):
            frames.put(float(query["ms"][0]) / 1000.0)
        self.send_response(200)
        self.send_header("Access-Control-Allow-Origin", "*")
        self.send_header("Content-Length", "0")
        self.end_headers()


def session_rss_kib(session_id):
    total = 0
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            if int(fields[3]) != session_id:  # the session id follows state, ppid and pgrp
                continue
            with open(f"/proc/{entry}/status") as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        total += int(line.split()[1])
        except (FileNotFoundError, ProcessLookupError, IndexError):
            continue
    return total


def end_session(process):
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


def one_run(program, port):
    root = tempfile.mkdtemp(prefix="korvane-bench-")
    home = os.path.join(root, f"harness-{port}")
    os.makedirs(home)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=f"{home}/.config",
               XDG_CACHE_HOME=f"{home}/.cache", XDG_DATA_HOME=f"{home}/.local/share",
               BENCH_PORT=str(port), NO_AT_BRIDGE="1")
    while not frames.empty():
        frames.get_nowait()
    process = None
    try:
        started = time.time()
        process = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, start_new_session=True)
        first_frame = frames.get(timeout=30)
        time.sleep(0.3)  # let the helpers finish what the first frame started
        rss = session_rss_kib(process.pid)
    finally:
        if process is not None:
            end_session(process)
        shutil.rmtree(root, ignore_errors=True)
    return first_frame - started, rss


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("ours")
    parser.add_argument("bare")
    parser.add_argument("--runs", type=int, default=8)
    args = parser.parse_args()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    port = server.server_address[1]
    results = {"ours": [], "bare": []}
    one_run(args.bare, port)  # warm the file cache once, not counted
    one_run(args.ours, port)
    for _ in range(args.runs):
        for name in ("ours", "bare"):
            results[name].append(one_run(getattr(args, name), port))
    server.shutdown()
    median = {name: statistics.median(t for t, _ in runs) for name, runs in results.items()}
    memory = {name: statistics.median(r for _, r in runs) for name, runs in results.items()}
    for name in ("ours", "bare"):
        times = ", ".join(f"{t * 1000:.0f}" for t, _ in results[name])
        print(f"{name:5}: first frame median {median[name] * 1000:.0f} ms ({times}); "
              f"resident memory of all processes {memory[name] / 1024:.0f} MiB")
    ratio = median["ours"] / median["bare"]
    print(f"ratio ours / bare: {ratio:.3f} (goal <= 1.10)")
    print(f"memory ours / bare: {memory['ours'] / memory['bare']:.3f}")


if __name__ == "__main__":
    main()
