#!/usr/bin/python3
"""Hostile workbooks: small files (under 10 MB) whose parts are shaped to make a reader use as
much memory or time as the package's limits let them, one shape each. Makes the files (once, in
the data folder) and loads each with vantrel-payload, printing a table of the file's size, the
XML it inflates to, the wall time, the peak memory and what came of it.

usage: bench/workbook/hostile.py [-b BUILD_DIR] [-d DATA_DIR] [-t SECONDS] [-x] [CASE...]
  -b DIR   the build folder holding tools/vantrel-payload (default: build)
  -d DIR   where the files are made (default: /tmp/vantrel-hostile; never the repository)
  -t S     a run taking longer is stopped (default 120)
Times are wall seconds (the target) and the processor seconds of the run, which tell how
much of the wall time a busy machine added.
  -m MB    a run is refused more address space (default 8192), so that a reader that
           would take all the machine's memory fails instead
  -x       show the cases and exit
Targets: every file is under 10 MB; none takes 10 s or more, nor 1 GB of memory or more.
"""
import argparse
import base64
import os
import random
import subprocess
import sys
import time
import zipfile
import zlib

NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
RNS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"
CONTENT = 800 << 20   # bytes of XML a case aims at in all: about 90 times a 9 MB file
RATIO = 90            # inflated / compressed that each part is padded to (the limit is 100)
CHUNK = 1 << 20


