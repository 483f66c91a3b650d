#!/usr/bin/env python3
"""Bridge memory benchmark: the page reads a 50 MB file through the bridge (fs read_file, or
read_text_file with --text) round after round; after each round the resident memory of the UI process and of the web process is
printed. Flat rows mean a read leaves nothing behind. Run under a display (the CMake target
uses xvfb-run)."""
import argparse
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

orders = queue.Queue()
reports = queue.Queue()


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
            self.answer(orders.get(timeout=5))
        except queue.Empty:
            self.answer({"do": "wait"})

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        reports.put(json.loads(self.rfile.read(length)))
        self.answer({})


def rss_mib_of(pid):
    return rss_kib(pid) / 1024


def web_processes_of(session_id):
    return [pid for pid in session_members(session_id) if b"WebKitWebProcess" in command_line(pid)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--rounds", type=int, default=10)
    parser.add_argument("--megabytes", type=int, default=50)
    parser.add_argument("--text", action="store_true", help="read text (ASCII) instead of bytes")
    args = parser.parse_args()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    port = server.server_address[1]
    root = tempfile.mkdtemp(prefix="korvane-bench-")
    home = os.path.join(root, f"harness-{port}")
    os.makedirs(home)
    size = args.megabytes * 1000 * 1000
    # Directly in the temporary folder: the text read is granted there only.
    descriptor, path = tempfile.mkstemp(prefix="korvane-bench-", suffix=".bin")
    with os.fdopen(descriptor, "wb") as f:
        middle = os.urandom(size - 2)
        if args.text:
            middle = bytes(0x41 + b % 26 for b in middle)
        f.write(bytes([7]) + middle + bytes([9]))
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=f"{home}/.config",
               XDG_CACHE_HOME=f"{home}/.cache", XDG_DATA_HOME=f"{home}/.local/share",
               NO_AT_BRIDGE="1")
    process = subprocess.Popen([args.program], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, start_new_session=True)
    failed = False
    try:
        time.sleep(2)  # let start-up settle before the first figure
        web = web_processes_of(process.pid)
        print(f"before: UI process {rss_mib_of(process.pid):6.0f} MiB, "
              f"web process {sum(rss_mib_of(p) for p in web):6.0f} MiB")
        for round_number in range(1, args.rounds + 1):
            orders.put({"do": "read", "path": path, "text": args.text})
            seen = reports.get(timeout=120)
            if seen != {"size": size, "first": 7, "last": 9}:
                print(f"round {round_number}: wrong answer {seen}")
                failed = True
                break
            time.sleep(0.5)  # the page has its bytes; let the last frees land
            web = web_processes_of(process.pid)
            print(f"round {round_number:2}: UI process {rss_mib_of(process.pid):6.0f} MiB, "
                  f"web process {sum(rss_mib_of(p) for p in web):6.0f} MiB")
        orders.put({"do": "exit"})
        process.wait(timeout=30)
    finally:
        end_session(process)  # the engine's helpers outlive the UI process
        server.shutdown()
        shutil.rmtree(root, ignore_errors=True)
        os.unlink(path)
    return 1 if failed else 0


if __name__ == "__main__":
    raise SystemExit(main())
