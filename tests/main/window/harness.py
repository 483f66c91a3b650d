#!/usr/bin/env python3
"""Window tests of the korvane executable: run under tests/support/with-display, one scenario per CTest test.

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
# Every wait of a test runs to one deadline, not to a limit of its own: on a busy machine one
# step can take many times its idle time while the test as a whole is well within its time. A
# wait that does run out still says what it waited for. ctest sets the test's time, a little
# inside its own time-out for it (tests/CMakeLists.txt).
TEST_DEADLINE = time.monotonic() + float(os.environ.get("KORVANE_TEST_TIME_LIMIT", "80"))


def time_left():
    return max(TEST_DEADLINE - time.monotonic(), 1)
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

    def report(self):
        try:
            return self.reports.get(timeout=time_left())
        except queue.Empty:
            raise AssertionError("the page sent no report") from None

    def wait_hellos(self, count):
        while time.monotonic() < TEST_DEADLINE:
            with self.lock:
                if self.hellos >= count:
                    return
            time.sleep(0.05)
        raise AssertionError(f"the page said hello {self.hellos} times, expected {count}")


class Program:
    def __init__(self, path, port, extra_env=None, argv0=None, cwd=None):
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
                [argv0 or path], executable=path, cwd=cwd, env=env, stdout=subprocess.DEVNULL,
                stderr=self.stderr, start_new_session=True
            )
        except OSError:
            self.stderr.close()
            shutil.rmtree(self.root, ignore_errors=True)
            raise

    def wait(self):
        return self.process.wait(timeout=time_left())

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
    return subprocess.run(command, capture_output=True, text=True, timeout=time_left()).stdout


def find_window():
    while time.monotonic() < TEST_DEADLINE:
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
    colour = None
    while time.monotonic() < TEST_DEADLINE:
        colour = pixel_at(x + width // 2, y + height - 20)
        if colour == "1E64C8":
            break
        time.sleep(0.2)
    check(colour == "1E64C8", f"page colour not on screen (saw #{colour})")
    if args.screenshot:
        subprocess.run(["import", "-window", "root", args.screenshot], timeout=time_left(),
                       check=True)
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
    seen = harness.report()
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
        while True:
            zoom, seen = measured_zoom(harness)
            if (seen["window_inner_size"]["width"] == physical and zoom == expected) or time.monotonic() > TEST_DEADLINE:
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


def scenario_restart_keeps_storage(program, harness, args):
    """What the page stored at the moment it asked for the restart is there in the new run: the
    old run's helpers wrote it out before they ended."""
    harness.wait_hellos(1)
    harness.order(do="store-and-restart", key="last-words", value="stored just before")
    harness.wait_hellos(2)
    harness.order(do="recall", key="last-words")
    seen = harness.report()
    check(seen == {"value": "stored just before"}, f"after the restart the page holds {seen}")
    harness.order(do="exit", code=0)
    check(program.wait() == 0, f"status {program.process.returncode} after the restarted exit(0)")

# Process facts read from /proc, as the kernel keeps them for the program under test.
def process_image(pid):
    return os.stat(f"/proc/{pid}/exe")


def command_line(pid):
    with open(f"/proc/{pid}/cmdline", "rb") as f:
        return f.read().split(b"\0")[:-1]


def environment(pid):
    # GDK takes the start-up notice's id out of the environment once it has used it.
    with open(f"/proc/{pid}/environ", "rb") as f:
        return sorted(entry for entry in f.read().split(b"\0")[:-1]
                      if not entry.startswith(b"DESKTOP_STARTUP_ID="))


def children(pid):
    """(pid, start time) -> (state letter, command name) of the children of all the process's
    threads; the start time tells a new child from an old one that had the same number."""
    found = {}
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/children") as f:
                pids = [int(word) for word in f.read().split()]
        except FileNotFoundError:
            continue
        for child in pids:
            try:
                with open(f"/proc/{child}/stat") as f:
                    text = f.read()
            except FileNotFoundError:
                continue
            name = text[text.index("(") + 1:text.rindex(")")]
            fields = text[text.rindex(")") + 2:].split()
            # After the name: state is the first field, start time the twentieth.
            found[(child, int(fields[19]))] = (fields[0], name)
    return found


def descriptors(pid):
    """fd -> (kind, object) of the process's open descriptors. The kind is what the descriptor
    refers to, with the object's own number taken off sockets and pipes. The object names the open
    thing itself where the kernel numbers it apart from every other (a socket, a pipe, a deleted or
    in-memory file: its inode), so that the same object seen in two runs was carried over; it is
    None for files by name, devices and the like, which any run may open anew."""
    found = {}
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
            with open(f"/proc/{pid}/fdinfo/{fd}") as f:
                info = f.read()
        except FileNotFoundError:
            continue
        kind = re.sub(r":\[\d+\]$", "", target)
        thing = None
        if kind != target:
            thing = target
        elif target.endswith(" (deleted)"):
            thing = (target, re.search(r"^ino:\s*(\d+)", info, re.M).group(1))
        found[int(fd)] = (kind, thing)
    return found


