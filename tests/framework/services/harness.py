#!/usr/bin/env python3
"""Window tests of the services in the real program: run under tests/support/with-display, one scenario a test.

The program (a variant embedding tests/framework/services/frontend) starts with HOME and the XDG folders in
a fresh temporary folder; its page finds the loopback port of this harness in the home
directory's name and takes its orders from it. "Outside" is made observable: the desktop's default
application for web, mail and file addresses is a recorder script of this test (registered through
the XDG data and config folders), and the file manager on the session bus is fake_file_manager.
Every wait is bounded; the program's process group, the window manager and the bus are reaped.
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import importlib.util  # noqa: E402

# The program runner and X helpers of the program's own window tests.
_window_module = importlib.util.spec_from_file_location(
    "window_harness", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "main", "window", "harness.py"))
window_harness = importlib.util.module_from_spec(_window_module)
_window_module.loader.exec_module(window_harness)
Program, check, find_window = window_harness.Program, window_harness.check, window_harness.find_window
screen_size, window_geometry = window_harness.screen_size, window_harness.window_geometry
# Every wait runs to the test's one deadline (see the window harness).
time_left, TEST_DEADLINE = window_harness.time_left, window_harness.TEST_DEADLINE


class Orders(window_harness.Harness):
    """The loopback server the test page polls (/hello, /next, POST /report)."""

    def ask(self, **what):
        self.order(**what)
        return self.report()


class Outside:
    """The desktop's default applications, as far as this test's program can see."""

    HANDLED = ("x-scheme-handler/http", "x-scheme-handler/https", "x-scheme-handler/mailto",
               "x-scheme-handler/tel", "text/plain", "inode/directory")

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="korvane-outside-")
        self.log = os.path.join(self.root, "opened.txt")
        self.recorder = os.path.join(self.root, "recorder")
        with open(self.recorder, "w") as f:
            f.write('#!/bin/sh\nfor a in "$@"; do printf \'open %s\\n\' "$a" >> "$KORVANE_TEST_OPENED"; done\n')
        os.chmod(self.recorder, 0o755)

    def environment(self):
        return {"KORVANE_TEST_OPENED": self.log}

    def register(self, home):
        """Makes the recorder the default application in the program's XDG folders."""
        applications = os.path.join(home, "data", "applications")
        os.makedirs(applications, exist_ok=True)
        with open(os.path.join(applications, "korvane-recorder.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Recorder\nNoDisplay=true\n"
                    f"Exec={self.recorder} %u\nMimeType={';'.join(self.HANDLED)};\n")
        with open(os.path.join(home, "config", "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\n")
            for kind in self.HANDLED:
                f.write(f"{kind}=korvane-recorder.desktop\n")

    def opened(self):
        try:
            with open(self.log) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def wait_opened(self, count):
        while time.monotonic() < TEST_DEADLINE and len(self.opened()) < count:
            time.sleep(0.05)
        return self.opened()

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)


STARTED = []


def finish(program):
    program.saved_stderr = program.stderr_text()
    program.close()


def start_program(path, orders, outside):
    env = dict(outside.environment())
    # The test's own session bus when it runs on one; else none at all, so that no bus is
    # started on the side.
    env["DBUS_SESSION_BUS_ADDRESS"] = os.environ.get(
        "DBUS_SESSION_BUS_ADDRESS", "unix:path=" + os.path.join(outside.root, "no-bus"))
    program = Program(path, orders.port, env)
    STARTED.append(program)
    outside.register(os.path.join(program.root, f"harness-{orders.port}"))
    return program


def scale():
    return int(os.environ.get("GDK_SCALE", "1"))


def poll(orders, op, wanted):
    seen = None
    while time.monotonic() < TEST_DEADLINE:
        seen = orders.ask(do="query", op=op)
        if seen == {"resolved": wanted}:
            return seen
        time.sleep(0.2)
    return seen


def scenario_queries(path, orders, outside, args):
    program = start_program(path, orders, outside)
    try:
        orders.wait_hellos(1)
        window_id = find_window()
        s = scale()
        seen = orders.ask(do="window_queries")
        x, y, width, height = window_geometry(window_id)
        screen_width, screen_height = screen_size()
        monitor_size = {"width": screen_width, "height": screen_height}
        expect = {
            "inner_size": {"resolved": {"width": 800 * s, "height": 600 * s}},
            "outer_size": {"resolved": {"width": width, "height": height}},
            "inner_position": {"resolved": {"x": x, "y": y}},
            "scale_factor": {"resolved": float(s)},
            "title": {"resolved": "Korvane - App for Work, Not for show"},
            "is_decorated": {"resolved": False},
            "is_resizable": {"resolved": True},
            "is_maximizable": {"resolved": True},
            "is_minimizable": {"resolved": True},
            "is_closable": {"resolved": True},
            "is_visible": {"resolved": True},
            "is_enabled": {"resolved": True},
            "is_maximized": {"resolved": False},
            "is_minimized": {"resolved": False},
            "is_fullscreen": {"resolved": False},
            "is_always_on_top": {"resolved": False},
            "theme": {"resolved": "light"},
            "get_all_windows": {"resolved": ["main"]},
            "monitor_outside": {"resolved": None},
            "activity_name": {"rejected": "activity_name is not available on this platform"},
            "other_window": {"rejected": "window not found"},
            "size_from_script": {"resolved": {"type": "Physical", "width": 800 * s, "height": 600 * s}},
        }
        for name, wanted in expect.items():
            check(seen.get(name) == wanted, f"{name}: {seen.get(name)!r}, expected {wanted!r}")
        monitors = seen["available_monitors"]["resolved"]
        check(len(monitors) == 1 and monitors[0]["size"] == monitor_size, f"monitors: {monitors}")
        check(monitors[0]["scaleFactor"] == float(s), f"monitor scale: {monitors}")
        for name in ("current_monitor", "primary_monitor", "monitor_inside"):
            check(seen[name].get("resolved") == monitors[0], f"{name}: {seen[name]!r}")
        cursor = seen["cursor_position"].get("resolved", {})
        check(set(cursor) == {"x", "y"}, f"cursor_position: {seen['cursor_position']!r}")

        seen = orders.ask(do="other_queries")
        home = os.path.join(program.root, f"harness-{orders.port}")
        expect = {
            "version": {"resolved": args.app_version},
            "multiple_windows": {"resolved": True},
            "temp_dir": {"resolved": program.root},
            "app_config_dir": {"resolved": os.path.join(home, "config", seen["identifier"].get("resolved", "?"))},
            "resource_escape": {"rejected": "path must stay inside the base directory"},
            "join": {"resolved": "/a/c"},
            "basename": {"resolved": "report"},
            "bad_event_name": {"rejected": "only alphanumeric, '-', '/', ':', '_' permitted for event names"},
            "events_seen": [{"n": 1}, {"n": 2}],
            "menu_append": {"resolved": None},
            "menu_items": {"resolved": ["first", "check"]},
            "menu_set_text": {"resolved": "Renamed"},
            "menu_checked": {"resolved": False},
            "menu_self": {"rejected": "a menu cannot hold itself"},
            "menu_removed": {"resolved": "first"},
            "menu_get": {"resolved": "check"},
            "menu_bad_accelerator": {"rejected": "invalid accelerator Hyper+Q"},
            "app_listener": {"resolved": "registered and removed"},
            "app_listener_twice_removed": {"rejected": "listener not found"},
            "webview_refused": {"rejected": "Command plugin:webview|set_webview_zoom not allowed by ACL"},
            "window_setter_refused": {"rejected": "Command plugin:window|set_title not allowed by ACL"},
        }
        for name, wanted in expect.items():
            check(seen.get(name) == wanted, f"{name}: {seen.get(name)!r}, expected {wanted!r}")
        check(seen["name"].get("resolved"), f"name: {seen['name']!r}")
        check(seen["identifier"].get("resolved"), f"identifier: {seen['identifier']!r}")
    finally:
        finish(program)


def scenario_actions(path, orders, outside, args):
    """The title-bar actions, under a window manager that carries them out."""
    manager = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, start_new_session=True)
    program = start_program(path, orders, outside)
    try:
        orders.wait_hellos(1)
        window_id = find_window()
        # A press on the page, then the pointer moves with the button held: the window follows.
        check(orders.ask(do="drag_on_press") == {"armed": True}, "the page did not arm the drag")
        x, y, width, height = window_geometry(window_id)
        # Not "--sync": the pointer may already stand there (the centre of the screen), and xdotool
        # would wait for a move that never comes.
        subprocess.run(["xdotool", "mousemove", str(x + width // 2 + 3), str(y + height // 2 + 3),
                        "sleep", "0.1", "mousedown", "1"], timeout=time_left(), check=True)
        answer = orders.report()
        check(answer == {"resolved": None}, f"start_dragging: {answer!r}")
        for step in range(1, 11):
            subprocess.run(["xdotool", "mousemove", "--sync", str(x + width // 2 + 3 + 12 * step),
                            str(y + height // 2 + 3 + 6 * step)], timeout=time_left(), check=True)
            time.sleep(0.05)
        subprocess.run(["xdotool", "mouseup", "1"], timeout=time_left(), check=True)
        moved = window_geometry(window_id)
        while moved[:2] == (x, y) and time.monotonic() < TEST_DEADLINE:
            time.sleep(0.1)
            moved = window_geometry(window_id)
        check(abs(moved[0] - (x + 120)) <= 12 and abs(moved[1] - (y + 60)) <= 12,
              f"window at {moved[:2]} after a drag from {(x, y)} by (120, 60)")
        # A native popup menu: choosing its item with the pointer reaches the page's action. The
        # pointer goes there once the menu's windows are on screen.
        shown_before = visible_windows()
        check(orders.ask(do="menu_popup") == {"resolved": None}, "the menu did not pop up")
        while not visible_windows() - shown_before and time.monotonic() < TEST_DEADLINE:
            time.sleep(0.05)
        check(visible_windows() - shown_before, "no menu window came on screen")
        x, y, width, height = window_geometry(window_id)
        subprocess.run(["xdotool", "mousemove", "--sync", str(x + 20 + 30), str(y + 20 + 12),
                        "sleep", "0.2", "click", "1"], timeout=time_left(), check=True)
        picked = orders.report()
        check(picked == {"picked": "picked"}, f"menu choice: {picked!r}")
        for op, query, wanted in (
            ("toggle_maximize", "is_maximized", True),
            ("toggle_maximize", "is_maximized", False),
            ("internal_toggle_maximize", "is_maximized", True),
            ("internal_toggle_maximize", "is_maximized", False),
            ("minimize", "is_minimized", True),
        ):
            answer = orders.ask(do="action", op=op)
            check(answer == {"resolved": None}, f"{op}: {answer!r}")
            seen = poll(orders, query, wanted)
            check(seen == {"resolved": wanted}, f"after {op}: {query} {seen!r}, expected {wanted}")
        orders.order(do="action", op="close")
        check(program.wait() == 0, "exit status after the window closed")
    finally:
        finish(program)
        manager.terminate()
        manager.wait(timeout=10)


def visible_windows():
    return set(window_harness.run("xdotool", "search", "--onlyvisible", "--name", "").split())


def click(window_id, band, modifier=None):
    """Clicks the middle of one of the page's four link bands with the real pointer."""
    x, y, width, height = window_geometry(window_id)
    target_x, target_y = x + width // 2, y + (height * (2 * band + 1)) // 8
    command = ["xdotool", "mousemove", "--sync", str(target_x), str(target_y)]
    if modifier:
        command += ["keydown", modifier, "click", "1", "keyup", modifier]
    else:
        command += ["click", "1"]
    subprocess.run(command, timeout=time_left(), check=True)


HOME_PAGE = {"page": "/index.html"}


def scenario_links(path, orders, outside, args):
    program = start_program(path, orders, outside)
    try:
        orders.wait_hellos(1)
        window_id = find_window()
        time.sleep(0.5)  # the page's first layout
        click(window_id, 0)  # target _blank, https
        opened = outside.wait_opened(1)
        check(opened == ["open https://outside.example/blank?q=1"], f"opened outside: {opened}")
        where = orders.ask(do="where")
        check(where == HOME_PAGE, f"the view left its page for a _blank link: {where}")

        click(window_id, 1)  # target _blank, another scheme: left to the view
        time.sleep(1)
        check(outside.opened() == opened, f"an ftp link was opened outside: {outside.opened()}")
        where = orders.ask(do="where")
        check(where == HOME_PAGE, f"the view left its page for an ftp link: {where}")

        click(window_id, 2, "ctrl")  # plain http link with Ctrl: outside
        opened = outside.wait_opened(2)
        check(opened[1:] == [f"open http://127.0.0.1:{orders.port}/landing"], f"ctrl click: {opened}")
        where = orders.ask(do="where")
        check(where == HOME_PAGE, f"the view followed a Ctrl click: {where}")

        click(window_id, 3)  # plain link to our own page: navigates in the view
        orders.wait_hellos(2)
        where = orders.ask(do="where")
        check(where == {"page": "/assets/second.html"}, f"after a plain click the view shows {where}")
        check(len(outside.opened()) == 2, f"a plain click opened outside: {outside.opened()}")
        orders.order(do="exit", code=0)
        check(program.wait() == 0, "exit status")
    finally:
        finish(program)


def scenario_opener(path, orders, outside, args):
    manager_log = os.path.join(outside.root, "file-manager.txt")
    manager = subprocess.Popen([args.file_manager, manager_log], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True, start_new_session=True)
    program = None
    try:
        check(manager.stdout.readline().strip() == "ready", "the fake file manager did not start")
        program = start_program(path, orders, outside)
        orders.wait_hellos(1)
        temp_file = os.path.join(program.root, "report.txt")
        hidden = os.path.join(program.root, ".hidden", "secret.txt")
        os.makedirs(os.path.dirname(hidden))
        for name in (temp_file, hidden):
            with open(name, "w") as f:
                f.write("x\n")
        seen = orders.ask(do="opener", temp_file=temp_file, temp_dir=program.root, hidden_file=hidden)
        expect = {
            "has_members": ["function", "function", "function"],
            "https": {"resolved": None},
            "mailto": {"resolved": None},
            "capital_scheme": {"rejected": "Not allowed to open url HTTPS://outside.example/capital"},
            "file_scheme": {"rejected": "Not allowed to open url file:///etc/passwd"},
            "javascript_scheme": {"rejected": "Not allowed to open url javascript:alert(1)"},
            "with_program": {"rejected": "Not allowed to open url https://outside.example/with with xterm"},
            "missing_url": {"rejected": "invalid args `url` for command `open_url`: "
                            "command open_url missing required key url"},
            "temp_file": {"resolved": None},
            "temp_dir": {"rejected": f"Not allowed to open path {program.root}"},
            "hidden_in_temp": {"rejected": f"Not allowed to open path {hidden}"},
            "outside_temp": {"rejected": "Not allowed to open path /etc/hostname"},
            "reveal": {"resolved": None},
            "reveal_missing": {"rejected": "No such file or directory (os error 2)"},
        }
        for name, wanted in expect.items():
            check(seen.get(name) == wanted, f"{name}: {seen.get(name)!r}, expected {wanted!r}")
        # The recorders run side by side: their lines may come in any order.
        opened = sorted(outside.wait_opened(3))
        wanted = sorted(["open https://outside.example/opened", "open mailto:someone@outside.example",
                         f"open {temp_file}"])
        check(opened == wanted, f"opened outside: {opened}")
        shown = []
        if os.path.exists(manager_log):
            with open(manager_log) as f:
                shown = f.read().splitlines()
        check(shown == [f"show file://{temp_file}"], f"file manager was asked: {shown}")
        orders.order(do="exit", code=0)
        check(program.wait() == 0, "exit status")
    finally:
        if program:
            finish(program)
        manager.terminate()
        manager.wait(timeout=10)


def scenario_reveal_without_file_manager(path, orders, outside, args):
    program = start_program(path, orders, outside)
    try:
        orders.wait_hellos(1)
        temp_file = os.path.join(program.root, "report.txt")
        with open(temp_file, "w") as f:
            f.write("x\n")
        seen = orders.ask(do="opener", temp_file=temp_file, temp_dir=program.root,
                          hidden_file="/etc/hostname")
        check(seen["reveal"] == {"resolved": None}, f"reveal: {seen['reveal']!r}")
        opened = outside.wait_opened(4)
        check(len(opened) == 4 and any(line.rstrip("/") == "open " + program.root for line in opened),
              f"the folder was not opened instead: {opened}")
        orders.order(do="exit", code=0)
        check(program.wait() == 0, "exit status")
    finally:
        finish(program)


def scenario_exit(path, orders, outside, args):
    program = start_program(path, orders, outside)
    try:
        orders.wait_hellos(1)
        orders.order(do="exit", code=args.code)
        status = program.wait()
        check(status == args.code, f"exit status {status}, expected {args.code}")
    finally:
        finish(program)


def scenario_restart(path, orders, outside, args):
    program = start_program(path, orders, outside)
    try:
        orders.wait_hellos(1)
        first = program.process.pid
        orders.order(do="restart")
        orders.wait_hellos(2)
        # The relaunched program is the same process image started anew in the same session.
        check(program.group_alive(), "the restarted program is gone")
        orders.order(do="exit", code=0)
        check(program.wait() == 0, "exit status of the restarted program")
        while program.group_alive() and time.monotonic() < TEST_DEADLINE:
            time.sleep(0.1)
        check(not program.group_alive(), f"the restarted program {first} left processes behind")
        check(orders.orders.empty(), "the restarted page did not take its order")
    finally:
        finish(program)


SCENARIOS = {
    "queries": scenario_queries,
    "actions": scenario_actions,
    "links": scenario_links,
    "opener": scenario_opener,
    "reveal-fallback": scenario_reveal_without_file_manager,
    "exit": scenario_exit,
    "restart": scenario_restart,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scenario", choices=SCENARIOS)
    parser.add_argument("program")
    parser.add_argument("--file-manager")
    parser.add_argument("--code", type=int, default=0)
    # The version the program was built with, which the app service must answer.
    parser.add_argument("--app-version", required=True)
    args = parser.parse_args()
    orders = Orders()
    outside = Outside()
    try:
        SCENARIOS[args.scenario](args.program, orders, outside, args)
    except Exception as error:
        print(f"FAILED {args.scenario}: {error}", file=sys.stderr)
        for program in STARTED:
            print("program's stderr:\n" + getattr(program, "saved_stderr", ""), file=sys.stderr)
        return 1
    finally:
        orders.server.shutdown()
        outside.close()
    print(f"passed {args.scenario}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
