#!/usr/bin/env python3
"""Drives the real vantrel with random user input for a number of minutes (see scripts/soak.sh,
which builds the program and prepares the display, the bus and the server).

It starts the program, signs in (DEMO, ana, ana123), then picks actions with a seeded random
generator: the register browser ("Cauta", with Esc during the call at times; header clicks,
the header menu and the rows' menu by mouse or mnemonic, the filter drop-down, the find panel,
incremental search, the keyboard, exports with Esc in the save dialog or during the progress,
closing and reopening the window) and the import window (workbooks good, large, refused,
empty, damaged and of the wrong type; "Importa" with Esc during the call; closing and
reopening). Widgets are found over the accessibility bus (AT-SPI), windows through X; input is
real X input (xdotool). Every action is written with its time to RUN/actions.log; the same
seed replays the same choices.

Exit status 1 when the program ends before its time, a sanitizer log appears, the program stops
answering over AT-SPI for more than 60 s, or closing the main window at the end does not end the
program with status 0.
"""
import argparse
import collections
import os
import random
import shutil
import subprocess
import sys
import time

import pyatspi
from gi.repository import Atspi, GLib
import Xlib.display
import Xlib.X
import Xlib.protocol.event

MAIN, BROWSER, IMPORT, LOGIN = "fMenuSerialNo", "fSerialNo", "fSerialNoImportCorvane", "frmLogin"
NO_ANSWER_LIMIT = 60.0
SCREENSHOT_EVERY = 180.0

# The entries of the grid's menus and their mnemonic letters.
HEADER_MENU = {
    "Sort Ascending": "a", "Sort Descending": "d", "Clear Sorting": "l",
    "Group By This Column": "g", "Remove from Grouping": "g", "Group By Box": "b",
    "Filter\u2026": "f", "Clear Filter": "i", "Remove This Column": "r", "Column Chooser": "u",
    "Best Fit": "t", "Best Fit (all columns)": "c", "Expand All": "e", "Collapse All": "p",
    "Footer": "o",
}
ROWS_MENU = {
    "Copy": "c", "Select All": "a", "Find\u2026": "f", "Export to Excel (.xlsx)\u2026": "e",
    "Export to CSV\u2026": "v", "Expand All": "x", "Collapse All": "p",
}
MENU_ITEM_ROLES = (pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM, pyatspi.ROLE_MENU,
                   pyatspi.ROLE_RADIO_MENU_ITEM)
# Children of these are not walked: a grid of a million rows answers with every cell.
LEAF_ROLES = (pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_LIST, pyatspi.ROLE_TREE,
              pyatspi.ROLE_LIST_BOX)

CONDITIONS = ["> 100", "<> SN0000010", ">= SN0100000", "= ART-005", "ART-01", "sn00001",
              "between SN0000100 and SN0000200", "< 10.01.2024",
              "between 01.01.2024 and 31.01.2024", ">= 12", "= 24", "<> 12", "> 1.234,5",
              "<<", "between", "= ", "Verificat", "\u0219", "NIR1", "<= 31.02.2024"]
FIND_TEXTS = ["SN00012", "ART-01", "NIR1", "zzz", "2024", "Verificat", "\u0219", "FACT", "L20240",
              "24", "sn0000"]
SEARCH_TEXTS = ["sn0", "SN00001", "art", "ART-02", "nir", "2", "f", "x", "L2024", "\u0219"]


class Failure(Exception):
    pass


class Skip(Exception):
    pass


