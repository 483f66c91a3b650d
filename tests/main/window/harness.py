#!/usr/bin/env python3
"""Window tests of the korvane executable: run under xvfb-run, one scenario per CTest test.

The program is started in a session of its own with HOME and the XDG directories in a fresh
temporary folder whose name carries the port of a loopback HTTP server; the test page
(tests/main/window/frontend) finds the port there and asks the server what to do. Every wait is
bounded, and the whole process group (WebKit's helpers included) is reaped at the end.
"""
import argparse
import http.server
import json
import os
import queue
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

TITLE = "Korvane - App for Work, Not for show"
MANIFEST = {"version": "9.9.9", "notes": "test", "platforms": {}}


class Harness:
    def __init__(self):
        self.orders = queue.Queue()
        self.reports = queue.Queue()
        self.hellos = 0
        self.lock = threading.Lock()
        harness = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def answer(self, body):
                data = json.dumps(body).encode()
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Access-Control-Allow-Origin", "*")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def do_OPTIONS(self):
                self.send_response(204)
                self.send_header("Access-Control-Allow-Origin", "*")
                self.send_header("Access-Control-Allow-Methods", "GET, POST")
                self.send_header("Access-Control-Allow-Headers", "*")
                self.end_headers()

            def do_GET(self):
                if self.path == "/hello":
                    with harness.lock:
                        harness.hellos += 1
                    self.answer({})
                elif self.path == "/manifest":
                    self.answer(MANIFEST)
                elif self.path == "/next":
                    try:
                        self.answer(harness.orders.get_nowait())
                    except queue.Empty:
                        self.answer({"do": "wait"})
                else:
                    self.send_response(404)
                    self.end_headers()

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                harness.reports.put(json.loads(self.rfile.read(length) or b"null"))
                self.answer({})

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def order(self, **what):
        self.orders.put(what)

    def report(self, timeout=20):
        return self.reports.get(timeout=timeout)

    def wait_hellos(self, count, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with self.lock:
                if self.hellos >= count:
                    return
            time.sleep(0.05)
        raise AssertionError(f"the page said hello {self.hellos} times, expected {count}")


class Program:
    def __init__(self, path, port, extra_env=None):
        self.root = tempfile.mkdtemp(prefix="korvane-window-")
        home = os.path.join(self.root, f"harness-{port}")
        env = dict(os.environ)
        for name in ("config", "cache", "data", "state", "runtime"):
            os.makedirs(os.path.join(home, name), mode=0o700)
        env.update(
            HOME=home,
            XDG_CONFIG_HOME=os.path.join(home, "config"),
            XDG_CACHE_HOME=os.path.join(home, "cache"),
            XDG_DATA_HOME=os.path.join(home, "data"),
            XDG_STATE_HOME=os.path.join(home, "state"),
            XDG_RUNTIME_DIR=os.path.join(home, "runtime"),
            TMPDIR=self.root,
            NO_AT_BRIDGE="1",
            # No session bus: otherwise one is autolaunched and outlives the test.
            DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(self.root, "no-bus"),
        )
        env.update(extra_env or {})
        self.stderr_path = os.path.join(self.root, "stderr.txt")
        self.stderr = open(self.stderr_path, "wb")
        try:
            self.process = subprocess.Popen(
                [path], env=env, stdout=subprocess.DEVNULL, stderr=self.stderr,
                start_new_session=True
            )
        except OSError:
            self.stderr.close()
            shutil.rmtree(self.root, ignore_errors=True)
            raise

    def wait(self, timeout=30):
        return self.process.wait(timeout=timeout)

    def stderr_text(self):
        self.stderr.flush()
        with open(self.stderr_path, "rb") as f:
            return f.read().decode(errors="replace")

    def group_alive(self):
        try:
            os.killpg(self.process.pid, 0)
            return True
        except ProcessLookupError:
            return False

    def close(self):
        # The helpers outlive the UI process for a second or two; end the whole group.
        for sig in (signal.SIGTERM, signal.SIGKILL):
            if self.process.poll() is None or self.group_alive():
                try:
                    os.killpg(self.process.pid, sig)
                except ProcessLookupError:
                    pass
                deadline = time.monotonic() + 3
                while self.group_alive() and time.monotonic() < deadline:
                    time.sleep(0.05)
        if self.process.poll() is None:
            self.process.wait(timeout=5)
        self.stderr.close()
        shutil.rmtree(self.root, ignore_errors=True)


def run(*command):
    return subprocess.run(command, capture_output=True, text=True, timeout=20).stdout


def find_window(timeout=20):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        ids = run("xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(TITLE)}$").split()
        if ids:
            return ids[0]
        time.sleep(0.1)
    raise AssertionError("no window titled " + TITLE)


def window_geometry(window_id):
    info = run("xwininfo", "-id", window_id)
    field = lambda name: int(re.search(rf"{name}:\s+(-?\d+)", info).group(1))
    return field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height")


def screen_size():
    info = run("xwininfo", "-root")
    return int(re.search(r"Width:\s+(\d+)", info).group(1)), int(re.search(r"Height:\s+(\d+)", info).group(1))


def pixel_at(x, y):
    text = run("import", "-window", "root", "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-")
    return re.search(r"#([0-9A-Fa-f]{6})", text).group(1).upper()


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def scenario_window(program, harness, args):
    harness.wait_hellos(1)
    window_id = find_window()
    x, y, width, height = window_geometry(window_id)
    scale = int(os.environ.get("GDK_SCALE", "1"))
    check((width, height) == (800 * scale, 600 * scale), f"window size {width}x{height}")
    screen_width, screen_height = screen_size()
    check(abs(x - (screen_width - width) // 2) <= 1 and abs(y - (screen_height - height) // 2) <= 1,
          f"window at {x},{y} is not centred on {screen_width}x{screen_height}")
    hints = run("xprop", "-id", window_id, "_MOTIF_WM_HINTS")
    # flags, functions, decorations, ...: decorations (the third field) must be 0.
    fields = [int(v, 0) for v in re.findall(r"0x[0-9a-fA-F]+|\d+", hints.split("=", 1)[-1])]
    check(len(fields) >= 3 and fields[0] & 2 and fields[2] == 0, "window is decorated: " + hints)
    title = run("xprop", "-id", window_id, "WM_NAME")
    check(TITLE in title, "title: " + title)
    # The page from the embedded index is on screen: its flat colour fills the window's middle.
    deadline = time.monotonic() + 15
    colour = None
    while time.monotonic() < deadline:
        colour = pixel_at(x + width // 2, y + height - 20)
        if colour == "1E64C8":
            break
        time.sleep(0.2)
    check(colour == "1E64C8", f"page colour not on screen (saw #{colour})")
    if args.screenshot:
        subprocess.run(["import", "-window", "root", args.screenshot], timeout=20, check=True)
    harness.order(do="exit", code=0)
    check(program.wait() == 0, "exit status after exit(0)")


def scenario_bridge(program, harness, args):
    harness.wait_hellos(1)
    harness.order(do="bridge")
    seen = harness.report()
    expect = {
        "platform_key": {"resolved": "linux-x86_64"},
        "platform_key_with_args": {"resolved": "linux-x86_64"},
        "device_identity": {"rejected": "Command get_device_identity not found"},
        "wrong_case": {"rejected": "Command Get_platform_key not found"},
        "trailing_blank": {"rejected": "Command get_platform_key  not found"},
        "one_letter_short": {"rejected": "Command get_platform_ke not found"},
        "manifest_without_url": {"rejected": "invalid args `url` for command `fetch_update_manifest`: "
                                 "command fetch_update_manifest missing required key url"},
        "manifest_url_undefined": {"rejected": "invalid args `url` for command `fetch_update_manifest`: "
                                   "command fetch_update_manifest missing required key url"},
        "installer_without_filename": {"rejected": "invalid args `filename` for command "
                                       "`download_and_run_installer`: command "
                                       "download_and_run_installer missing required key filename"},
        "installer_bytes": {"rejected": "invalid args `url` for command `download_and_run_installer`: "
                            "command download_and_run_installer expected a value for key url but the "
                            "IPC call used a bytes payload"},
    }
    for name, wanted in expect.items():
        check(seen.get(name) == wanted, f"{name}: {seen.get(name)!r}, expected {wanted!r}")
    manifest = seen.get("manifest_from_harness", {}).get("resolved")
    check(manifest is not None and json.loads(manifest) == MANIFEST,
          f"manifest_from_harness: {seen.get('manifest_from_harness')!r}")
    both = seen.get("installers_at_once", [])
    check(len(both) == 2 and all(isinstance(answer.get("rejected"), str) and answer["rejected"]
                                 for answer in both), f"installers_at_once: {both!r}")
    for name in ("manifest_url_number", "manifest_url_null", "manifest_url_array"):
        text = seen.get(name, {}).get("rejected", "")
        check(text.startswith("invalid args `url` for command `fetch_update_manifest`: ")
              and text.endswith("expected a string"), f"{name}: {seen.get(name)!r}")
    harness.order(do="exit", code=0)
    check(program.wait() == 0, "exit status after exit(0)")


def scenario_nesting(program, harness, args):
    harness.wait_hellos(1)
    harness.order(do="nesting")
    seen = harness.report(timeout=60)
    expect = {
        "deep_emit": {"rejected": "malformed call: JSON nested deeper than 512 levels"},
        "after_deep_emit": {"resolved": "linux-x86_64"},
        "posted_million": {"resolved": "malformed call: JSON nested deeper than 512 levels"},
        "after_posted_million": {"resolved": "linux-x86_64"},
        "shallow_emit": {"resolved": None},
        "shallow_payload_depth": 100,
    }
    for name, wanted in expect.items():
        check(seen.get(name) == wanted, f"{name}: {seen.get(name)!r}, expected {wanted!r}")
    harness.order(do="exit", code=0)
    check(program.wait() == 0, "exit status after exit(0)")


def measured_zoom(harness):
    harness.order(do="measure")
    seen = harness.report()
    logical_width = seen["window_inner_size"]["width"] / seen["scale_factor"]
    return round(logical_width / seen["inner_width"], 2), seen


def scenario_zoom(program, harness, args):
    harness.wait_hellos(1)
    window_id = find_window()
    scale = int(os.environ.get("GDK_SCALE", "1"))
    expected_at_start = 1.0 if 800 * scale >= 1920 and scale > 1 else 0.9
    zoom, seen = measured_zoom(harness)
    check(zoom == expected_at_start, f"zoom at start {zoom}, expected {expected_at_start}: {seen}")
    for physical in args.widths:
        run("xdotool", "windowsize", window_id, str(physical), str(600 * scale))
        expected = 1.0 if physical >= 1920 and scale > 1 else 0.9
        deadline = time.monotonic() + 10
        while True:
            zoom, seen = measured_zoom(harness)
            if (seen["window_inner_size"]["width"] == physical and zoom == expected) or time.monotonic() > deadline:
                break
            time.sleep(0.2)
        check(seen["window_inner_size"]["width"] == physical, f"window not resized to {physical}: {seen}")
        check(zoom == expected, f"zoom at {physical} physical, scale {scale}: {zoom}, expected {expected}")
    harness.order(do="exit", code=0)
    check(program.wait() == 0, "exit status after exit(0)")


def scenario_restart(program, harness, args):
    harness.wait_hellos(1)
    harness.order(do="restart")
    harness.wait_hellos(2)
    harness.order(do="exit", code=0)
    check(program.wait() == 0, f"status {program.process.returncode} after the restarted exit(0)")
    check(harness.orders.empty(), "the restarted page did not take its order")


def scenario_context_failure(program, harness, args):
    status = program.wait()
    text = program.stderr_text()
    check(status == 101, f"exit status {status}, expected 101; stderr: {text}")
    check("thread 'context-builder' failed at " in text, "no thread report: " + text)
    check("invalid version text \"1.1\"" in text, "no version error: " + text)
    check(text.rstrip().endswith("failed to create the framework's generated context"), text)
    check(harness.hellos == 0, "a page was shown")
    check(not run("xdotool", "search", "--name", TITLE).split(), "a window was made")


SCENARIOS = {
    "window": scenario_window,
    "bridge": scenario_bridge,
    "nesting": scenario_nesting,
    "zoom": scenario_zoom,
    "restart": scenario_restart,
    "context-failure": scenario_context_failure,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scenario", choices=SCENARIOS)
    parser.add_argument("program")
    parser.add_argument("--widths", type=int, nargs="*", default=[])
    parser.add_argument("--screenshot")
    args = parser.parse_args()
    harness = Harness()
    program = Program(args.program, harness.port)
    try:
        SCENARIOS[args.scenario](program, harness, args)
    except Exception as error:
        print(f"FAILED {args.scenario}: {error}", file=sys.stderr)
        print("program's stderr:\n" + program.stderr_text(), file=sys.stderr)
        return 1
    finally:
        program.close()
        harness.server.shutdown()
    print(f"passed {args.scenario}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
