#!/usr/bin/env python3
"""An accessibility client for the grid benchmark: listens on the AT-SPI bus for the events a
screen reader follows (focus, state, selection, children, active descendant) and, when stopped
(SIGTERM), prints how many it heard."""
import signal
import sys

import pyatspi

heard = 0


def count(event):
    global heard
    heard += 1


def stop(*_):
    print("accessibility client heard %d events" % heard, flush=True)
    pyatspi.Registry.stop()
    sys.exit(0)


signal.signal(signal.SIGTERM, stop)
pyatspi.Registry.registerEventListener(
    count, "focus:", "object:state-changed", "object:selection-changed",
    "object:children-changed", "object:active-descendant-changed", "object:property-change")
print("accessibility client listening", flush=True)
pyatspi.Registry.start()