def held_descriptors(pid, allowed=None, looks=5, interval=0.2):
    """What a run holds: per kind the fewest descriptors seen over a few looks a moment apart, and
    the numbered objects seen at every look. The engine's memory monitor opens files for the
    length of one reading (/proc/meminfo, /proc/zoneinfo, cgroup files), which on a busy machine
    lasts seconds; a descriptor that stays is there at every look. Given what is `allowed` per
    kind, looks on (to the test's deadline) until no kind is held more, so that a reading that
    was going on does not count."""
    counts = None
    objects = None
    look = 0
    while True:
        now = descriptors(pid)
        seen = {}
        for kind, _ in now.values():
            seen[kind] = seen.get(kind, 0) + 1
        things = {thing for _, thing in now.values() if thing is not None}
        if counts is None:
            counts, objects = seen, things
        else:
            counts = {kind: min(n, seen.get(kind, 0)) for kind, n in counts.items()}
            objects &= things
        look += 1
        within = allowed is None or all(n <= allowed.get(kind, 0) for kind, n in counts.items())
        if look >= looks and (within or time.monotonic() > TEST_DEADLINE):
            return {kind: n for kind, n in counts.items() if n}, objects
        time.sleep(interval)


def wait_page_answers(harness):
    """A round trip through the bridge: the run is past its start-up, its helpers all running."""
    harness.order(do="measure")
    harness.report()


PROGRAM_NAME = "korvane-under-test"
# Stands in for a file somebody put where a name lookup would find it before the real program.
PLANTED = "#!/bin/sh\n: > \"$0.ran\"\nexit 7\n"


class Installation:
    """The program copied into a folder of its own, so that the test can replace it the way the
    package tool does; beside it a folder with a planted file of the same name."""

    def __init__(self, build_output):
        self.build_output = build_output
        self.root = tempfile.mkdtemp(prefix="korvane-installed-")
        self.folder = os.path.join(self.root, "install")
        self.links = os.path.join(self.root, "links")
        self.planted = os.path.join(self.root, "planted")
        for folder in (self.folder, self.links, self.planted):
            os.makedirs(folder)
        self.programs = []
        self.path = os.path.join(self.folder, PROGRAM_NAME)
        shutil.copy2(build_output, self.path)
        os.symlink(self.path, os.path.join(self.links, PROGRAM_NAME))
        planted = os.path.join(self.planted, PROGRAM_NAME)
        with open(planted, "w") as f:
            f.write(PLANTED)
        os.chmod(planted, 0o755)

    def replace_by_rename(self):
        """Writes a new copy beside the program file and renames it over, as dpkg does."""
        staged = self.path + ".dpkg-new"
        shutil.copy2(self.build_output, staged)
        os.rename(staged, self.path)
        return os.stat(self.path)

    def planted_ran(self):
        return os.path.exists(os.path.join(self.planted, PROGRAM_NAME + ".ran"))

    def stderr_text(self):
        return "\n".join(program.stderr_text() for program in self.programs)

    def close(self):
        for program in self.programs:
            program.close()
        shutil.rmtree(self.root, ignore_errors=True)


# How the program is started: (executable, argv[0], working directory, PATH in front).
def launch_direct(installed):
    return installed.path, installed.path, None, None


def launch_through_link(installed):
    link = os.path.join(installed.links, PROGRAM_NAME)
    return link, link, None, None


def launch_by_bare_name(installed):
    # argv[0] is the bare name, the working directory and the first PATH entry hold a planted
    # file of that name: a relaunch that looks the name up runs the planted file.
    return installed.path, PROGRAM_NAME, installed.planted, installed.planted


LAUNCHES = {
    "direct": launch_direct,
    "through-link": launch_through_link,
    "bare-name-with-planted-file": launch_by_bare_name,
}


def start_installed(installed, harness, launch):
    executable, argv0, cwd, path_front = LAUNCHES[launch](installed)
    extra = {}
    if path_front:
        extra["PATH"] = path_front + os.pathsep + os.environ.get("PATH", "")
    program = Program(executable, harness.port, extra_env=extra, argv0=argv0, cwd=cwd)
    installed.programs.append(program)
    return program


