#!/usr/bin/env python3
"""Installer download benchmark: our installer command (download whole into memory, minisign
check, write, start) on a signed file from a loopback server, against `curl` downloading the same
file to disk plus `minisign -V` verifying it, run alternately in one sitting. Prints the median
times and their ratio, and the peak resident memory of our command above the program's baseline
as a multiple of the file's size; and the CPU time each side used, which other work on the machine
disturbs less than the wall time.

Usage: run_installer_bench.py <installer_bench_program> [--size-mib 100] [--runs 7]"""
import argparse
import base64
import http.server
import os
import resource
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


def children_cpu_seconds():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def run_measured(command, env=None):
    """Wall seconds and CPU seconds (user and system, with the children it waited for) of one
    child process, and its standard output."""
    cpu_before = children_cpu_seconds()
    started = time.perf_counter()
    process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out, err = process.communicate(timeout=300)
    elapsed = time.perf_counter() - started
    cpu = children_cpu_seconds() - cpu_before
    if process.returncode != 0:
        sys.exit(f"{command[0]} failed ({process.returncode}): {err.decode(errors='replace')}")
    return elapsed, cpu, out.decode()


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
            elapsed, cpu, out = run_measured(ours_command, ours_env)
            before, peak = (int(v) for v in out.split())
            return elapsed, cpu, peak - before

        def theirs():
            fetched, fetch_cpu, _ = run_measured(curl_command)
            verified, verify_cpu, _ = run_measured(verify_command)
            return fetched + verified, fetch_cpu + verify_cpu

        ours()  # warm the caches once, not counted
        theirs()
        ours_runs, ours_cpu, above_baseline, theirs_runs, theirs_cpu = [], [], [], [], []
        for _ in range(args.runs):
            elapsed, cpu, above = ours()
            ours_runs.append(elapsed)
            ours_cpu.append(cpu)
            above_baseline.append(above)
            elapsed, cpu = theirs()
            theirs_runs.append(elapsed)
            theirs_cpu.append(cpu)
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
    ours_cpu_median = statistics.median(ours_cpu)
    theirs_cpu_median = statistics.median(theirs_cpu)
    print(f"CPU time (user + system), medians: ours {ours_cpu_median * 1000:.0f} ms, "
          f"curl + minisign {theirs_cpu_median * 1000:.0f} ms, ratio "
          f"{ours_cpu_median / theirs_cpu_median:.3f} (a busy machine weighs less on it)")
    print(f"peak resident memory above the program's baseline: {above_median / (1 << 20):.1f} MiB "
          f"= {above_median / size:.3f} x the file (goal <= {MEMORY_GOAL})")


if __name__ == "__main__":
    main()
