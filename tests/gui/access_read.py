# A screen reader's view of the window, through AT-SPI's own client library (pyatspi): finds the
# application named argv[1], checks the start page's buttons by name and role, moves the focus to one,
# presses "Build my kiln" through its action and reads the progress bar's value while the build runs.
# Prints what it read; exits non-zero with a line saying what was missing.
import sys
import time

import pyatspi

title = sys.argv[1]


def wait(what, fn, seconds=20):
    end = time.time() + seconds
    last = None
    while time.time() < end:
        try:
            got = fn()
            if got:
                return got
        except Exception as e:  # the application may not answer yet
            last = e
        time.sleep(0.2)
    sys.exit("FAIL: %s%s; the desktop holds %r" % (what, " (%s)" % last if last else "", seen()))


def application():
    for a in pyatspi.Registry.getDesktop(0):
        if a is not None and a.name == title:
            return a
    return None


def children(node):
    return [node.getChildAtIndex(i) for i in range(node.childCount)]


def named(frame, name):
    for c in children(frame):
        if c.name == name:
            return c
    return None


def seen():
    try:
        return [a.name if a is not None else None for a in pyatspi.Registry.getDesktop(0)]
    except Exception as e:
        return str(e)


app = wait("no application named %r on the accessibility bus" % title, application, 20)
frame = wait("the application has no window", lambda: app.getChildAtIndex(0))
if frame.getRoleName() != "frame" or frame.name != title:
    sys.exit("FAIL: the window is a %r named %r" % (frame.getRoleName(), frame.name))


def buttons():
    return [(c.name, c.getRoleName()) for c in children(frame) if c.getRole() == pyatspi.ROLE_PUSH_BUTTON]


want = [("Choose folder\u2026", "push button"), ("Change\u2026", "push button"), ("Build my kiln", "push button")]
got = wait("the start page's buttons", lambda: buttons() if len(buttons()) >= 3 else None)
if got != want:
    sys.exit("FAIL: the start page's buttons are %r, not %r" % (got, want))
print("buttons:", ", ".join("%s (%s)" % b for b in got))

build = named(frame, "Build my kiln")
states = build.getState()
if not (states.contains(pyatspi.STATE_ENABLED) and states.contains(pyatspi.STATE_FOCUSABLE)):
    sys.exit("FAIL: 'Build my kiln' is not enabled and focusable")
extents = build.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
if (extents.x, extents.y, extents.width, extents.height) != (634, 478, 230, 54):
    sys.exit("FAIL: 'Build my kiln' is at %r in the window" % (extents,))

# Focusing a node moves the keyboard focus there.
change = named(frame, "Change\u2026")
change.queryComponent().grabFocus()
wait("'Change…' did not take the focus",
     lambda: named(frame, "Change\u2026").getState().contains(pyatspi.STATE_FOCUSED), 5)
print("focus: Change\u2026")

action = build.queryAction()
if action.nActions != 1 or action.getName(0) != "click":
    sys.exit("FAIL: 'Build my kiln' has the actions %r" % [action.getName(i) for i in range(action.nActions)])
action.doAction(0)


def bar():
    for c in children(frame):
        if c.getRole() == pyatspi.ROLE_PROGRESS_BAR:
            return c
    return None


progress = wait("no progress bar after 'Build my kiln'", bar)
value = progress.queryValue()
if value.maximumValue != 100:
    sys.exit("FAIL: the progress runs to %r" % value.maximumValue)
percent = wait("the progress never reached 25 %", lambda: bar().queryValue().currentValue >= 25 and
               bar().queryValue().currentValue)
step = [c.name for c in children(frame) if c.getRole() == pyatspi.ROLE_LABEL and c.name.startswith("Step ")]
print("progress: %g %%, %s" % (percent, step[0] if step else "no step line"))
if not step or not step[0].startswith("Step 2 of 4"):
    sys.exit("FAIL: the step line reads %r" % step)
attributes = dict(a.split(":", 1) for a in named(frame, step[0]).getAttributes())
if attributes.get("live") != "polite":
    sys.exit("FAIL: the step line is not a live region: %r" % attributes)
print("ok")
