"""The window as a screen reader meets it, over the real AT-SPI bus: the
names of the reading boxes and buttons, each lamp's description dark and
lit with its event, the status bar after a failed connect, and Tab reaching
Apply in the load preview. Runs the program twice: against a port that is
not there, then against the simulator. Prints one line per failed row."""
import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

program, sim, work = sys.argv[1:4]
failures = []
events = []  # (type, role, name, description) of each event heard


def check(row, ok, got=""):
    print(("ok   " if ok else "FAIL ") + row + ("" if ok else f": got {got!r}"), flush=True)
    if not ok:
        failures.append(row)


def heard(event):
    try:
        source = event.source
        events.append((event.type, source.getRoleName(), source.name, source.description))
    except Exception:  # the source may be gone already
        pass


for kind in ("object:property-change:accessible-description", "object:property-change:accessible-name",
             "object:state-changed:focused"):
    pyatspi.Registry.registerEventListener(heard, kind)


def pump(seconds):
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while True:
        while context.pending():
            context.iteration(False)
        if time.monotonic() >= end:
            return
        time.sleep(0.02)


def until(condition, seconds=10):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        pump(0.05)
        try:
            result = condition()
        except Exception:
            result = None
        if result:
            return result
    return None


def tree(node):
    yield node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from tree(child)


def find(app, role, name):
    for node in tree(app):
        if node.getRoleName() == role and node.name == name:
            return node
    return None


def start(port):
    process = subprocess.Popen([program, "--port", port], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def app():
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            a = desktop.getChildAtIndex(i)
            if a is not None and a.get_process_id() == process.pid and find(a, "push button", "Connect"):
                return a
        return None

    return process, until(app, 20)


def press(node):
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    action.doAction(names.index("Press") if "Press" in names else 0)


def key(keysym, times=1):
    for _ in range(times):
        pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)
        pump(0.05)


def chord(modifiers, keysym):
    codes = {"ctrl": 37, "shift": 50}
    for m in modifiers:
        pyatspi.Registry.generateKeyboardEvent(codes[m], None, pyatspi.KEY_PRESS)
    key(keysym)
    for m in reversed(modifiers):
        pyatspi.Registry.generateKeyboardEvent(codes[m], None, pyatspi.KEY_RELEASE)
    pump(0.1)


def description_event(name, description):
    return ("object:property-change:accessible-description", "label", name, description) in events


def focused(role, name):
    return any(e[0].startswith("object:state-changed:focused") and e[1] == role and e[2] == name for e in events)


TAB, UP, DOWN, RETURN, ESCAPE, KEY_O, KEY_S = 0xFF09, 0xFF52, 0xFF54, 0xFF0D, 0xFF1B, 0x6F, 0x73

# ---- a connect that fails: the status bar says so, and why
process, app = start(os.path.join(work, "no-such-port"))
if app is None:
    print("FAIL the program did not appear on the bus")
    process.kill()
    sys.exit(1)
status = next((n for n in tree(app) if n.getRoleName() == "status bar"), None)
check("the status line is a status bar", status is not None)
press(find(app, "push button", "Connect"))
said = until(lambda: status.name.startswith("Failed to Connect") and status.name)
check("status after a failed connect starts 'Failed to Connect'", bool(said), status.name if status else None)
check("status description holds the remedy", bool(status and "no-such-port" in status.description),
      status.description if status else None)
check("status change raised its name event", any(
    e[0] == "object:property-change:accessible-name" and e[1] == "status bar" and e[2].startswith("Failed")
    for e in events))
process.terminate()
process.wait()

# ---- against the simulator
# A seed whose load stays above the least current limit, or tripped, through
# the test's life: with a random one the load can sit below 5 A for longer
# than the wait for HI CURRENT.
simulator = subprocess.Popen([sim, "--seed", "425"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
device = simulator.stdout.readline().strip()
process, app = start(device)
try:
    for name, description in (("Input Voltage:", "In volts"), ("Output Voltage:", "In volts"),
                              ("Output Current:", "In amps"), ("Peak Current:", "In amps"),
                              ("Average Current:", "In amps")):
        box = find(app, "text", name)
        check(f"reading box '{name}' named, described '{description}'",
              box is not None and box.description == description, box and box.description)
    for name in ("Connect", "Write Data", "Reset", "Output voltage up", "Output voltage down"):
        check(f"button '{name}'", find(app, "push button", name) is not None)
    lamps = {name: find(app, "label", name) for name in ("IN LOW", "HI CURRENT", "ENABLED")}
    for name, lamp in lamps.items():
        check(f"lamp {name} dark", lamp is not None and lamp.description == f"{name}: off", lamp and lamp.description)

    press(find(app, "push button", "Connect"))
    check("lamp ENABLED lit, with its event", until(lambda: description_event("ENABLED", "ENABLED: on")))
    check("Connect's description follows its caption", until(
        lambda: find(app, "push button", "Disconnect").description == "Disconnect from Revir Ezivave"))

    # The settings as they are now, to load back below.
    chord(["ctrl", "shift"], KEY_S)
    until(lambda: focused("text", "File name:") or any(e[2] == "Save Settings As" for e in events), 5)
    pump(0.5)
    key(RETURN)
    saved = os.path.join(work, "booster-settings.json")
    check("settings saved from the keyboard", until(lambda: os.path.exists(saved), 5))

    # Arrow keys on a closed list send each step: the current limit down to
    # its least lights HI CURRENT; the input low limit up to its top lights
    # IN LOW and turns the output off. From the port list, where the focus
    # is back, Tab goes through Connect, Write Data and the reading boxes.
    key(TAB, 6)
    check("Tab reaches the current limit", until(lambda: any(
        e[0].startswith("object:state-changed:focused") and "Electronic fuse setting" in e[3] for e in events), 3))
    key(UP, 40)
    check("lamp HI CURRENT lit, with its event",
          until(lambda: description_event("HI CURRENT", "HI CURRENT: on"), 15))
    key(TAB)
    key(DOWN, 8)
    check("lamp IN LOW lit, with its event", until(lambda: description_event("IN LOW", "IN LOW: on")))
    check("lamp ENABLED dark again, with its event", until(lambda: description_event("ENABLED", "ENABLED: off")))

    # The preview of a load: Tab leaves its table for the buttons.
    chord(["ctrl"], KEY_O)
    pump(1.0)
    pyatspi.Registry.generateKeyboardEvent(0, "booster-settings.json", pyatspi.KEY_STRING)
    pump(0.3)
    key(RETURN)
    table = until(lambda: next((n for n in tree(app) if n.getRoleName() == "table"
                                and n.name == "Settings that will change"), None))
    check("preview table named 'Settings that will change'", table is not None)
    check("preview table described by the dialog's text",
          table is not None and table.description.startswith("Settings from booster-settings.json."),
          table and table.description)
    key(TAB)
    if not until(lambda: focused("push button", "Apply"), 2):
        key(TAB)
    check("Tab reaches Apply in the preview", until(lambda: focused("push button", "Apply"), 3))
    key(ESCAPE)
    pump(0.3)

    press(find(app, "push button", "Disconnect"))
    for name in ("IN LOW", "HI CURRENT"):
        check(f"lamp {name} dark after disconnect, with its event",
              until(lambda: description_event(name, f"{name}: off")))
finally:
    process.terminate()
    process.wait()
    simulator.terminate()
    simulator.wait()

sys.exit(1 if failures else 0)
