#!/usr/bin/env python3
"""Reads the register grid of grid_atspi_demo over AT-SPI, as a screen reader does: finds the
application, the grid by its role, its size, headers and a row's cells, then presses Down and
sees the focus move to the next row's cell. Exits 1 naming what it did not find."""
import subprocess
import sys
import time

import pyatspi


def fail(message):
    print("atspi_check: " + message, file=sys.stderr)
    sys.exit(1)


def application(name, seconds=30):
    deadline = time.time() + seconds
    while time.time() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == name:
                return app
        time.sleep(0.2)
    fail("no application %r on the accessibility bus" % name)


def focused_cells(table):
    return [(r, c) for r in range(table.nRows) for c in range(table.nColumns)
            if table.getAccessibleAt(r, c).getState().contains(pyatspi.STATE_FOCUSED)]


def expect(what, got, wanted):
    if got != wanted:
        fail("%s: %r, expected %r" % (what, got, wanted))


def main():
    app = application("grid_atspi_demo")
    grid = pyatspi.findDescendant(app, lambda n: n.getRole() == pyatspi.ROLE_TABLE)
    if grid is None:
        fail("no table in the application")
    table = grid.queryTable()
    expect("rows", table.nRows, 5)
    expect("columns", table.nColumns, 6)
    expect("headers", [table.getColumnHeader(c).name for c in range(table.nColumns)],
           ["serial_no", "articol", "qty", "data", "flag", "missing"])
    expect("first row", [table.getAccessibleAt(0, c).name for c in range(table.nColumns)],
           ["S1", "B", "10", "02.01.2024", "True", ""])
    expect("cell role", table.getAccessibleAt(0, 0).getRole(), pyatspi.ROLE_TABLE_CELL)
    # The keyboard moves the current row; the client sees the focus on the next row's cell.
    subprocess.run(["xdotool", "search", "--name", "Register grid", "windowfocus", "--sync",
                    "key", "Down"], check=True)
    deadline = time.time() + 5
    while focused_cells(table) != [(1, 0)] and time.time() < deadline:
        time.sleep(0.1)
    expect("focused cell after Down", focused_cells(table), [(1, 0)])
    expect("its text", table.getAccessibleAt(1, 0).name, "S2")
    print("atspi_check: the grid reads as a table over AT-SPI")


if __name__ == "__main__":
    main()
