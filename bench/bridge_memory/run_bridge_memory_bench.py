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
import signal
import subprocess
import tempfile
import threading
import time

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


def rss_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def web_processes(session_id):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            if int(fields[3]) != session_id:
                continue
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                if b"WebKitWebProcess" in f.read():
                    found.append(int(entry))
        except (FileNotFoundError, ProcessLookupError, IndexError):
            continue
    return found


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
        web = web_processes(process.pid)
        print(f"before: UI process {rss_mib(process.pid):6.0f} MiB, "
              f"web process {sum(rss_mib(p) for p in web):6.0f} MiB")
        for round_number in range(1, args.rounds + 1):
            orders.put({"do": "read", "path": path, "text": args.text})
            seen = reports.get(timeout=120)
            if seen != {"size": size, "first": 7, "last": 9}:
                print(f"round {round_number}: wrong answer {seen}")
                failed = True
                break
            time.sleep(0.5)  # the page has its bytes; let the last frees land
            web = web_processes(process.pid)
            print(f"round {round_number:2}: UI process {rss_mib(process.pid):6.0f} MiB, "
                  f"web process {sum(rss_mib(p) for p in web):6.0f} MiB")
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
