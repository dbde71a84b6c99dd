#!/usr/bin/env python3
"""Walks the accessible tree of a running program over AT-SPI and checks what a screen
reader would read there.

  walk.py PID dump               prints every object: depth, role, name, states
  walk.py PID expect FILE        each line of FILE is "ROLE<TAB>NAME": an object of that role
                                 and name must be somewhere in the program's tree; prints
                                 the lines not found and exits 1 when there are any
  walk.py PID table TITLE...     a table whose column titles start with TITLE... and prints its
                                 rows, cells separated by tabs, read through the Table interface
  walk.py PID events SECONDS     for the next SECONDS prints "focus<TAB>ROLE<TAB>NAME<TAB>STATE"
                                 for each object of the program that gains the focus (STATE:
                                 expanded, collapsed or -); "ready" once it listens

Waits up to 60 s for the program to show up on the accessibility bus."""
import sys
import time

import pyatspi


def find_app(pid):
    deadline = time.time() + 60
    while time.time() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:
                pass
        time.sleep(0.5)
    sys.exit("walk.py: no application with pid %d on the accessibility bus" % pid)


def walk(obj, depth=0, limit=20000):
    """Yields (depth, object) in pre-order, at most limit objects."""
    stack = [(depth, obj)]
    seen = 0
    while stack and seen < limit:
        d, o = stack.pop()
        if o is None:
            continue
        seen += 1
        yield d, o
        try:
            n = o.childCount
        except Exception:
            n = 0
        kids = []
        for i in range(n):
            try:
                kids.append(o.getChildAtIndex(i))
            except Exception:
                pass
        for k in reversed(kids):
            stack.append((d + 1, k))


def role_of(o):
    return o.getRoleName().replace(" ", "_")


def dump(app):
    for d, o in walk(app):
        states = [pyatspi.stateToString(s) for s in o.getState().getStates()]
        keep = [s for s in states if s in ("focused", "selected", "expanded", "collapsed",
                                           "editable", "active")]
        print("%s%s %r %s" % ("  " * d, role_of(o), o.name, " ".join(keep)))


def expect(app, path):
    wanted = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line:
                role, name = line.split("\t", 1)
                wanted.append((role, name))
    found = set()
    for _, o in walk(app):
        found.add((role_of(o), o.name))
    missing = [w for w in wanted if w not in found]
    for role, name in missing:
        print("not found: %s %r" % (role, name))
    if missing:
        print("objects seen with these roles:")
        roles = {r for r, _ in wanted}
        for role, name in sorted(found):
            if role in roles:
                print("  %s %r" % (role, name))
    return 1 if missing else 0


def table(app, titles):
    for _, o in walk(app):
        if role_of(o) != "table":
            continue
        t = o.queryTable()
        heads = [t.getColumnDescription(c) for c in range(t.nColumns)]
        if heads[:len(titles)] != titles:
            continue
        for r in range(t.nRows):
            print("\t".join(t.getAccessibleAt(r, c).name for c in range(t.nColumns)))
        return 0
    print("no table with the column titles %r" % titles)
    return 1


def events(pid, seconds):
    from gi.repository import GLib

    def on_focus(event):
        try:
            if event.detail1 != 1 or event.source.get_application().get_process_id() != pid:
                return
            states = event.source.getState()
            state = "-"
            if states.contains(pyatspi.STATE_EXPANDED):
                state = "expanded"
            elif states.contains(pyatspi.STATE_COLLAPSED):
                state = "collapsed"
            print("focus\t%s\t%s\t%s" % (role_of(event.source), event.source.name, state),
                  flush=True)
        except Exception:
            pass

    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    GLib.timeout_add(int(seconds * 1000), lambda: pyatspi.Registry.stop())
    print("ready", flush=True)
    pyatspi.Registry.start()
    return 0


def main():
    pid = int(sys.argv[1])
    app = find_app(pid)
    if sys.argv[2] == "dump":
        dump(app)
        return 0
    if sys.argv[2] == "expect":
        return expect(app, sys.argv[3])
    if sys.argv[2] == "events":
        return events(pid, float(sys.argv[3]))
    if sys.argv[2] == "table":
        return table(app, sys.argv[3:])
    sys.exit("walk.py: unknown command " + sys.argv[2])


if __name__ == "__main__":
    sys.exit(main())