class Driver:
    def __init__(self, args):
        self.args = args
        self.run = args.run
        self.rng = random.Random(args.seed)
        self.app_name = os.path.basename(args.program)
        self.log_file = open(os.path.join(self.run, "actions.log"), "a", encoding="utf-8")
        self.sanitizer_dir = os.path.join(self.run, "sanitizer")
        self.screens = os.path.join(self.run, "screens")
        self.exports = os.path.join(self.run, "home", "Documents")
        os.makedirs(self.screens, exist_ok=True)
        os.makedirs(self.exports, exist_ok=True)
        self.t0 = time.monotonic()
        self.counts = collections.Counter()
        self.proc = None
        self.next_screenshot = 0.0
        self.export_number = 0
        self.focus_events = []
        self.x = Xlib.display.Display()
        self.root = self.x.screen().root
        self.atom = {n: self.x.intern_atom(n) for n in (
            "_NET_CLIENT_LIST", "_NET_WM_PID", "_NET_WM_NAME", "UTF8_STRING", "_NET_FRAME_EXTENTS",
            "_NET_CLOSE_WINDOW")}
        # A call the program does not answer within 10 s gives up (and is retried by alive()).
        Atspi.set_timeout(10000, 30000)
        pyatspi.Registry.registerEventListener(self.on_focus, "object:state-changed:focused")

    # ---- log ----

    def log(self, text):
        line = "[%8.1f] %s" % (time.monotonic() - self.t0, text)
        print(line, flush=True)
        self.log_file.write(line + "\n")
        self.log_file.flush()

    def count(self, what):
        self.counts[what] += 1

    def sleep(self, lo, hi=None):
        time.sleep(lo if hi is None else self.rng.uniform(lo, hi))

    def screenshot(self, name):
        path = os.path.join(self.screens, "%06.0f-%s.png" % (time.monotonic() - self.t0, name))
        try:
            subprocess.run(["import", "-window", "root", path], timeout=60,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.log("screenshot " + os.path.basename(path))
        except Exception as e:  # a screenshot is a help, never a reason to stop
            self.log("screenshot failed: %s" % e)

    # ---- the program ----

    def start_program(self):
        out = open(os.path.join(self.run, "program.log"), "ab")
        self.proc = subprocess.Popen([self.args.program], stdout=out, stderr=subprocess.STDOUT,
                                     cwd=os.path.join(self.run, "home"))
        self.log("started %s, pid %d" % (self.args.program, self.proc.pid))

    def sanitizer_reports(self):
        if not os.path.isdir(self.sanitizer_dir):
            return []
        return [os.path.join(self.sanitizer_dir, f) for f in sorted(os.listdir(self.sanitizer_dir))
                if os.path.getsize(os.path.join(self.sanitizer_dir, f)) > 0]

    def check_program(self):
        reports = self.sanitizer_reports()
        if reports:
            time.sleep(2)  # let the report be written out
            raise Failure("sanitizer report: " + ", ".join(reports))
        if self.proc.poll() is not None:
            raise Failure("the program exited early with status %d" % self.proc.returncode)

    def app(self):
        for a in pyatspi.Registry.getDesktop(0):
            try:
                if a is not None and a.name == self.app_name:
                    return a
            except Exception:
                pass
        return None

    def ping(self):
        """One round trip to the program's GUI thread over AT-SPI."""
        frame = self.frame(MAIN)
        if frame is None:
            raise RuntimeError("no main window on the accessibility bus")
        frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)

    def alive(self):
        """Waits until the program answers over AT-SPI; fails after 60 s without an answer."""
        first = None
        while True:
            self.check_program()
            try:
                self.ping()
                if first is not None:
                    self.log("answers again after %.1f s" % (time.monotonic() - first))
                return
            except Failure:
                raise
            except Exception as e:
                now = time.monotonic()
                if first is None:
                    first = now
                    self.log("no answer over AT-SPI (%s); waiting" % str(e).splitlines()[0][:120])
                if now - first > NO_ANSWER_LIMIT:
                    raise Failure("the program has not answered over AT-SPI for %.0f s" % (now - first))
                time.sleep(1)

    # ---- AT-SPI ----

    def on_focus(self, event):
        if event.detail1:
            self.focus_events.append(event.source)

    def pump(self, seconds, until=None):
        ctx = GLib.MainContext.default()
        end = time.monotonic() + seconds
        while True:
            while ctx.pending():
                ctx.iteration(False)
            if until is not None and until():
                return True
            if time.monotonic() >= end:
                return False
            time.sleep(0.03)

    def top_level(self):
        """The program's windows on the bus that are showing: (role, name, accessible)."""
        app = self.app()
        if app is None:
            return []
        found = []
        for i in range(app.childCount):
            w = app.getChildAtIndex(i)
            if w is None:
                continue
            if w.getState().contains(pyatspi.STATE_SHOWING) or w.getState().contains(pyatspi.STATE_VISIBLE):
                found.append((w.getRole(), w.name, w))
        return found

    def frame(self, title):
        app = self.app()
        if app is None:
            return None
        for i in range(app.childCount):
            w = app.getChildAtIndex(i)
            if w is not None and w.name == title:
                return w
        return None

    def shown(self, title):
        w = self.frame(title)
        return w is not None and w.getState().contains(pyatspi.STATE_SHOWING)

    def find(self, root, pred, all_=False):
        found = []
        queue = [root]
        while queue:
            node = queue.pop(0)
            try:
                if node is not root and pred(node):
                    if not all_:
                        return node
                    found.append(node)
                if node is not root and node.getRole() in LEAF_ROLES:
                    continue
                n = node.childCount
                if n > 400:
                    continue
                queue.extend(c for c in (node.getChildAtIndex(i) for i in range(n)) if c is not None)
            except Exception:
                continue
        return found if all_ else None

    def widget(self, title, name=None, role=None):
        w = self.frame(title)
        if w is None:
            raise Skip("no window " + title)
        node = self.find(w, lambda n: (name is None or n.name == name) and (role is None or n.getRole() == role))
        if node is None:
            raise Skip("no %s %r in %s" % (role and pyatspi.Role(role) or "widget", name, title))
        return node

    @staticmethod
    def extents(acc):
        e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return e.x, e.y, e.width, e.height

    def click_widget(self, acc, button=1):
        x, y, w, h = self.extents(acc)
        if w <= 0 or h <= 0:
            raise Skip("%r has no size" % acc.name)
        self.click(x + w // 2, y + h // 2, button)

    # ---- X ----

    def xdo(self, *args, timeout=20):
        try:
            return subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True,
                                  timeout=timeout).stdout
        except subprocess.TimeoutExpired:
            raise Skip("xdotool %s did not return" % args[0])

    def key(self, *keys):
        self.xdo("key", "--delay", "80", *keys)

    def type_text(self, text):
        self.xdo("type", "--delay", "50", text)

    def click(self, x, y, button=1, modifier=None, double=False):
        args = ["mousemove", "--sync", int(x), int(y)]
        if modifier:
            args += ["keydown", modifier]
        args += ["click"] + (["--repeat", "2", "--delay", "80"] if double else []) + [button]
        if modifier:
            args += ["keyup", modifier]
        self.xdo(*args)

    def wm_pid(self, w):
        p = w.get_full_property(self.atom["_NET_WM_PID"], Xlib.X.AnyPropertyType)
        return p.value[0] if p else None

    def wm_name(self, w):
        p = w.get_full_property(self.atom["_NET_WM_NAME"], self.atom["UTF8_STRING"])
        if p:
            return p.value.decode("utf-8", "replace") if isinstance(p.value, bytes) else str(p.value)
        return w.get_wm_name() or ""

    def managed_windows(self):
        """The program's windows the window manager shows: [(name, X window)]."""
        p = self.root.get_full_property(self.atom["_NET_CLIENT_LIST"], Xlib.X.AnyPropertyType)
        found = []
        for wid in (p.value if p else []):
            w = self.x.create_resource_object("window", wid)
            try:
                if self.wm_pid(w) == self.proc.pid and w.get_attributes().map_state == Xlib.X.IsViewable:
                    found.append((self.wm_name(w), w))
            except Exception:
                pass
        return found

    def popups(self):
        """Mapped override-redirect windows of the program (menus, drop-downs), tooltips aside."""
        found = []
        for w in self.root.query_tree().children:
            try:
                a = w.get_attributes()
                if not a.override_redirect or a.map_state != Xlib.X.IsViewable:
                    continue
                if self.wm_pid(w) != self.proc.pid:
                    continue
                g = w.get_geometry()
                if g.width > 60 and g.height > 60:
                    found.append((g.x, g.y, g.width, g.height))
            except Exception:
                pass
        return found

    def x_window(self, title):
        for name, w in self.managed_windows():
            if name == title:
                return w
        return None

    def activate(self, title):
        w = self.x_window(title)
        if w is None:
            raise Skip("window %s not shown" % title)
        self.xdo("windowactivate", "--sync", w.id, timeout=10)
        self.sleep(0.15)
        return w

    def close_window(self, title):
        """Closes a window as a user does: its title bar's close button, or Alt+F4."""
        w = self.activate(title)
        how = self.rng.choice(["close button", "Alt+F4"])
        if how == "close button":
            ext = w.get_full_property(self.atom["_NET_FRAME_EXTENTS"], Xlib.X.AnyPropertyType)
            left, right, top, _ = ext.value if ext else (0, 0, 0, 0)
            g = w.get_geometry()
            pos = w.translate_coords(self.root, 0, 0)
            x0, y0 = -pos.x, -pos.y
            if top < 10:
                how = "Alt+F4"
            else:
                # The close button sits at the right end of the title bar.
                self.click(x0 + g.width + right - top // 2 - 2, y0 - top // 2)
        if how == "Alt+F4":
            self.key("alt+F4")
        return how

    # ---- workbooks ----

    def make_workbooks(self):
        import xlsxwriter
        folder = os.path.join(self.run, "workbooks")
        os.makedirs(folder, exist_ok=True)

        def corvane(path, rows, scientific=False):
            wb = xlsxwriter.Workbook(path, {"constant_memory": True})
            ws = wb.add_worksheet("Corvane")
            date = wb.add_format({"num_format": "dd.mm.yyyy"})
            titles = ["Nr. document", "Tip", "Partener", "Serie", "Articol", "Cantitate", "Pret",
                      "Valoare", "TVA", "Moneda", "Depozit", "UM", "Data", "Lot", "Mentiuni",
                      "Cod articol"]
            ws.write_row(0, 0, titles)
            import datetime
            for r in range(1, rows + 1):
                ws.write_string(r, 0, "CV-2025/%06d" % r)
                ws.write_string(r, 1, "Factura")
                ws.write_string(r, 2, "Corvane Distributie SRL")
                if scientific and r % 500 == 7:
                    ws.write_number(r, 3, 8690123456789012 + r)  # 16 digits: refused
                elif r % 2:
                    ws.write_string(r, 3, "SN%07d" % (r * 37 % max(self.args.rows, 1) + 1))
                else:
                    ws.write_string(r, 3, "SK%08d" % r)
                ws.write_string(r, 4, "Router 4 porturi")
                ws.write_number(r, 5, 1)
                ws.write_number(r, 6, 149.9)
                ws.write_datetime(r, 12, datetime.date(2025, 1, 1) + datetime.timedelta(days=r % 300), date)
                ws.write_string(r, 13, "L%d" % (2025000 + r // 100))
                ws.write_string(r, 15, "ART-%03d" % (r % 40 + 1))
            wb.close()

        books = {}
        books["good"] = os.path.join(folder, "corvane.xlsx")
        corvane(books["good"], 3000)
        books["large"] = os.path.join(folder, "corvane-mare.xlsx")
        corvane(books["large"], 60000)
        books["refused"] = os.path.join(folder, "corvane-stiintific.xlsx")
        corvane(books["refused"], 3000, scientific=True)
        books["upper case"] = os.path.join(folder, "CORVANE2.XLSX")
        shutil.copy(books["good"], books["upper case"])
        books["empty"] = os.path.join(folder, "gol.xlsx")
        wb = xlsxwriter.Workbook(books["empty"])
        wb.add_worksheet()
        wb.close()
        books["damaged"] = os.path.join(folder, "stricat.xlsx")
        with open(books["good"], "rb") as f:
            data = bytearray(f.read())
        rng = random.Random(1)
        for _ in range(200):  # bytes changed all over, the zip directory cut short
            data[rng.randrange(len(data))] = rng.randrange(256)
        with open(books["damaged"], "wb") as f:
            f.write(data[: len(data) - 300])
        books["csv"] = os.path.join(folder, "serii.csv")
        with open(books["csv"], "w", encoding="utf-8") as f:
            f.write("nr_doc;serial_no;data;cod_art\nCV-1;SN0000001;01.02.2025;ART-001\n")
        self.books = books
        self.log("workbooks in %s: %s" % (folder, ", ".join(sorted(books))))

    # ---- sign-in ----

    def wait_for(self, what, cond, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self.check_program()
            try:
                if cond():
                    return True
            except Exception:
                pass
            time.sleep(0.3)
        return False

    def sign_in(self):
        if not self.wait_for("main window", lambda: self.shown(MAIN), 180):
            raise Failure("the main window did not show on the accessibility bus within 180 s")
        self.log("main window shown")
        self.activate(MAIN)
        self.click_widget(self.widget(MAIN, "Login", pyatspi.ROLE_PUSH_BUTTON))
        if not self.wait_for("sign-in dialog", lambda: self.shown(LOGIN), 60):
            raise Failure("the sign-in dialog did not open")
        self.activate(LOGIN)
        dialog = self.frame(LOGIN)
        edits = self.find(dialog, lambda n: n.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY,
                                                            pyatspi.ROLE_PASSWORD_TEXT), all_=True)
        by_name = {e.name: e for e in edits}
        ordered = sorted(edits, key=lambda e: self.extents(e)[1])
        for i, (name, text) in enumerate([("Company", "DEMO"), ("UserName", "ana"), ("Password", "ana123")]):
            edit = by_name.get(name) or ordered[i]
            self.click_widget(edit)
            self.key("ctrl+a")
            self.type_text(text)
        self.key("Return")
        self.log("sign in: DEMO, ana")
        signed_in = lambda: (not self.shown(LOGIN)) and self.find(
            self.frame(MAIN), lambda n: n.name == "SerialNo" and n.getState().contains(pyatspi.STATE_SHOWING))
        if not self.wait_for("signed in", signed_in, 120):
            self.screenshot("sign-in")
            raise Failure("the sign-in did not complete: %s" % self.message_texts())
        self.log("signed in")

    # ---- dialogs left open ----

    def message_texts(self):
        texts = []
        for role, name, w in self.top_level():
            if role == pyatspi.ROLE_ALERT:
                labels = self.find(w, lambda n: n.getRole() == pyatspi.ROLE_LABEL and n.name, all_=True)
                texts.append(" | ".join(l.name for l in labels))
        return "; ".join(texts)

    def settle(self):
        """Dismisses what an action left open: drop-downs and menus with Esc, the program's
        message boxes with Enter, file dialogs with Esc; waits out an export's progress."""
        for f in os.listdir(self.exports):  # exports are checked, then not kept
            p = os.path.join(self.exports, f)
            try:
                if f.startswith("export-") and time.time() - os.path.getmtime(p) > 60:
                    os.remove(p)
            except OSError:
                pass
        for _ in range(8):
            self.check_program()
            if self.popups():
                self.key("Escape")
                self.count("settle: Esc on a popup")
                self.sleep(0.3)
                continue
            handled = False
            for role, name, w in self.top_level():
                if role == pyatspi.ROLE_ALERT or (role == pyatspi.ROLE_DIALOG and name == self.app_name):
                    labels = self.find(w, lambda n: n.getRole() == pyatspi.ROLE_LABEL and n.name, all_=True)
                    self.log("message box %r: %s" % (name, " | ".join(l.name for l in labels)))
                    self.count("message box dismissed with Enter")
                    xw = self.x_window(name)
                    if xw is not None:
                        self.xdo("windowactivate", "--sync", xw.id, timeout=10)
                    self.key("Return")
                    handled = True
                    break
                if name.startswith("Export to") and self.find(w, lambda n: n.getRole() == pyatspi.ROLE_PROGRESS_BAR):
                    self.wait_for("export", lambda: not self.shown(name), 120)
                    handled = True
                    break
                if role in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_FILE_CHOOSER) and name not in (LOGIN,):
                    self.log("dialog %r left open: Esc" % name)
                    self.count("settle: Esc on a dialog")
                    xw = self.x_window(name)
                    if xw is not None:
                        self.xdo("windowactivate", "--sync", xw.id, timeout=10)
                    self.key("Escape")
                    handled = True
                    break
            if not handled:
                return
            self.sleep(0.5)
            self.alive()

    # ---- the browser ----

    def grid(self):
        frame = self.frame(BROWSER)
        if frame is None:
            raise Skip("no browser")
        table = self.find(frame, lambda n: n.getRole() == pyatspi.ROLE_TABLE)
        if table is None:
            raise Skip("no grid")
        return table

    def open_browser(self):
        self.activate(MAIN)
        self.click_widget(self.widget(MAIN, "SerialNo", pyatspi.ROLE_PUSH_BUTTON))
        if not self.wait_for("browser", lambda: self.shown(BROWSER) and self.x_window(BROWSER), 30):
            raise Skip("the browser did not show")
        return "opened"

    def ensure_browser(self, rows=True):
        if not self.shown(BROWSER) or self.x_window(BROWSER) is None:
            self.do("open browser", self.open_browser)
        self.activate(BROWSER)
        if rows and self.grid().queryTable().nRows == 0:
            clear = self.find(self.frame(BROWSER), lambda n: n.name == "Clear the filter" and
                              n.getState().contains(pyatspi.STATE_SHOWING))
            if clear is not None:
                # The filter matches nothing: the filter bar's clear button.
                self.do("clear the filter", lambda: (self.click_widget(clear), self.alive(), "clicked")[-1])
            if self.grid().queryTable().nRows == 0:
                self.do("cauta", lambda: self.cauta(allow_stop=False))
            self.activate(BROWSER)

    def cauta(self, allow_stop=True):
        if not self.shown(BROWSER) or self.x_window(BROWSER) is None:
            self.do("open browser", self.open_browser)
        self.activate(BROWSER)
        self.click_widget(self.widget(BROWSER, "Cauta", pyatspi.ROLE_PUSH_BUTTON))
        note = "pressed"
        if allow_stop and self.rng.random() < 0.35:
            delay = self.rng.uniform(0.05, 1.5)
            time.sleep(delay)
            self.key("Escape")
            note = "Esc after %.2f s" % delay
            self.count("cauta: Esc during the call")
        self.sleep(1.0)
        self.alive()
        try:
            note += ", %d rows shown" % self.grid().queryTable().nRows
        except Exception:
            pass
        return note

    def headers(self):
        table = self.grid()
        t = table.queryTable()
        tx, ty, tw, th = self.extents(table)
        shown = []
        for c in range(t.nColumns):
            # The table's first children are its column headers, also when it has no rows.
            h = table.getChildAtIndex(c)
            if h is None or h.getRole() not in (pyatspi.ROLE_COLUMN_HEADER, pyatspi.ROLE_TABLE_COLUMN_HEADER):
                h = t.getColumnHeader(c)
            if h is None:
                continue
            x, y, w, hh = self.extents(h)
            cx = x + w * 0.3
            if w > 8 and tx + 4 < cx < tx + tw - 24:
                shown.append((h.name, x, y, w, hh))
        if not shown:
            raise Skip("no header in view")
        return table, shown

    def header_click(self):
        self.ensure_browser()
        _, shown = self.headers()
        name, x, y, w, h = self.rng.choice(shown)
        shift = self.rng.random() < 0.35
        self.click(x + w * 0.3, y + h // 2, modifier="shift" if shift else None)
        self.sleep(0.3)
        self.alive()
        return ("Shift+click " if shift else "click ") + name

    def header_drag(self):
        """Drags a header into the group-by box (grouping by it), or onto another header."""
        self.ensure_browser()
        _, shown = self.headers()
        col, x, y, w, h = self.rng.choice(shown)
        box = self.find(self.frame(BROWSER), lambda n: n.name == "Group by box" and
                        n.getState().contains(pyatspi.STATE_SHOWING))
        if box is not None and self.rng.random() < 0.7:
            bx, by, bw, bh = self.extents(box)
            to, target = (bx + bw * self.rng.uniform(0.3, 0.9), by + bh // 2), "the group-by box"
        else:
            other = self.rng.choice(shown)
            to, target = (other[1] + other[3] // 2, other[2] + other[4] // 2), other[0]
        sx, sy = x + w * 0.3, y + h // 2
        steps = 8
        args = ["mousemove", "--sync", int(sx), int(sy), "mousedown", 1]
        for i in range(1, steps + 1):
            args += ["mousemove", int(sx + (to[0] - sx) * i / steps), int(sy + (to[1] - sy) * i / steps),
                     "sleep", "0.05"]
        args += ["mouseup", 1]
        self.xdo(*args)
        self.sleep(0.3)
        self.alive()
        return "%s onto %s" % (col, target)

    def header_edge(self):
        """A double click on a header's right edge: best fit of that column."""
        self.ensure_browser()
        _, shown = self.headers()
        col, x, y, w, h = self.rng.choice(shown)
        self.click(x + w - 1, y + h // 2, double=True)
        self.sleep(0.3)
        self.alive()
        return col

    def rows_point(self):
        table = self.grid()
        _, shown = self.headers()
        tx, ty, tw, th = self.extents(table)
        top = shown[0][2] + shown[0][4] + 3
        bottom = ty + th - 40
        if bottom <= top:
            raise Skip("no rows in view")
        name, x, _, w, _ = self.rng.choice(shown)
        return name, x + w * self.rng.uniform(0.2, 0.8), self.rng.uniform(top, bottom)

    def click_rows(self):
        name, x, y = self.rows_point()
        self.click(x, y)
        self.sleep(0.2)
        return name

    def read_menu(self, press="Down"):
        """The entries of the menu just opened: presses Down (or the given key) and reads the
        menu from the entry that took the focus."""
        self.pump(0.1)
        self.focus_events.clear()
        self.key(press)
        item = []

        def got():
            for src in self.focus_events:
                try:
                    if src.getRole() in MENU_ITEM_ROLES:
                        item.append(src)
                        return True
                except Exception:
                    pass
            return False

        if not self.pump(5, got):
            return None
        menu = item[0].parent
        entries = []
        for i in range(menu.childCount):
            c = menu.getChildAtIndex(i)
            if c is None or c.getRole() not in MENU_ITEM_ROLES:
                continue
            name = c.name.replace("&", "").split("\t")[0]
            enabled = c.getState().contains(pyatspi.STATE_ENABLED) or c.getState().contains(pyatspi.STATE_SENSITIVE)
            entries.append((name, enabled, c))
        return entries

    def choose(self, entries, mnemonics, weights=None):
        """Picks an enabled entry and activates it by mouse or by its mnemonic key."""
        usable = [e for e in entries if e[1]]
        if not usable:
            self.key("Escape")
            raise Skip("no enabled entry")
        w = [(weights or {}).get(e[0], 1.0) for e in usable]
        name, _, acc = self.rng.choices(usable, w)[0]
        letter = mnemonics.get(name)
        if letter and self.rng.random() < 0.5:
            self.key(letter)
            how = "key " + letter
        else:
            self.click_widget(acc)
            how = "mouse"
        return name, how

    def header_menu(self):
        self.ensure_browser()
        _, shown = self.headers()
        col, x, y, w, h = self.rng.choice(shown)
        self.click(x + w * 0.3, y + h // 2, button=3)
        self.sleep(0.4)
        entries = self.read_menu()
        if entries is None:
            self.key("Escape")
            raise Skip("header menu not read")
        name, how = self.choose(entries, HEADER_MENU, {"Filter\u2026": 3, "Remove This Column": 0.6})
        self.count("header menu: " + name)
        detail = self.after_entry(name)
        return "%s: %s (%s)%s" % (col, name, how, detail)

    def rows_menu(self):
        self.ensure_browser()
        if self.rng.random() < 0.6:
            _, x, y = self.rows_point()
            self.click(x, y, button=3)
            opened = "right click"
        else:
            self.click_rows()
            self.key(self.rng.choice(["shift+F10", "shift+F10", "Menu"]))
            opened = "keyboard"
        self.sleep(0.4)
        if self.rng.random() < 0.15:
            # The focused column's header menu, the last entry, from the keyboard.
            entries = self.read_menu("Up")
            if entries is None:
                self.key("Escape")
                raise Skip("rows menu not read")
            entries = self.read_menu("Right")
            if entries is None:
                self.key("Escape", "Escape")
                raise Skip("column submenu not read")
            name, how = self.choose(entries, HEADER_MENU, {"Filter\u2026": 3})
            self.count("rows menu: Column > " + name)
            detail = self.after_entry(name)
            return "%s, Column > %s (%s)%s" % (opened, name, how, detail)
        entries = self.read_menu()
        if entries is None:
            self.key("Escape")
            raise Skip("rows menu not read")
        # The column's submenu is reached from the keyboard above.
        entries = [e for e in entries if e[2].getRole() != pyatspi.ROLE_MENU and not e[0].startswith("Column ")]
        name, how = self.choose(entries, ROWS_MENU, {"Export to Excel (.xlsx)\u2026": 2.5,
                                                     "Export to CSV\u2026": 2.5})
        self.count("rows menu: " + name)
        detail = self.after_entry(name)
        return "%s, %s (%s)%s" % (opened, name, how, detail)

    def after_entry(self, name):
        """What follows a menu entry: the filter drop-down, the find text, the save dialog."""
        self.sleep(0.5)
        if name == "Filter\u2026":
            return self.fill_filter()
        if name == "Find\u2026":
            return self.find_text(opened=True)
        if name.startswith("Export to"):
            return self.export(name)
        self.alive()
        return ""

    def fill_filter(self):
        if not self.wait_for("filter", lambda: self.popups(), 5):
            return ", no drop-down"
        cond = self.rng.choice(CONDITIONS)
        if self.rng.random() < 0.7:
            self.key("ctrl+a")  # else typed after the column's condition
        self.type_text(cond)
        if self.rng.random() < 0.15:
            self.key("Tab", "Tab", "space")  # a value of the list
            cond += " + a value"
        end = self.rng.choice(["Return", "Return", "Return", "Escape"])
        self.key(end)
        self.count("filter: " + end)
        self.sleep(0.5)
        self.alive()
        return ", condition %r then %s" % (cond, end)

    def export(self, entry):
        title = "Export to Excel" if "Excel" in entry else "Export to CSV"
        if not self.wait_for("save dialog", lambda: self.x_window(title) is not None, 20):
            return ", no save dialog"
        self.sleep(0.5)
        self.xdo("windowactivate", "--sync", self.x_window(title).id, timeout=10)
        if self.rng.random() < 0.15:
            self.key("Escape")
            self.count("export: Esc in the save dialog")
            self.sleep(0.5)
            return ", Esc in the save dialog"
        self.export_number += 1
        path = os.path.join(self.exports, "export-%d.%s" % (self.export_number,
                                                             "xlsx" if "Excel" in entry else "csv"))
        self.key("ctrl+a")
        self.type_text(path)
        self.key("Return")
        note = ", to %s" % os.path.basename(path)
        if self.rng.random() < 0.4:
            delay = self.rng.uniform(0.5, 4.0)
            time.sleep(delay)
            if self.x_window(title) is not None:
                self.key("Escape")
                note += ", Esc after %.1f s" % delay
                self.count("export: Esc during the progress")
            else:
                note += ", done before Esc"
        else:
            time.sleep(1.2)  # the progress shows after a second
        self.wait_for("export", lambda: self.x_window(title) is None, 180)
        self.alive()
        if os.path.exists(path):
            note += ", %d bytes" % os.path.getsize(path)
            os.remove(path)
        else:
            note += ", no file"
        return note

    def find_text(self, opened=False):
        if not opened:
            self.ensure_browser()
            self.click_rows()
            self.key("ctrl+f")
            self.sleep(0.4)
        text = self.rng.choice(FIND_TEXTS)
        self.type_text(text)
        keys = [self.rng.choice(["Return", "F3", "F3", "shift+F3"]) for _ in range(self.rng.randint(0, 4))]
        if self.rng.random() < 0.5:
            keys.append("Escape")
        if keys:
            self.key(*keys)
        self.sleep(0.3)
        self.alive()
        return ", find %r, %s" % (text, " ".join(keys) or "no keys")

    def find_action(self):
        return self.find_text()[2:]

    def incremental(self):
        self.ensure_browser()
        col = self.click_rows()
        text = self.rng.choice(SEARCH_TEXTS)
        self.type_text(text)
        keys = [self.rng.choice(["BackSpace", "ctrl+Down", "ctrl+Up", "Escape"]) for _ in range(self.rng.randint(0, 3))]
        if keys:
            self.key(*keys)
        self.alive()
        return "in %s: %r %s" % (col, text, " ".join(keys))

    def navigate(self):
        self.ensure_browser()
        self.click_rows()
        keys = [self.rng.choice(["Down", "Up", "Next", "Prior", "ctrl+End", "ctrl+Home", "Left", "Right",
                                 "End", "Home", "shift+Down", "shift+Next", "ctrl+c"])
                for _ in range(self.rng.randint(1, 8))]
        self.key(*keys)
        self.alive()
        return " ".join(keys)

    def filter_key(self):
        self.ensure_browser()
        col = self.click_rows()
        self.key("alt+Down")
        self.sleep(0.5)
        return "Alt+Down in %s%s" % (col, self.fill_filter())

    def close_browser(self):
        if not self.shown(BROWSER) or self.x_window(BROWSER) is None:
            raise Skip("browser not shown")
        how = self.close_window(BROWSER)
        self.sleep(0.5)
        if self.x_window(BROWSER) is not None:
            self.key("alt+F4")
            how += " (then Alt+F4)"
        return how

    def chooser(self):
        w = self.frame("Column chooser")
        if w is None or not w.getState().contains(pyatspi.STATE_SHOWING):
            raise Skip("no column chooser")
        if self.x_window("Customize") is not None:
            self.activate("Customize")
        x, y, wd, h = self.extents(w)
        if wd < 20 or h < 20:
            raise Skip("column chooser too small")
        self.click(x + wd // 2, y + 12)
        self.key("Return")
        self.alive()
        return "first entry brought back with Enter"

    # ---- the import window ----

    def open_import(self):
        self.activate(MAIN)
        self.click_widget(self.widget(MAIN, "Import Serial No (excel Corvane)", pyatspi.ROLE_PUSH_BUTTON))
        if not self.wait_for("import window", lambda: self.shown(IMPORT) and self.x_window(IMPORT), 30):
            raise Skip("the import window did not show")
        return "opened"

    def ensure_import(self):
        if not self.shown(IMPORT) or self.x_window(IMPORT) is None:
            self.do("open import", self.open_import)
        self.activate(IMPORT)

    def choose_file(self):
        self.ensure_import()
        self.click_widget(self.widget(IMPORT, "Alege fisier", pyatspi.ROLE_PUSH_BUTTON))
        if not self.wait_for("open dialog", lambda: any(
                r in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_FILE_CHOOSER) for r, n, _ in self.top_level()), 20):
            raise Skip("no file dialog")
        self.sleep(0.5)
        if self.rng.random() < 0.1:
            self.key("Escape")
            self.count("choose file: Esc in the dialog")
            self.sleep(0.5)
            return "Esc in the file dialog"
        kind = self.rng.choices(list(self.books), [5, 2, 2, 1, 1, 1.5, 1.5])[0]
        self.count("choose file: " + kind)
        self.key("ctrl+a")
        self.type_text(self.books[kind])
        self.key("Return")
        self.sleep(1.0)
        self.wait_for("file dialog closed", lambda: not any(
            r in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_FILE_CHOOSER) and n != LOGIN for r, n, _ in self.top_level()), 60)
        self.alive()
        return "%s (%s)" % (kind, os.path.basename(self.books[kind]))

    def importa(self):
        self.ensure_import()
        self.click_widget(self.widget(IMPORT, "Importa", pyatspi.ROLE_PUSH_BUTTON))
        note = "pressed"
        if self.rng.random() < 0.35:
            delay = self.rng.uniform(0.1, 2.0)
            time.sleep(delay)
            self.key("Escape")
            note = "Esc after %.1f s" % delay
            self.count("importa: Esc during the call")
        self.sleep(1.0)
        self.alive()
        try:
            memo = self.find(self.frame(IMPORT), lambda n: n.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY))
            text = memo.queryText()
            lines = text.getText(0, -1).strip().splitlines()
            if lines:
                note += "; log: " + lines[-1][:160]
        except Exception:
            pass
        return note

    def close_import(self):
        if not self.shown(IMPORT) or self.x_window(IMPORT) is None:
            raise Skip("import window not shown")
        return self.close_window(IMPORT)

    # ---- the run ----

    def do(self, name, action):
        self.count(name)
        started = time.monotonic()
        try:
            detail = action()
            took = time.monotonic() - started
            self.log("%s: %s%s" % (name, detail, " (%.1f s)" % took if took > 5 else ""))
        except Skip as s:
            self.counts[name] -= 1
            self.count("skipped: " + name)
            self.log("%s: skipped (%s)" % (name, s))
        except (Failure, KeyboardInterrupt):
            raise
        except Exception as e:
            self.count("errors in the driver: " + name)
            self.log("%s: driver error %s: %s" % (name, type(e).__name__, str(e).splitlines()[0][:200] if str(e) else ""))

    def soak(self, minutes):
        actions = [
            ("cauta", self.cauta, 6), ("header click", self.header_click, 10),
            ("header menu", self.header_menu, 14), ("header drag", self.header_drag, 2),
            ("header edge double click", self.header_edge, 2), ("rows menu", self.rows_menu, 14),
            ("find panel", self.find_action, 7), ("incremental search", self.incremental, 6),
            ("keys", self.navigate, 8), ("filter by Alt+Down", self.filter_key, 4),
            ("close browser", self.close_browser, 3), ("open browser", self.open_browser, 1),
            ("open import", self.open_import, 1), ("choose file", self.choose_file, 5),
            ("importa", self.importa, 5), ("close import", self.close_import, 2),
            ("column chooser", self.chooser, 2),
        ]
        end = time.monotonic() + minutes * 60
        self.next_screenshot = time.monotonic() + SCREENSHOT_EVERY
        while time.monotonic() < end:
            name, action, _ = self.rng.choices(actions, [a[2] for a in actions])[0]
            self.do(name, action)
            self.settle()
            self.alive()
            if time.monotonic() >= self.next_screenshot:
                self.screenshot("periodic")
                self.next_screenshot = time.monotonic() + SCREENSHOT_EVERY

    def finish(self):
        self.settle()
        self.screenshot("end")
        how = self.close_window(MAIN)
        self.log("closing the main window (%s)" % how)
        try:
            status = self.proc.wait(120)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not exit within 120 s of closing its main window")
        self.log("the program exited with status %d" % status)
        if self.sanitizer_reports():
            raise Failure("sanitizer report: " + ", ".join(self.sanitizer_reports()))
        if status != 0:
            raise Failure("the program exited with status %d" % status)

    def summary(self):
        self.log("actions done:")
        for name, n in sorted(self.counts.items()):
            if n:
                self.log("  %6d  %s" % (n, name))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--minutes", type=float, required=True)
    parser.add_argument("--seed", type=int, required=True)
    parser.add_argument("--run", required=True)
    parser.add_argument("--rows", type=int, default=5000)
    args = parser.parse_args()
    d = Driver(args)
    d.log("soak: %g minutes, seed %d, program %s" % (args.minutes, args.seed, args.program))
    status = 0
    try:
        d.make_workbooks()
        d.start_program()
        d.sign_in()
        d.screenshot("signed-in")
        d.soak(args.minutes)
        d.finish()
        d.log("PASS")
    except Failure as f:
        status = 1
        d.log("FAIL: %s" % f)
        for report in d.sanitizer_reports():
            with open(report, errors="replace") as r:
                d.log("---- %s ----\n%s" % (report, r.read()))
        d.screenshot("failure")
    except KeyboardInterrupt:
        status = 130
        d.log("interrupted")
    finally:
        d.summary()
        if d.proc is not None and d.proc.poll() is None:
            d.proc.terminate()
            try:
                d.proc.wait(20)
            except subprocess.TimeoutExpired:
                d.proc.kill()
    return status


if __name__ == "__main__":
    sys.exit(main())