def scenario_restart_replaced(installed, harness, args):
    """The package tool replaced the program file by rename; the restart runs the new file."""
    program = start_installed(installed, harness, args.launch)
    pid = program.process.pid
    harness.wait_hellos(1)
    old = process_image(pid)
    arguments = command_line(pid)
    variables = environment(pid)
    new = installed.replace_by_rename()
    check((new.st_dev, new.st_ino) != (old.st_dev, old.st_ino), "the rename made no new file")
    harness.order(do="restart")
    try:
        harness.wait_hellos(2)
    except AssertionError:
        check(not installed.planted_ran(), "the restart ran the planted file")
        raise
    check(program.process.poll() is None, "the program ended instead of starting anew")
    now = process_image(pid)
    check((now.st_dev, now.st_ino) == (new.st_dev, new.st_ino),
          f"the restarted run is not the new file: {os.readlink(f'/proc/{pid}/exe')}")
    check(not os.readlink(f"/proc/{pid}/exe").endswith(" (deleted)"), "runs a deleted image")
    check(command_line(pid) == arguments, f"arguments {command_line(pid)}, were {arguments}")
    check(environment(pid) == variables, "the environment changed across the restart")
    check(not installed.planted_ran(), "the planted file ran")
    harness.order(do="exit", code=0)
    check(program.wait() == 0, f"status {program.process.returncode} after the restarted exit(0)")
    check(not installed.planted_ran(), "the planted file ran")


def scenario_restart_removed(installed, harness, args):
    """The program file is gone (the package was removed): the restart fails and says so, and no
    file found by name runs in its place."""
    program = start_installed(installed, harness, args.launch)
    harness.wait_hellos(1)
    os.unlink(installed.path)
    harness.order(do="restart")
    status = program.wait()
    check(status == 1, f"exit status {status} after a restart without a program file")
    text = program.stderr_text()
    check("failed to restart the application: No such file or directory" in text, text)
    check(not installed.planted_ran(), "the planted file ran")
    check(harness.hellos == 1, "a page said hello after the program file was removed")

def wait_for_helpers(pid, earlier):
    """The children of the run as soon as an earlier run's helpers are gone from them and none is
    left unreaped: the old helpers end when the restart closes their sockets, which on a busy
    machine takes a while."""
    while True:
        now = children(pid)
        zombies = {child: name for child, (state, name) in now.items() if state == "Z"}
        left = {child: now[child] for child in earlier & now.keys()}
        if (not zombies and not left) or time.monotonic() > TEST_DEADLINE:
            return now, zombies, left
        time.sleep(0.1)


def scenario_restart_repeated(installed, harness, args):
    """Several restarts in a row: no run holds more descriptors of any kind than the first did,
    none holds an object an earlier run had open (a descriptor carried across the restart), and
    the earlier runs' engine helpers end and are reaped."""
    program = start_installed(installed, harness, "direct")
    pid = program.process.pid
    first_counts = None
    earlier_objects = set()
    earlier_children = set()
    started = time.monotonic()
    for number in range(1, args.restarts + 2):
        harness.wait_hellos(number)
        wait_page_answers(harness)
        print(f"run {number} answered {time.monotonic() - started:.1f} s after the start", flush=True)
        counts, objects = held_descriptors(pid, first_counts)
        if first_counts is None:
            first_counts = counts
        carried = objects & earlier_objects
        check(not carried, f"run {number} holds what an earlier run had open: {sorted(carried)}")
        grown = {kind: (n, first_counts.get(kind, 0)) for kind, n in counts.items()
                 if n > first_counts.get(kind, 0)}
        check(not grown, f"run {number} holds more than the first run (now, first): {grown}")
        children_now, zombies, left = wait_for_helpers(pid, earlier_children)
        check(not zombies, f"run {number} has zombie children {zombies}")
        check(not left, f"run {number} still has an earlier run's children {left}")
        check(children_now, f"run {number} has no engine helpers at all: nothing was measured")
        earlier_children |= children_now.keys()
        earlier_objects |= objects
        if number <= args.restarts:
            harness.order(do="restart")
    harness.order(do="exit", code=0)
    check(program.wait() == 0, f"status {program.process.returncode} after the last exit(0)")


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
    "restart-keeps-storage": scenario_restart_keeps_storage,
    "context-failure": scenario_context_failure,
}

# Scenarios that start a copy of the program themselves, from a folder the test may change.
INSTALLED_SCENARIOS = {
    "restart-replaced": scenario_restart_replaced,
    "restart-removed": scenario_restart_removed,
    "restart-repeated": scenario_restart_repeated,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scenario", choices=[*SCENARIOS, *INSTALLED_SCENARIOS])
    parser.add_argument("program")
    parser.add_argument("--widths", type=int, nargs="*", default=[])
    parser.add_argument("--screenshot")
    parser.add_argument("--launch", choices=LAUNCHES, default="direct")
    parser.add_argument("--restarts", type=int, default=3)
    args = parser.parse_args()
    harness = Harness()
    if args.scenario in INSTALLED_SCENARIOS:
        return run_installed(harness, args)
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


def run_installed(harness, args):
    installed = Installation(args.program)
    try:
        INSTALLED_SCENARIOS[args.scenario](installed, harness, args)
    except Exception as error:
        print(f"FAILED {args.scenario} ({args.launch}): {error}", file=sys.stderr)
        print("program's stderr:\n" + installed.stderr_text(), file=sys.stderr)
        return 1
    finally:
        installed.close()
        harness.server.shutdown()
    print(f"passed {args.scenario} ({args.launch})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
