#!/usr/bin/env python3
"""The grid benchmark's register rows written with python3-xlsxwriter in constant-memory mode,
the same rows and types the grid's .xlsx export writes: texts as strings, dates as dates with a
date format, numbers as numbers, null cells left out, a bold header row, set column widths.

    xlsxwriter_export.py ROWS OUT.xlsx

Prints three lines, each with wall-clock and CPU seconds: making the rows alone (no workbook),
making and writing them, and the difference (the writing), so that the comparison is of the
writing only.
"""
import datetime
import hashlib
import sys
import time

import xlsxwriter

COLUMNS = ["serial_no", "articol", "data_doc_i", "tip_doc_i", "nr_doc_i", "scv_i", "obs",
           "data_doc_e", "tip_doc_e", "nr_doc_e", "scv_e", "nr_luni_garantie",
           "data_incep_gar_furn", "data_incep_gar_client", "data_expirare", "lot"]
D2024 = datetime.date(2024, 1, 1)
D2025 = datetime.date(2025, 1, 1)
D2026 = datetime.date(2026, 1, 1)
DAY = datetime.timedelta(days=1)


def row(i):
    """Row i of the benchmark's INSERT ... SELECT, as the server returns it."""
    return ("SN%08d" % i, "ART-%d" % (i % 500), D2024 + (i % 700) * DAY, "NIR", "NIR%d" % (i // 10),
            "Furnizor %d" % (i % 37), "retur" if i % 3 == 0 else None, D2025 + (i % 400) * DAY,
            "FACT", "F%d" % (i // 7), hashlib.md5(str(i).encode()).hexdigest(), 12 + 12 * (i % 3),
            None, D2025 + (i % 400) * DAY,
            D2026 + (i % 700) * DAY, "L%d" % (i // 1000))


def make_only(rows):
    for i in range(1, rows + 1):
        for value in row(i):
            if value is None:
                continue


def make_and_write(rows, path):
    wb = xlsxwriter.Workbook(path, {"constant_memory": True})
    ws = wb.add_worksheet()
    bold = wb.add_format({"bold": True})
    date = wb.add_format({"num_format": "dd.mm.yyyy"})
    for c, name in enumerate(COLUMNS):
        ws.set_column_pixels(c, c, 100)
        ws.write_string(0, c, name, bold)
    ws.freeze_panes(1, 0)
    for i in range(1, rows + 1):
        for c, value in enumerate(row(i)):
            if value is None:
                continue
            if isinstance(value, str):
                ws.write_string(i, c, value)
            elif isinstance(value, datetime.date):
                ws.write_datetime(i, c, value, date)
            else:
                ws.write_number(i, c, value)
    wb.close()


def main():
    rows = int(sys.argv[1])
    path = sys.argv[2]
    wall, cpu = time.perf_counter(), time.process_time()
    make_only(rows)
    made = (time.perf_counter() - wall, time.process_time() - cpu)
    wall, cpu = time.perf_counter(), time.process_time()
    make_and_write(rows, path)
    total = (time.perf_counter() - wall, time.process_time() - cpu)
    print("make %.3f %.3f" % made)
    print("total %.3f %.3f" % total)
    print("write %.3f %.3f" % (total[0] - made[0], total[1] - made[1]))


if __name__ == "__main__":
    main()
