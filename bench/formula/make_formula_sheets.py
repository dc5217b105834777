#!/usr/bin/env python3
"""Writes the workbooks of the formula benchmark (python3-xlsxwriter): one workbook a kind of
formula, each with ROWS data rows under a title row and one formula per data row, and beside
each a .json of the same cells for the HyperFormula peer ({"Data": [[cell, ...], ...]}, a
formula as its text with "=").

Kinds:
  running        C: =SUM($A$2:A2)                         running total of numbers in A
  vlookup        C: =VLOOKUP(A2,$F$2:$G$N,2,0)             text keys, 5 % of them missing
  vlookup_sorted C: =VLOOKUP(A2,$F$2:$G$N,2,1)             sorted numbers in F
  index_match    C: =INDEX($G$2:$G$N,MATCH(A2,$F$2:$F$N,0))
  match_sorted   C: =MATCH(A2,$F$2:$F$N,1)
  xlookup        C: =XLOOKUP(A2,$F$2:$F$N,$G$2:$G$N,"none")
  xlookup_nearest C: =XLOOKUP(A2,$F$2:$F$N,$G$2:$G$N,"none",-1)   unsorted numbers, next smaller
  countif        C: =COUNTIF($A$2:$A$N,A2)>1              duplicate check of serial numbers
  countif_seen   C: =COUNTIF($A$2:A2,A2)                  how often seen so far
  sumif_column   C: =SUMIF(F:F,A2,G:G)                    1 000 categories, whole columns
  sumifs         C: =SUMIFS($G$2:$G$N,$F$2:$F$N,A2,$H$2:$H$N,">50")
  averageif      C: =AVERAGEIF($F$2:$F$N,A2,$G$2:$G$N)
  countifs       C: =COUNTIFS($F$2:$F$N,A2,$H$2:$H$N,">50")

usage: make_formula_sheets.py ROWS OUTDIR [KIND...]
       make_formula_sheets.py --kinds      (prints the kinds)
The same ROWS gives the same workbooks.
"""
import json
import os
import random
import sys

try:
    import xlsxwriter
except ImportError:  # only --kinds works without it
    xlsxwriter = None

KINDS = ["running", "vlookup", "vlookup_sorted", "index_match", "match_sorted", "xlookup",
         "xlookup_nearest", "countif", "countif_seen", "sumif_column", "sumifs", "averageif", "countifs"]


def columns(kind, n, rnd):
    """The data columns (letter -> list of n values) and the formula of row r (2-based)."""
    last = n + 1
    cols = {}
    if kind == "running":
        cols["A"] = [rnd.randint(1, 1000) for _ in range(n)]
        return cols, lambda r: f"SUM($A$2:A{r})"
    if kind in ("vlookup", "index_match", "xlookup"):
        keys = [f"K{i:07d}" for i in range(n)]
        rnd.shuffle(keys)
        cols["F"] = keys
        cols["G"] = [rnd.randint(1, 100000) / 100 for _ in range(n)]
        cols["A"] = [f"K{rnd.randint(0, n * 21 // 20):07d}" for _ in range(n)]
        formula = {
            "vlookup": lambda r: f"VLOOKUP(A{r},$F$2:$G${last},2,0)",
            "index_match": lambda r: f"INDEX($G$2:$G${last},MATCH(A{r},$F$2:$F${last},0))",
            "xlookup": lambda r: f"XLOOKUP(A{r},$F$2:$F${last},$G$2:$G${last},\"none\")",
        }[kind]
        return cols, formula
    if kind == "xlookup_nearest":
        cols["F"] = [rnd.randint(0, n * 10) for _ in range(n)]
        cols["G"] = [rnd.randint(1, 100000) for _ in range(n)]
        cols["A"] = [rnd.randint(-5, n * 10) + 0.5 for _ in range(n)]
        return cols, lambda r: f"XLOOKUP(A{r},$F$2:$F${last},$G$2:$G${last},\"none\",-1)"
    if kind in ("vlookup_sorted", "match_sorted"):
        cols["F"] = [i * 10 for i in range(n)]
        cols["G"] = [rnd.randint(1, 100000) for _ in range(n)]
        cols["A"] = [rnd.randint(-5, n * 10) + 0.5 for _ in range(n)]
        if kind == "vlookup_sorted":
            return cols, lambda r: f"VLOOKUP(A{r},$F$2:$G${last},2,1)"
        return cols, lambda r: f"MATCH(A{r},$F$2:$F${last},1)"
    if kind in ("countif", "countif_seen"):
        cols["A"] = [f"SN{rnd.randint(0, n * 4 // 5):06d}" for _ in range(n)]
        if kind == "countif":
            return cols, lambda r: f"COUNTIF($A$2:$A${last},A{r})>1"
        return cols, lambda r: f"COUNTIF($A$2:A{r},A{r})"
    # the conditional aggregates: categories in F, amounts in G, numbers in H
    cols["F"] = [f"CAT{rnd.randint(0, 999):03d}" for _ in range(n)]
    cols["G"] = [rnd.randint(1, 100000) / 100 for _ in range(n)]
    cols["H"] = [rnd.randint(0, 100) for _ in range(n)]
    cols["A"] = [f"CAT{rnd.randint(0, 1009):03d}" for _ in range(n)]
    return cols, {
        "sumif_column": lambda r: f"SUMIF(F:F,A{r},G:G)",
        "sumifs": lambda r: f"SUMIFS($G$2:$G${last},$F$2:$F${last},A{r},$H$2:$H${last},\">50\")",
        "averageif": lambda r: f"AVERAGEIF($F$2:$F${last},A{r},$G$2:$G${last})",
        "countifs": lambda r: f"COUNTIFS($F$2:$F${last},A{r},$H$2:$H${last},\">50\")",
    }[kind]


def write(kind, n, outdir):
    rnd = random.Random(n * 31 + KINDS.index(kind))
    cols, formula = columns(kind, n, rnd)
    letters = sorted(cols)
    width = max(ord(c) - ord("A") for c in letters + ["C"]) + 1
    grid = [[None] * width for _ in range(n + 1)]
    for c in letters + ["C"]:
        grid[0][ord(c) - ord("A")] = c.lower() + "_title"
    for c in letters:
        for i, v in enumerate(cols[c]):
            grid[i + 1][ord(c) - ord("A")] = v
    for i in range(n):
        grid[i + 1][2] = "=" + formula(i + 2)

    book = xlsxwriter.Workbook(os.path.join(outdir, kind + ".xlsx"),
                               {"constant_memory": True, "use_future_functions": True})
    sheet = book.add_worksheet("Data")
    for r, row in enumerate(grid):
        for c, v in enumerate(row):
            if v is None:
                continue
            if isinstance(v, str) and v.startswith("="):
                sheet.write_formula(r, c, v)
            elif isinstance(v, str):
                sheet.write_string(r, c, v)
            else:
                sheet.write_number(r, c, v)
    book.close()
    with open(os.path.join(outdir, kind + ".json"), "w") as f:
        json.dump({"Data": grid}, f)


def main(argv):
    if argv[1:] == ["--kinds"]:
        print(" ".join(KINDS))
        return 0
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    n = int(argv[1])
    outdir = argv[2]
    os.makedirs(outdir, exist_ok=True)
    for kind in argv[3:] or KINDS:
        write(kind, n, outdir)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
