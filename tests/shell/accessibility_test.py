#!/usr/bin/python3
"""The running program as a screen reader reads it: through the desktop's accessibility bus (AT-SPI).

Run inside `dbus-run-session`: starts a virtual display, the accessibility bus and the program (Qt's xcb
platform, whose bridge speaks AT-SPI), then checks names, roles and actions in the accessible tree.
Usage: accessibility_test.py PATH-TO-KESTO
"""

import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Atspi", "2.0")
import pyatspi  # noqa: E402

failures = []
# A page button is checkable: the bridge reports it as a check box, checked while its page shows.
BUTTON_ROLES = (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX)


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED: " + what, flush=True)


def wait_for(find, what, seconds=30):
    deadline = time.time() + seconds
    while time.time() < deadline:
        found = find()
        if found:
            return found
        time.sleep(0.2)
    raise SystemExit("gave up waiting for " + what)


def walk(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    for i in range(node.childCount):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(child, depth + 1)


def state_of(node):
    return node.getState()


def showing(node):
    return state_of(node).contains(pyatspi.STATE_SHOWING)


def named(app, name, roles=None):
    return [n for n in walk(app) if n.name == name and (roles is None or n.getRole() in roles)]


def action_names(node):
    action = node.queryAction()
    return [action.getName(i) for i in range(action.nActions)]


def do_action(node, name):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == name:
            return action.doAction(i)
    raise SystemExit("%s has no action %s (has %s)" % (node.name, name, action_names(node)))


def display_answers(number):
    # The X server's own socket takes a connection: the display is there for a client.
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as probe:
        try:
            probe.connect("/tmp/.X11-unix/X" + number)
            return True
        except OSError:
            return False


def start_display(folder):
    # Xvfb picks a free display and writes its number to the pipe.
    log = os.path.join(folder, "xvfb.log")
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            pass_fds=[write_end], stderr=open(log, "w"))
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            raise SystemExit("Xvfb did not start: " + open(log).read())
        number += chunk
    os.close(read_end)
    number = number.decode().strip()
    deadline = time.time() + 10
    while not display_answers(number):
        if xvfb.poll() is not None or time.time() > deadline:
            raise SystemExit("Xvfb on :%s does not answer: %s" % (number, open(log).read()))
        time.sleep(0.1)
    return xvfb, ":" + number


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    program = sys.argv[1]
    folder = tempfile.mkdtemp(prefix="kesto-a11y-")
    runtime = os.path.join(folder, "runtime")
    os.mkdir(runtime, 0o700)
    processes = []
    try:
        xvfb, display = start_display(folder)
        processes.append(xvfb)
        env = dict(os.environ, DISPLAY=display, XDG_RUNTIME_DIR=runtime)
        bus = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env=env,
                               stderr=subprocess.DEVNULL)
        processes.append(bus)
        # The registry the bus starts answers once the bus is up.
        os.environ.update(DISPLAY=display, XDG_RUNTIME_DIR=runtime)
        env.update(QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1",
                   ASAN_OPTIONS="detect_leaks=0", HOME=folder)
        kesto_log = os.path.join(folder, "kesto.log")

        def start_program():
            process = subprocess.Popen([program], cwd=folder, env=env, stdout=open(kesto_log, "w"),
                                       stderr=subprocess.STDOUT)
            processes.append(process)
            return process

        kesto = start_program()
        desktop = pyatspi.Registry.getDesktop(0)

        def on_bus():
            if kesto.poll() is not None:
                raise SystemExit("the program ended (exit %d) before it reached the accessibility bus" % kesto.returncode)
            return next((a for a in desktop if a is not None and a.name.lower().startswith("kesto")), None)

        try:
            app = wait_for(on_bus, "the program on the accessibility bus")
        except SystemExit as first:
            if kesto.poll() is None:
                raise
            # A start that could not reach the display (seen once on a loaded machine) is tried once more;
            # what the program said the first time is kept in the output.
            print("first start: %s\n%s" % (first, open(kesto_log).read()[-2000:]), flush=True)
            kesto = start_program()
            app = wait_for(on_bus, "the program on the accessibility bus")
        wait_for(lambda: named(app, "Last Name"), "the demographics page")

        # Every picture button of the tool bar has a name; the four page buttons switch pages.
        buttons = ["New File", "Load File", "Save File", "Demographics", "Clinician Entry", "Patient Entry",
                   "Graph Page", "Print"]
        for name in buttons:
            found = named(app, name, BUTTON_ROLES)
            check(len(found) == 1, "one tool bar button named %r (found %d)" % (name, len(found)))
        # (The bar's gap between its groups is a button that can never be used.)
        unnamed = [n for n in walk(app) if n.getRole() in BUTTON_ROLES and showing(n) and not n.name
                   and state_of(n).contains(pyatspi.STATE_SENSITIVE)]
        check(not unnamed, "every button on show that can be used has a name (%d have none)" % len(unnamed))

        # Every text box the name of its label.
        boxes = [n for n in walk(app) if n.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY) and showing(n)]
        names = sorted(n.name for n in boxes)
        check(names == sorted(["Last Name", "First Name", "MI", "ID#", "Clinician", "Test Date", "Comments",
                               "Birth Date"]), "the text boxes are named after their labels: %s" % names)

        # The clinician page: pressed through the bus, its button shows the page, whose answer grid is a
        # table of cells named with item, condition and answer, the cursor's cell focused.
        clinician = named(app, "Clinician Entry", BUTTON_ROLES)[0]
        check("Toggle" in action_names(clinician) or "Press" in action_names(clinician),
              "the page button offers an action (%s)" % action_names(clinician))
        do_action(clinician, "Toggle" if "Toggle" in action_names(clinician) else "Press")
        grid = wait_for(lambda: [n for n in named(app, "Answers", [pyatspi.ROLE_TABLE]) if showing(n)],
                        "the clinician page's answer grid after the page button's action")[0]
        cells = [grid.getChildAtIndex(i) for i in range(grid.childCount)]
        check(len(cells) == 24 and all(c.getRole() == pyatspi.ROLE_TABLE_CELL for c in cells),
              "the grid holds 24 cells (%d)" % len(cells))
        check(cells and cells[0].name == "Item 1, Without Hearing Aid(s): no answer", "the first cell's name: %r" %
              (cells[0].name if cells else None))
        check(cells and cells[1].name == "Item 1, With Hearing Aid(s): no answer", "the second cell's name: %r" %
              (cells[1].name if len(cells) > 1 else None))
        focused = [c.name for c in cells if state_of(c).contains(pyatspi.STATE_FOCUSED)]
        check(focused == ["Item 1, Without Hearing Aid(s): no answer"], "the cursor's cell is focused: %s" % focused)
        check(clinician.getState().contains(pyatspi.STATE_CHECKED), "the clinician page's button is down")

        # The patient page: its question, the item's place and each choice, and which one is chosen.
        patient = named(app, "Patient Entry", BUTTON_ROLES)[0]
        do_action(patient, "Toggle" if "Toggle" in action_names(patient) else "Press")
        choices = wait_for(lambda: [n for n in walk(app) if n.getRole() == pyatspi.ROLE_RADIO_BUTTON and showing(n)
                                    and n.name.endswith("%)")], "the patient page's choices")
        check(len(choices) == 14, "14 answer choices (%d)" % len(choices))
        check(all(c.description.startswith("Item 1 of 24, ") for c in choices),
              "each choice tells the item's place: %r" % (choices[0].description if choices else None))
        firsts = [c for c in choices if "first condition" in c.description]
        check(len(firsts) == 7, "seven choices for the first condition (%d)" % len(firsts))
        question = [n for n in walk(app) if n.description == "Item 1 of 24" and showing(n)]
        check(len(question) == 1 and len(question[0].name) > 20, "the question is named, with its place")
        always = [c for c in firsts if c.name == "Always (99%)"]
        check(len(always) == 1, "a choice named 'Always (99%)' for the first condition")
        if always:
            check(not always[0].getState().contains(pyatspi.STATE_CHECKED), "nothing chosen yet")
            do_action(always[0], action_names(always[0])[0])
            wait_for(lambda: always[0].getState().contains(pyatspi.STATE_CHECKED), "the chosen answer's state", 10)
    finally:
        for process in reversed(processes):
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
        if failures or sys.exc_info()[0] is not None:
            for log in ("kesto.log", "xvfb.log"):
                path = os.path.join(folder, log)
                if os.path.exists(path):
                    print(open(path).read()[-3000:])
        shutil.rmtree(folder, ignore_errors=True)
    if failures:
        raise SystemExit("%d accessibility checks failed" % len(failures))
    print("all accessibility checks passed")


if __name__ == "__main__":
    main()
