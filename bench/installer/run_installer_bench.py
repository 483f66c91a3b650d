#!/usr/bin/env python3
"""Installer download benchmark: our installer command (download whole into memory, minisign
check, write, start) on a signed file from a loopback server, against `curl` downloading the same
file to disk plus `minisign -V` verifying it, run alternately in one sitting. Prints the median
times and their ratio, and the peak resident memory of our command above the program's baseline
as a multiple of the file's size.

Usage: run_installer_bench.py <installer_bench_program> [--size-mib 100] [--runs 7]"""
import argparse
import base64
import http.server
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

TIME_GOAL = 1.2
MEMORY_GOAL = 1.2


def serve(body):
    """A loopback server answering every GET with `body`, in a thread of this process (not the
    measured one). Returns the server and its address."""

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def do_GET(self):
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Connection", "close")
            self.end_headers()
            view = memoryview(body)
            for start in range(0, len(view), 1 << 20):
                self.wfile.write(view[start:start + (1 << 20)])
            self.close_connection = True

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, f"http://127.0.0.1:{server.server_address[1]}"


def run_measured(command, env=None):
    """Wall seconds of one child process, and its standard output."""
    started = time.perf_counter()
    process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out, err = process.communicate(timeout=300)
    elapsed = time.perf_counter() - started
    if process.returncode != 0:
        sys.exit(f"{command[0]} failed ({process.returncode}): {err.decode(errors='replace')}")
    return elapsed, out.decode()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--size-mib", type=int, default=100)
    parser.add_argument("--runs", type=int, default=7)
    args = parser.parse_args()
    for tool in ("curl", "minisign"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is needed (Debian package {tool})")

    work = tempfile.mkdtemp(prefix="korvane-installer-bench-")
    server = None
    try:
        # An installer that exits at once: the shell reads its first lines and never the rest.
        size = args.size_mib << 20
        head = b"#!/bin/sh\nexit 0\n"
        body = head + os.urandom(size - len(head))
        installer = os.path.join(work, "setup.bin")
        with open(installer, "wb") as f:
            f.write(body)
        public, secret = os.path.join(work, "k.pub"), os.path.join(work, "k.sec")
        subprocess.run(["minisign", "-G", "-W", "-p", public, "-s", secret], check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        subprocess.run(["minisign", "-S", "-s", secret, "-m", installer], check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        signature_file = installer + ".minisig"
        with open(signature_file, "rb") as f:
            signature = base64.b64encode(f.read()).decode()
        with open(public, "rb") as f:
            public_key = base64.b64encode(f.read()).decode()
        os.remove(installer)  # what curl and our command write must not be the original

        server, origin = serve(body)
        url = f"{origin}/downloads/setup.bin"
        ours_dir = os.path.join(work, "ours")
        curl_dir = os.path.join(work, "curl")
        os.makedirs(ours_dir)
        os.makedirs(curl_dir)
        ours_env = dict(os.environ, TMPDIR=ours_dir)
        ours_command = [args.program, url, "setup.bin", signature, public_key]
        downloaded = os.path.join(curl_dir, "setup.bin")
        curl_command = ["curl", "--silent", "--show-error", "--fail", "-o", downloaded, url]
        verify_command = ["minisign", "-V", "-q", "-p", public, "-x", signature_file,
                          "-m", downloaded]

        def ours():
            elapsed, out = run_measured(ours_command, ours_env)
            before, peak = (int(v) for v in out.split())
            return elapsed, peak - before

        def theirs():
            fetched, _ = run_measured(curl_command)
            verified, _ = run_measured(verify_command)
            return fetched + verified

        ours()  # warm the caches once, not counted
        theirs()
        ours_runs, above_baseline, theirs_runs = [], [], []
        for _ in range(args.runs):
            elapsed, above = ours()
            ours_runs.append(elapsed)
            above_baseline.append(above)
            theirs_runs.append(theirs())
    finally:
        if server is not None:
            server.shutdown()
        shutil.rmtree(work, ignore_errors=True)

    ours_median = statistics.median(ours_runs)
    theirs_median = statistics.median(theirs_runs)
    above_median = statistics.median(above_baseline) * 1024
    print(f"file: {args.size_mib} MiB, signed with minisign, from 127.0.0.1; {args.runs} runs each, "
          "alternated")
    print(f"ours  (download_and_run_installer): median {ours_median * 1000:.0f} ms "
          f"({', '.join(f'{t * 1000:.0f}' for t in ours_runs)})")
    print(f"curl + minisign -V:                 median {theirs_median * 1000:.0f} ms "
          f"({', '.join(f'{t * 1000:.0f}' for t in theirs_runs)})")
    print(f"time ratio ours / (curl + minisign): {ours_median / theirs_median:.3f} "
          f"(goal <= {TIME_GOAL})")
    print(f"peak resident memory above the program's baseline: {above_median / (1 << 20):.1f} MiB "
          f"= {above_median / size:.3f} x the file (goal <= {MEMORY_GOAL})")


if __name__ == "__main__":
    main()
