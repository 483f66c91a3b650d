#!/usr/bin/env python3
"""Start-up benchmark: time from process start to the first frame that shows a page, in our
program and in a bare WebKitGTK program, all runs alternated in one sitting:

  ours       our program, the trivial page
  bare       the bare program, the trivial page (the floor a user could have)
  ours-real  our program, the real page's build: its first frame with content
  bare-real  the bare program, the same real page (for reference)

and the peak resident memory of all the processes each one starts, sampled in the seconds after
the first frame. Prints medians and the ratios (a) ours / bare, (b) ours-real / bare, and the
memory ratios. Run under a display (the CMake target uses tests/support/with-display and
a session bus)."""
import argparse
import http.server
import os
import queue
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from sessions import end_session, rss_kib, session_members  # noqa: E402

reports = queue.Queue()

# How long after the first frame the memory of a run is watched, and how often it is sampled.
MEMORY_WINDOW_S = 2.0
MEMORY_SAMPLE_S = 0.1


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        url = urllib.parse.urlparse(self.path)
        query = urllib.parse.parse_qs(url.query)
        if url.path in ("/frame", "/rendered") and "ms" in query:
            reports.put((url.path[1:], float(query["ms"][0]) / 1000.0))
        self.send_response(200)
        self.send_header("Access-Control-Allow-Origin", "*")
        self.send_header("Content-Length", "0")
        self.end_headers()


def wait_for(kind, deadline):
    while True:
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            raise TimeoutError(f"no {kind} report")
        got, at = reports.get(timeout=remaining)
        if got == kind:
            return at


def one_run(program, page_dir, port):
    """Seconds from start to the first frame, the peak resident memory in KiB, and the seconds to
    the page's own rendering when the page reports it."""
    root = tempfile.mkdtemp(prefix="korvane-bench-")
    home = os.path.join(root, f"harness-{port}")
    os.makedirs(home)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=f"{home}/.config",
               XDG_CACHE_HOME=f"{home}/.cache", XDG_DATA_HOME=f"{home}/.local/share",
               BENCH_PORT=str(port), NO_AT_BRIDGE="1")
    if page_dir:
        env["BENCH_PAGE_DIR"] = page_dir
    while not reports.empty():
        reports.get_nowait()
    process = None
    rendered = None
    try:
        started = time.time()
        process = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, start_new_session=True)
        first_frame = wait_for("frame", time.monotonic() + 30)
        peak = 0
        watch_until = time.monotonic() + MEMORY_WINDOW_S
        while time.monotonic() < watch_until:
            peak = max(peak, sum(rss_kib(pid) for pid in session_members(process.pid)))
            time.sleep(MEMORY_SAMPLE_S)
        while not reports.empty():
            kind, at = reports.get_nowait()
            if kind == "rendered":
                rendered = at - started
    finally:
        if process is not None:
            end_session(process)
        shutil.rmtree(root, ignore_errors=True)
    return first_frame - started, peak, rendered


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ours", required=True, help="our program embedding the trivial page")
    parser.add_argument("--ours-real", required=True, help="our program embedding the real page")
    parser.add_argument("--bare", required=True, help="the bare WebKitGTK program")
    parser.add_argument("--trivial-page", required=True, help="the trivial page's folder")
    parser.add_argument("--real-page", required=True, help="the real page's folder (with probe)")
    parser.add_argument("--runs", type=int, default=10)
    args = parser.parse_args()
    configurations = {
        "ours": (args.ours, None),
        "bare": (args.bare, args.trivial_page),
        "ours-real": (args.ours_real, None),
        "bare-real": (args.bare, args.real_page),
    }
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    port = server.server_address[1]
    results = {name: [] for name in configurations}
    for program, page in configurations.values():  # warm the file cache once, not counted
        one_run(program, page, port)
    for _ in range(args.runs):
        for name, (program, page) in configurations.items():
            results[name].append(one_run(program, page, port))
    server.shutdown()

    median = {name: statistics.median(r[0] for r in runs) for name, runs in results.items()}
    memory = {name: statistics.median(r[1] for r in runs) for name, runs in results.items()}
    for name, runs in results.items():
        times = ", ".join(f"{r[0] * 1000:.0f}" for r in runs)
        line = (f"{name:9}: first frame median {median[name] * 1000:.0f} ms ({times}); "
                f"peak resident memory of all processes {memory[name] / 1024:.0f} MiB")
        rendered = [r[2] for r in runs if r[2] is not None]
        if rendered:
            line += f"; page's own render median {statistics.median(rendered) * 1000:.0f} ms"
        print(line)
    print(f"(a) ours / bare, trivial page:            {median['ours'] / median['bare']:.3f}"
          f"  (goal <= 1.00)")
    print(f"(b) ours-real / bare with the trivial page: {median['ours-real'] / median['bare']:.3f}"
          f"  (goal <= 1.10)")
    print(f"    ours-real / bare-real, same real page:  "
          f"{median['ours-real'] / median['bare-real']:.3f}")
    print(f"(c) memory ours / bare, trivial page:     {memory['ours'] / memory['bare']:.3f}")
    print(f"    memory ours-real / bare-real:         {memory['ours-real'] / memory['bare-real']:.3f}"
          f"  (goal <= 1.10)")
    print(f"    memory ours-real / bare, trivial page: {memory['ours-real'] / memory['bare']:.3f}")


if __name__ == "__main__":
    main()
