#!/usr/bin/env python3
# Opens an exported workbook with openpyxl and prints each cell of the active sheet as
# "row,column,type,value" (one a line), then each column's width in characters.
import sys

import openpyxl

wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.active
for row in ws.iter_rows():
    for cell in row:
        if cell.value is None:
            continue
        value = cell.value
        kind = type(value).__name__
        if kind == "datetime":
            value = value.isoformat(sep=" ")
        print(f"{cell.row},{cell.column},{kind},{value}")
for letter, dim in sorted(ws.column_dimensions.items()):
    print(f"width,{letter},{dim.width}")