def repeat(unit, total, head="", tail=""):
    """head, then unit repeated up to total bytes, then tail, in chunks."""
    yield head
    n = max(1, CHUNK // len(unit))
    block = unit * n
    left = max(0, total - len(head) - len(tail)) // len(unit)
    while left > 0:
        k = min(n, left)
        yield block if k == n else unit * k
        left -= k
    yield tail


def counted(fmt, total, head="", tail="", first=0):
    """head, then fmt.format(i) for i = first, first + 1, ... up to total bytes, then tail."""
    yield head
    size, i, parts, length = len(head) + len(tail), first, [], 0
    while size < total:
        s = fmt.format(i)
        parts.append(s)
        length += len(s)
        size += len(s)
        i += 1
        if length >= CHUNK:
            yield "".join(parts)
            parts, length = [], 0
    yield "".join(parts)
    yield tail


def sheet(body_chunks, before=""):
    yield f'<worksheet xmlns="{NS}">{before}<sheetData>'
    yield from body_chunks
    yield "</sheetData></worksheet>"


def workbook_xml(count, same_part=False, name=lambda i: f"S{i}"):
    yield f'<workbook xmlns="{NS}" xmlns:r="{RNS}"><sheets>'
    for i in range(count):
        rid = 1 if same_part else i + 1
        yield f'<sheet name="{name(i)}" sheetId="{i + 1}" r:id="rId{rid}"/>'
    yield "</sheets></workbook>"


def rels_xml(count, extra=""):
    yield f'<Relationships xmlns="{PKG}">'
    for i in range(count):
        yield f'<Relationship Id="rId{i + 1}" Type="{RNS}/worksheet" Target="worksheets/sheet{i + 1}.xml"/>'
    yield f'<Relationship Id="rIdT" Type="{RNS}/sharedStrings" Target="sharedStrings.xml"/>'
    yield f'<Relationship Id="rIdS" Type="{RNS}/styles" Target="styles.xml"/>'
    if isinstance(extra, str):
        yield extra
    else:
        yield from extra
    yield "</Relationships>"


def book(sheets, shared=None, styles=None, rels=None, wb=None):
    """The parts of a package: sheets is a list of chunk iterables (sheet1, sheet2, ...)."""
    parts = [("[Content_Types].xml", ['<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>']),
             ("_rels/.rels", [f'<Relationships xmlns="{PKG}"><Relationship Id="rId1" Type="{RNS}/officeDocument" '
                              'Target="xl/workbook.xml"/></Relationships>']),
             ("xl/workbook.xml", wb if wb is not None else workbook_xml(len(sheets))),
             ("xl/_rels/workbook.xml.rels", rels if rels is not None else rels_xml(len(sheets)))]
    for i, s in enumerate(sheets):
        parts.append((f"xl/worksheets/sheet{i + 1}.xml", s))
    if shared is not None:
        parts.append(("xl/sharedStrings.xml", shared))
    if styles is not None:
        parts.append(("xl/styles.xml", styles))
    return parts


def c_rows(cell, per_row, total):
    row = "<row>" + cell * per_row + "</row>"
    return repeat(row, total)


def case_empty_cells():
    return book([sheet(c_rows("<c/>", 16384, CONTENT))])


def case_styled_empty_cells():
    return book([sheet(counted('<row r="{0}">' + '<c s="1"/>' * 96 + "</row>", CONTENT, first=1))])


def case_empty_rows():
    per = 1048576 * len("<row/>")
    n = CONTENT // per
    return book([sheet(repeat("<row/>", per)) for _ in range(n)])


def case_empty_shared_strings():
    sst = repeat("<si/>", CONTENT, f'<sst xmlns="{NS}">', "</sst>")
    return book([sheet(["<row><c t=\"s\"><v>0</v></c></row>"])], shared=sst)


def case_long_distinct_texts():
    filler = "x" * 30000
    return book([sheet(counted('<row><c t="inlineStr"><is><t>{0}' + filler + "</t></is></c></row>", CONTENT))])


def case_text_in_pieces():
    return book([sheet(repeat("abcdefgh<!---->", CONTENT, '<row><c t="str"><v>', "</v></c></row>"))])


def case_tiny_formulas():
    return book([sheet(c_rows("<c><f>1</f></c>", 16384, CONTENT))])


def case_shared_formulas():
    head = '<row><c><f t="shared" si="0">1+1</f></c></row>'
    return book([sheet(repeat("<row>" + '<c><f t="shared" si="0"/></c>' * 1000 + "</row>", CONTENT, head))])


def case_reversed_rows():
    rows = 1048576
    cells = "<c/>" * 128
    return book([sheet(('<row r="%d">%s</row>' % (rows - i, cells) for i in range(rows)))])


def case_unsorted_row():
    return book([sheet(repeat('<c r="B1"/><c r="A1"/>', CONTENT, '<row r="1">', "</row>"))])


def case_col_elements():
    # Such a part deflates about 8 times only: 120 of them keep the file under 10 MB.
    cols = "<cols>" + "".join(f'<col min="{i}" max="{i}" width="9"/>' for i in range(1, 16384)) + "</cols>"
    return book([sheet([], before=cols) for _ in range(120)])


def case_one_part_many_sheets():
    part = sheet([], before="".join(repeat("<sheetPr/>", 8 << 20)))
    return book([part], wb=workbook_xml(100000, same_part=True))


def case_many_sheet_names():
    name = "n" * 7000
    return book([sheet([])], wb=workbook_xml(100000, same_part=True, name=lambda i: f"{i}{name}"))


def case_relationships():
    # Numbered elements deflate less: half the content keeps the file under 10 MB.
    extra = counted(f'<Relationship Id="x{{0}}" Type="{RNS}/image" Target="a.png"/>', CONTENT // 2)
    return book([sheet([])], rels=rels_xml(1, extra=extra))


def case_number_formats():
    fmts = counted('<numFmt numFmtId="{0}" formatCode="0.00"/>', CONTENT // 5,
                   f'<styleSheet xmlns="{NS}"><numFmts>', "</numFmts></styleSheet>")
    return book([sheet([])], styles=fmts)


def case_windows_1250_texts():
    # Each byte of these texts becomes two bytes of UTF-8.
    decl = '<?xml version="1.0" encoding="windows-1250"?>'
    body = counted('<row><c t="inlineStr"><is><t>{0}' + "\xde\xe3" * 15000 + "</t></is></c></row>", CONTENT)
    return book([_encoded(decl, sheet(body), "latin-1")])


def case_utf16_empty_cells():
    return book([_encoded("", sheet(c_rows("<c/>", 16384, CONTENT * 3 // 8)), "utf-16-le", b"\xff\xfe")])


class _encoded:
    """The chunks of a part written in another encoding than UTF-8 (padding included)."""

    def __init__(self, decl, chunks, codec, bom=b""):
        self.decl, self.chunks, self.codec, self.bom = decl, chunks, codec, bom

    def __iter__(self):
        yield self.bom + self.decl.encode(self.codec)
        for c in self.chunks:
            yield c.encode(self.codec)


def case_huge_tag():
    attrs = repeat(' a=""', 60 << 20, "<sheetPr", "/>")
    return book([sheet([], before="".join(attrs))])


CASES = {
    "empty-cells": (case_empty_cells, "rows of 16384 <c/>"),
    "styled-empty-cells": (case_styled_empty_cells, 'numbered rows of 96 <c s="1"/>'),
    "empty-rows": (case_empty_rows, "sheets of 1048576 <row/>"),
    "empty-shared-strings": (case_empty_shared_strings, "<si/> in the shared strings"),
    "long-distinct-texts": (case_long_distinct_texts, "inline strings of 30000 characters, each different"),
    "text-in-pieces": (case_text_in_pieces, "one cell value cut by comments into 8-byte pieces"),
    "tiny-formulas": (case_tiny_formulas, "rows of 16384 <c><f>1</f></c>"),
    "shared-formulas": (case_shared_formulas, "one shared formula group over every cell"),
    "reversed-rows": (case_reversed_rows, "1048576 rows of 128 blank cells, last row first"),
    "unsorted-row": (case_unsorted_row, "one row of B1, A1, B1, A1, ..."),
    "col-elements": (case_col_elements, "120 sheets of 16383 one-column col elements"),
    "one-part-many-sheets": (case_one_part_many_sheets, "100000 sheets sharing one 8 MB part"),
    "many-sheet-names": (case_many_sheet_names, "100000 sheets named by 7000 characters"),
    "relationships": (case_relationships, "relationships of the workbook part"),
    "number-formats": (case_number_formats, "numFmt elements of the styles part"),
    "huge-tag": (case_huge_tag, "one tag of 12 million attributes"),
    "windows-1250-texts": (case_windows_1250_texts, "inline strings of 30000 bytes that decode to 60000"),
    "utf16-empty-cells": (case_utf16_empty_cells, "rows of 16384 <c/> in UTF-16"),
}


def padding(compressed, inflated):
    """Bytes of random base64 in a comment that bring the part to RATIO."""
    need = (inflated - RATIO * compressed) / (RATIO * 0.76 - 1)
    return max(0, int(need))


def make(path, parts):
    rnd = random.Random(1)
    tmp = path + ".part"
    with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED, compresslevel=6, allowZip64=True) as z:
        for name, chunks in parts:
            # Estimate the part's compressed size from its first few megabytes, then pad it.
            comp = zlib.compressobj(6, zlib.DEFLATED, -15)
            inflated = compressed = sampled = 0
            info = zipfile.ZipInfo(name, (2024, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            with z.open(info, "w", force_zip64=True) as out:
                for chunk in chunks:
                    data = chunk.encode() if isinstance(chunk, str) else chunk
                    if sampled < (8 << 20):
                        compressed += len(comp.compress(data))
                        sampled += len(data)
                    out.write(data)
                    inflated += len(data)
                compressed += len(comp.flush())
                estimate = compressed * inflated / max(1, sampled)
                pad = padding(estimate, inflated) if inflated > (1 << 20) else 0
                left = pad
                while left > 0:  # comments of a megabyte: a reader may refuse longer ones
                    k = min(left, CHUNK)
                    comment = b"<!--" + base64.b64encode(rnd.randbytes(k * 3 // 4 + 3))[:k] + b"-->"
                    codec = getattr(chunks, "codec", None)
                    out.write(comment.decode().encode(codec) if codec else comment)
                    left -= k
    os.replace(tmp, path)


def inflated_size(path):
    with zipfile.ZipFile(path) as z:
        return sum(i.file_size for i in z.infolist())


def main():
    ap = argparse.ArgumentParser(add_help=True)
    ap.add_argument("-b", default="build")
    ap.add_argument("-d", default=os.environ.get("VANTREL_HOSTILE_DATA", "/tmp/vantrel-hostile"))
    ap.add_argument("-t", type=float, default=120)
    ap.add_argument("-m", type=int, default=8192)
    ap.add_argument("-x", action="store_true")
    ap.add_argument("cases", nargs="*")
    a = ap.parse_args()
    if a.x:
        for k, (_, what) in CASES.items():
            print(f"{k:22} {what}")
        return 0
    tool = os.path.join(a.b, "tools", "vantrel-payload")
    if not os.access(tool, os.X_OK):
        print(f"no {tool}: build the target vantrel-payload first or pass -b", file=sys.stderr)
        return 1
    os.makedirs(a.d, exist_ok=True)
    names = a.cases or list(CASES)
    print(f"{time.strftime('%Y-%m-%d %H:%M', time.gmtime())}Z  {os.cpu_count()} cores, load "
          f"{open('/proc/loadavg').read().split()[0]}  {tool}")
    print("targets: file < 10 MB, time < 10 s, peak < 1024 MB")
    print(f"  {'case':22} {'file MB':>8} {'XML MB':>8} {'time s':>7} {'cpu s':>6} {'peak MB':>8}  outcome")
    worst_t = worst_m = 0.0
    for name in names:
        if name not in CASES:
            print(f"unknown case {name}", file=sys.stderr)
            return 2
        path = os.path.join(a.d, name + ".xlsx")
        if not os.path.exists(path):
            make(path, CASES[name][0]())
        size = os.path.getsize(path) / 1e6
        xml = inflated_size(path) / 1e6
        cmd = ["prlimit", f"--as={a.m << 20}", "/usr/bin/time", "-f", "%e %U %S %M", "-o",
               os.path.join(a.d, "time.txt"), tool,
               "--decimal-separator", ".", "--short-date", "dd.MM.yyyy", path]
        try:
            r = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=a.t)
            wall, user, system, kb = open(os.path.join(a.d, "time.txt")).read().split()[-4:]
            wall, cpu, mb = float(wall), float(user) + float(system), int(kb) / 1024
            err = r.stderr.decode(errors="replace").strip().splitlines()
            outcome = "loaded" if r.returncode == 0 else "refused: " + (err[-1] if err else f"exit {r.returncode}")
        except subprocess.TimeoutExpired:
            wall, cpu, mb, outcome = a.t, float("nan"), float("nan"), f"stopped after {a.t:.0f} s"
        worst_t, worst_m = max(worst_t, wall), max(worst_m, mb if mb == mb else 1e9)
        flag = "" if size < 10 and wall < 10 and mb < 1024 else "  <-- over a target"
        print(f"  {name:22} {size:8.1f} {xml:8.0f} {wall:7.2f} {cpu:6.2f} {mb:8.0f}  {outcome[:110]}{flag}")
    print(f"worst: {worst_t:.2f} s, {worst_m:.0f} MB")
    return 0


if __name__ == "__main__":
    sys.exit(main())
