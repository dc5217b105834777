#!/usr/bin/python3
"""Remakes tests/fixtures/workbook/format-crosscheck.tsv: number formats as gnumeric writes them.

Each case is a number format (a code, or the id of a built-in format) and a value; gnumeric's
ssconvert opens a workbook holding one case a row, in a column wide enough for every text, and
writes each cell's formatted text. The table keeps the format, the value and that text; the
cells' test (FormatCrossCheckTest.cpp) writes every row with the view's formatter and expects
gnumeric's text, or, on the rows where gnumeric writes a format otherwise than the common
spreadsheet programs do, the text given here with the reason.

Needs python3-xlsxwriter and gnumeric (ssconvert); run from anywhere:

    /usr/bin/python3 tests/serial/workbook/make_format_crosscheck.py [--payload BUILD/tools/vantrel-payload]

which runs, in a scratch folder,

    LC_ALL=C ssconvert --export-type=Gnumeric_stf:stf_assistant \
        -O 'format=preserve quoting-mode=never eol=unix locale=C' crosscheck.xlsx crosscheck.txt

and writes the table. With --payload it also prints the rows where

    vantrel-payload --shown --decimal-separator . --thousand-separator , \
        --short-date M/d/yy --long-time H:mm crosscheck.xlsx

shows a text other than the table expects.

The table has a line a case, tab-separated: the built-in format's id (empty for a code), the
code (empty for a built-in format), the value (a number as Python writes it, or a text after
an apostrophe), gnumeric's text, and on the rows that keep another text, that text ("###" for
"#" across the cell) and why; a first line starting with "#" names the columns. gnumeric
writes a minus sign as U+2212, the table as "-" as the other programs do.
"""
import argparse
import os
import subprocess
import sys
import tempfile

import xlsxwriter

HERE = os.path.dirname(os.path.abspath(__file__))
TABLE = os.path.join(HERE, "..", "..", "fixtures", "workbook", "format-crosscheck.tsv")

# 15 January 2024 (a Monday) in the 1900 date system, and 14:30:45.678 of that day.
DAY = 45306.0
MOMENT = DAY + (14 * 3600 + 30 * 60 + 45.678) / 86400

# (format, value); a str value is a text cell.
CASES = [
    # Sections: positive; negative; zero; text.
    ("0.00;(0.00);\"zero\";\"text: \"@", 12.345),
    ("0.00;(0.00);\"zero\";\"text: \"@", -12.345),
    ("0.00;(0.00);\"zero\";\"text: \"@", 0.0),
    ("0.00;(0.00);\"zero\";\"text: \"@", "abc"),
    ("0;-0", -7.0),
    ("0;", -7.0),
    ("0;;", 0.0),
    ("0.0;-0.0;0.0", -0.04),
    ("0.0", -0.04),
    ("#,##0_);(#,##0)", -1234.0),
    ("#,##0_);(#,##0)", 1234.0),
    # Placeholders 0 # ?.
    ("0", 0.0),
    ("0", 2.5),
    ("0", 3.5),
    ("0", -2.5),
    ("000", 7.0),
    ("#", 0.0),
    ("#.##", 0.5),
    ("#.##", 12.0),
    ("0.#", 3.0),
    ("0.0#", 1.5),
    ("0.0#", 1.234),
    ("??.??", 1.5),
    ("???", 5.0),
    ("0.0?", 1.5),
    ("000-000", 123456.0),
    ("00.00", 0.005),
    ("0.00", 1.005),
    ("0.00", 2.675),
    ("0.000", 1234.5678),
    ("#", 123.456),
    ("0 0", 12345.0),
    # Thousands and scaling.
    ("#,##0", 1234567.0),
    ("#,##0", 999.5),
    ("#,##0.00", 1234567.891),
    ("#,##0.00", -1234.5),
    ("#,###", 0.0),
    ("#,##0,", 1234567.0),
    ("#,##0,,", 1234567890.0),
    ("0.0,,\"M\"", 1234567.0),
    ("0,", 499.0),
    ("#,", 1500.0),
    ("0,000", 1234567.0),
    ("#,##0.00,\"K\"", 12345.0),
    # Decimals.
    ("0.00", 0.125),
    ("0.00", -0.125),
    ("0.0000000000", 1 / 3),
    ("0.00", 1e-10),
    ("0", 1e15),
    ("0.00", 123456789012.345),
    # Percent.
    ("0%", 0.256),
    ("0.00%", 0.0123),
    ("0%", -0.5),
    ("0.0%", 1.0),
    ("#,##0%", 123.45),
    ("0%%", 0.5),
    # Scientific.
    ("0.00E+00", 12345.0),
    ("0.00E+00", 0.00012),
    ("0.00E+00", 0.0),
    ("0.00E+00", -12345.0),
    ("0.00E-00", 12345.0),
    ("0.00E-00", 0.00012),
    ("0E+0", 12345.0),
    ("0.0E+0", 9.96),
    ("##0.0E+0", 12345.0),
    ("##0.0E+0", 0.00012),
    ("##0.00E+00", 1234567.0),
    ("00.00E+00", 12345.0),
    ("0.00e+00", 12345.0),
    ("0.00E+00", 1e100),
    ("0.00E+000", 1e-100),
    # Fractions.
    ("# ?/?", 1.5),
    ("# ?/?", 5.0),
    ("# ?/?", 0.0),
    ("# ?/?", -1.25),
    ("# ?/?", 0.3333),
    ("# ??/??", 3.14159),
    ("# ???/???", 3.14159),
    ("?/?", 1.5),
    ("?/?", 0.1),
    ("# ?/8", 2.375),
    ("# ?/8", 2.0),
    ("# ??/100", 0.35),
    ("# ??/100", 1.005),
    ("?/2", 0.74),
    ("0 ?/?", 0.25),
    ("0/0", 0.75),
    ("# #/#", 2.5),
    # Literal text and escapes.
    ("\"Total: \"0", 5.0),
    ("0\" kg\"", 12.0),
    ("\\$0.00", 3.0),
    ("0\\%", 5.0),
    ("\\\\0", 5.0),
    ("0\\x\\y", 5.0),
    ("$#,##0.00", 1234.5),
    ("0.00 \"m\u00b2\"", 2.5),
    ("(0)", 5.0),
    ("0-", 5.0),
    ("+0", 5.0),
    ("0_)", 5.0),
    ("_(0_)", 5.0),
    ("0*-", 5.0),
    ("**0", 5.0),
    ("\"a;b\"0", 5.0),
    ("\"\"0", 5.0),
    ("0 \"x\" 0", 12.0),
    # The text section, @.
    ("@", "abc"),
    ("@", 12.5),
    ("\"[\"@\"]\"", "abc"),
    ("@@", "ab"),
    ("0;0;0;@\" (text)\"", "abc"),
    ("0.00", "abc"),
    ("0;0;0", "abc"),
    # Colours.
    ("[Red]0.00", 5.0),
    ("0;[Red]-0", -5.0),
    ("[Blue]0;[Red]0", -5.0),
    ("[Color10]0", 5.0),
    ("[Green]General", 1.5),
    # Conditions.
    ("[>=100]\"big\";[<0]\"neg\";\"small\"", 150.0),
    ("[>=100]\"big\";[<0]\"neg\";\"small\"", -3.0),
    ("[>=100]\"big\";[<0]\"neg\";\"small\"", 5.0),
    ("[<0]\"neg \"0;0", -5.0),
    ("[<=-1]0;0", -5.0),
    ("[>=1000]#,##0,\"K\";0", 12345.0),
    ("[>=1000]#,##0,\"K\";0", 123.0),
    ("[Red][<=99]0;[Blue]\"many\"", 50.0),
    ("[Red][<=99]0;[Blue]\"many\"", 150.0),
    ("[=1]\"one\";0", 1.0),
    ("[=1]\"one\";0", 2.0),
    ("[<>1]0;\"one\"", 1.0),
    ("[>0]0;[<0]0", -5.0),
    # Currency and locale tags.
    ("[$\u20ac-418]#,##0.00", 1234.5),
    ("#,##0.00 [$\u20ac-418]", 1234.5),
    ("[$\u20ac-407] #,##0.00", -1234.5),
    ("#,##0.00 [$RON]", 1234.5),
    ("[$$-409]#,##0.00", 1234.5),
    ("[$-409]d-mmm-yy", DAY),
    ("[$-409]#,##0", 1234.0),
    ("[$USD] 0", 5.0),
    ("[$-F800]dddd, mmmm dd, yyyy", DAY),
    # Elapsed times.
    ("[h]:mm", 1.5),
    ("[h]:mm:ss", 1.25 + 1 / 86400),
    ("[mm]:ss", 0.0625),
    ("[ss]", 0.0625),
    ("[h]:mm", 0.0),
    ("[h]:mm:ss.00", 1.000123),
    ("[hh]:mm", 0.25),
    ("[h]", 3.99),
    ("[m]", 0.0104),
    # Dates.
    ("mm/dd/yyyy", DAY),
    ("m/d/yy", DAY),
    ("d-mmm-yy", DAY),
    ("dd.mm.yyyy", DAY),
    ("yyyy-mm-dd", DAY),
    ("yyyy-mm-dd", 1.0),
    ("yyyy-mm-dd", 60.0),
    ("yyyy-mm-dd", 61.0),
    ("yyyy-mm-dd", 2958465.0),
    ("dddd", DAY),
    ("ddd", DAY),
    ("dddd", 1.0),
    ("dddd dd mmmm yyyy", DAY + 5),
    ("mmmm", DAY + 31),
    ("mmm", DAY + 300),
    ("mmmmm", DAY),
    ("yy", DAY),
    ("yyyy", DAY),
    ("d", DAY),
    ("m", DAY),
    ("mmm d, yyyy", DAY),
    ("dd/mm/yyyy", 0.5),
    # Times.
    ("hh:mm:ss", MOMENT),
    ("h:mm", MOMENT),
    ("h:mm AM/PM", MOMENT),
    ("h:mm:ss AM/PM", DAY + 0.25),
    ("h:mm AM/PM", 0.0),
    ("h:mm AM/PM", 0.5),
    ("hh:mm am/pm", MOMENT),
    ("h:mm A/P", MOMENT),
    ("h AM/PM", 0.99),
    ("mm:ss", MOMENT),
    ("mm:ss.0", MOMENT),
    ("ss.00", MOMENT),
    ("hh:mm:ss.000", MOMENT),
    ("h:mm:ss", 0.99999999),
    ("h:mm", 0.999995),
    ("yyyy-mm-dd hh:mm:ss", DAY + 0.5),
    ("yyyy-mm-dd hh:mm", MOMENT),
    ("m/d/yyyy h:mm", MOMENT),
    ("m", MOMENT),
    ("h:m", MOMENT),
    ("mm", MOMENT),
    ("hh\"h\"mm", MOMENT),
    ("hh:mm:ss", -0.5),
    ("[h]:mm", -0.5),
    # General.
    ("General", 1.5),
    ("General", 0.0),
    ("General", -2.5),
    ("General", 1234567.0),
    ("General", 0.1 + 0.2),
    ("General", 1 / 3),
    ("General", 123456789012.0),
    ("General", 1e15),
    ("General", 1234567890123456.0),
    ("General", 1e20),
    ("General", 1.5e-7),
    ("General", 0.0001),
    ("General", 1e-10),
    ("General", -1e-10),
    ("General", 123456.789012345),
    ("General", 12345678901234.5),
    ("General", 2 ** 53),
    ("General", 9.99999999999999e+307),
    ("General", "text"),
    ("\"x\"General", 5.0),
    ("General\" kg\"", 2.5),
    ("General;(General)", -3.5),
    # Negative zero.
    ("0.00", -0.0),
    ("General", -0.0),
    ("0.0;(0.0)", -0.0),
    # Rounding that carries into another digit.
    ("0.0", 9.96),
    ("#,##0.0", 999.96),
    ("0%", 0.995),
    ("0.00E+00", 999900.0),
    ("mm:ss", 59.9999 / 86400),
    ("h:mm:ss.0", 3599.96 / 86400),
    ("dd/mm/yyyy hh:mm:ss", DAY + 0.9999999),
    # More placeholders and literals.
    ("0.", 5.0),
    (".00", 0.5),
    ("#.#", 0.0),
    ("0,0", 1234.0),
    ("?", 0.0),
    ("0.???", 1.5),
    ("00:00", 1234.0),
    ("\\Q0", 3.0),
    ("0.0\\%", 5.0),
    ("#,##0.00 \\\u20ac", 1234.5),
    ("0.00;-0.00;\"\u2014\"", 0.0),
    ("#,##0.00_ ;[Red]-#,##0.00\\ ", -1234.5),
    ("0.00_);[Red](0.00)", -1.5),
    ("[Blue][>0]0;[Red][<0]-0;0", -4.0),
    ("# ?/4", 0.1),
    ("@", 1234567890123456.0),
    # More dates and times.
    ("yyyy", 0.0),
    ("dd", 0.0),
    ("s", MOMENT),
    ("[s]", 1.5),
    ("d\\t\\h mmmm", DAY),
    ("[$-409]h:mm AM/PM", MOMENT),
    ("mmmmm-yy", DAY + 40),
    ("yyyy-mm-dd", 2958466.0),
    ("General", 0.1),
    ("General", -1e-5),
    ("General", 12345678901.5),
    # The text in a number's sections.
    ("\"n/a\"", 5.0),
    ("\"yes\";\"no\";\"zero\"", -1.0),
    ("\"yes\";\"no\";\"zero\"", 0.0),
    ("[Red]\"text only\"", 5.0),
]

# The built-in formats 0 to 49 (those without a code of their own show as "General"), each with
# a value that shows what it does.
BUILTIN_VALUES = {
    0: [1234.5], 1: [2.5], 2: [4996.9], 3: [1234.5], 4: [-1234.5], 5: [-1234.5], 6: [-1234.5],
    7: [1234.567], 8: [-1234.567], 9: [0.256], 10: [0.123], 11: [12345.0], 12: [0.75],
    13: [3.14159], 14: [DAY], 15: [DAY], 16: [DAY], 17: [DAY], 18: [MOMENT], 19: [MOMENT],
    20: [MOMENT], 21: [MOMENT], 22: [MOMENT], 37: [-1234.0, 1234.0], 38: [-1234.0],
    39: [1234.5], 40: [-1234.5], 41: [1234.0, -1234.0, 0.0], 42: [1234.0, -1234.0, 0.0],
    43: [1234.5, -1234.5, 0.0], 44: [1234.5, -1234.5, 0.0], 45: [MOMENT], 46: [1.25],
    47: [MOMENT], 48: [12345.0], 49: [12.5],
}
BUILTINS = [(i, v) for i in range(50) for v in BUILTIN_VALUES.get(i, [3.25])]
BUILTINS += [(41, "abc"), (44, "abc"), (49, "abc")]

# The cases where gnumeric writes a format otherwise than Excel and LibreOffice do: the text the
# view keeps ("###" for "#" across the cell) and why.
FRACTION_SPACES = ("gnumeric lines fractions up with spaces of its own; Excel writes the code's "
                   "spaces and a space for each ? left empty")
CLOSEST = ("the closest fraction with as many denominator digits as the code has, as in Excel; "
           "gnumeric stops at a coarser one")
HASH_ZERO = "a zero under # alone writes nothing in Excel and LibreOffice; gnumeric writes 0"
ROUNDING = ("rounded on 15 significant digits, a tie away from zero, as Excel and LibreOffice "
            "round; gnumeric rounds the binary value")
GENERAL_DIGITS = "General writes 15 significant digits at most in Excel; gnumeric writes every digit"
NO_CODE = ("gnumeric knows no code for this built-in format and writes the number in general "
           "form; Excel writes it as its code (in the United States' currency)")
DAY_ZERO = "Excel writes day 0 as 0 January 1900; gnumeric as 31 December 1899"
FILL = ("the character after * fills the cell as far as the font's widths take it, here "
        "gnumeric's; the view's text before the fill")
KEPT = {
    (5, -1234.5): ("($1,235)", NO_CODE),
    (6, -1234.5): ("($1,235)", NO_CODE),
    (7, 1234.567): ("$1,234.57 ", NO_CODE),
    (8, -1234.567): ("($1,234.57)", NO_CODE),
    (12, 0.75): (" 3/4", FRACTION_SPACES),
    (13, 3.14159): ("3 14/99", CLOSEST),
    (41, 1234.0): (" 1,234 ", NO_CODE),
    (41, -1234.0): (" (1,234)", NO_CODE),
    (41, 0.0): (" - ", NO_CODE),
    (42, 1234.0): (" $1,234 ", NO_CODE),
    (42, -1234.0): (" $(1,234)", NO_CODE),
    (42, 0.0): (" $- ", NO_CODE),
    (43, 1234.5): (" 1,234.50 ", NO_CODE),
    (43, -1234.5): (" (1,234.50)", NO_CODE),
    (43, 0.0): (" -   ", NO_CODE),
    (44, 1234.5): (" $1,234.50 ", NO_CODE),
    (44, -1234.5): (" $(1,234.50)", NO_CODE),
    (44, 0.0): (" $-   ", NO_CODE),
    (41, "abc"): (" abc ", NO_CODE),
    (44, "abc"): (" abc ", NO_CODE),
    (47, MOMENT): ("30:45.7", "gnumeric's built-in format 47 is mmss.0, without the colon of Excel's mm:ss.0"),
    ("#", 0.0): ("", HASH_ZERO),
    ("#,###", 0.0): ("", HASH_ZERO),
    ("00.00", 0.005): ("00.01", ROUNDING),
    ("0.00", 1.005): ("1.01", ROUNDING),
    ("0.00", 2.675): ("2.68", ROUNDING),
    ("0.00", 123456789012.345): ("123456789012.35", ROUNDING),
    ("00.00E+00", 12345.0): ("12.35E+03", "Excel fills every 0 before the point; gnumeric writes one digit there"),
    ("0.00e+00", 12345.0): ("1.23E+04", "Excel and LibreOffice read a lower-case e as E; gnumeric writes nothing"),
    ("# ?/?", 1.5): ("1 1/2", FRACTION_SPACES),
    ("# ?/?", 5.0): ("5    ", FRACTION_SPACES),
    ("# ?/?", 0.0): ("0    ", FRACTION_SPACES),
    ("# ?/?", -1.25): ("-1 1/4", FRACTION_SPACES),
    ("# ?/?", 0.3333): (" 1/3", FRACTION_SPACES),
    ("# ??/??", 3.14159): ("3 14/99", CLOSEST),
    ("# ???/???", 3.14159): ("3  16/113", FRACTION_SPACES),
    ("?/?", 1.5): ("3/2", FRACTION_SPACES),
    ("?/?", 0.1): ("1/9", CLOSEST),
    ("# ?/8", 2.375): ("2 3/8", FRACTION_SPACES),
    ("# ?/8", 2.0): ("2    ", FRACTION_SPACES),
    ("# ?/4", 0.1): ("0    ", FRACTION_SPACES),
    ("# ??/100", 0.35): (" 35/100", FRACTION_SPACES),
    ("# ??/100", 1.005): ("1  1/100", FRACTION_SPACES),
    ("?/2", 0.74): ("1/2", FRACTION_SPACES),
    ("0 ?/?", 0.25): ("0 1/4", FRACTION_SPACES),
    ("0/0", 0.75): ("3/4", FRACTION_SPACES),
    ("# #/#", 2.5): ("2 1/2", FRACTION_SPACES),
    ("0*-", 5.0): ("5", FILL),
    ("**0", 5.0): ("5", FILL),
    ("yyyy-mm-dd", 60.0): ("1900-02-29", "the 1900 date system's 29 February 1900, which Excel writes; gnumeric writes nothing"),
    ("dddd", 1.0): ("Sunday", "Excel counts weekdays on from the false 29 February 1900, so serial 1 is a Sunday; gnumeric follows the calendar"),
    ("dd/mm/yyyy", 0.5): ("00/01/1900", DAY_ZERO),
    ("yyyy", 0.0): ("1900", DAY_ZERO),
    ("dd", 0.0): ("00", DAY_ZERO),
    ("yyyy-mm-dd", 2958466.0): ("###", "a date past 31 December 9999 is # across the cell in Excel; gnumeric writes nothing"),
    ("?", 0.0): (" ", "a zero under ? alone is a space in Excel; gnumeric writes 0"),
    ("@", 1234567890123456.0): ("1.23456789012346E+15", GENERAL_DIGITS),
    ("hh:mm:ss", -0.5): ("###", "a negative date or time is # across the cell in Excel; gnumeric writes it"),
    ("[h]:mm", -0.5): ("###", "a negative date or time is # across the cell in Excel; gnumeric writes it"),
    ("General", 1 / 3): ("0.333333333333333", GENERAL_DIGITS),
    ("General", 1e15): ("1E+15", GENERAL_DIGITS),
    ("General", 1234567890123456.0): ("1.23456789012346E+15", GENERAL_DIGITS),
    ("General", 1e20): ("1E+20", GENERAL_DIGITS),
    ("General", 2 ** 53): ("9.00719925474099E+15", GENERAL_DIGITS),
}

PAYLOAD_REGION = ["--decimal-separator", ".", "--thousand-separator", ",",
                  "--short-date", "M/d/yy", "--long-time", "H:mm"]


def all_cases():
    out = []
    for fmt, value in BUILTINS + CASES:
        ours, why = KEPT.get((fmt, value), ("", ""))
        out.append((fmt, value, ours, why))
    return out


def write_workbook(path, cases):
    wb = xlsxwriter.Workbook(path, {"strings_to_numbers": False, "strings_to_formulas": False})
    ws = wb.add_worksheet("Formats")
    ws.set_column(0, 0, 120)
    formats = {}
    for row, (fmt, value, _, _) in enumerate(cases):
        if fmt not in formats:
            # Format 0 needs a style of its own: xlsxwriter takes 0 for "no number format".
            formats[fmt] = wb.add_format({"num_format": fmt}) if fmt != 0 else None
        if isinstance(value, str):
            ws.write_string(row, 0, value, formats[fmt])
        else:
            ws.write_number(row, 0, value, formats[fmt])
    wb.close()


def value_text(value):
    return "'" + value if isinstance(value, str) else repr(float(value))


def shown_as(shown, expected, fmt):
    """Whether --shown printed the expected text: "###" stands for "#" across the cell, and a
    fill (*x) repeats its character at one place across the rest of the column."""
    if expected == "###":
        return shown != "" and shown == "#" * len(shown)
    extra = len(shown) - len(expected)
    fill = fmt in (41, 42, 43, 44) or (isinstance(fmt, str) and "*" in fmt)
    if extra == 0 or not expected or not fill:
        return shown == expected
    return extra > 0 and any(
        shown[:i] == expected[:i] and shown[i + extra:] == expected[i:]
        and len(set(shown[i:i + extra])) == 1 for i in range(len(expected) + 1))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--payload", help="vantrel-payload to compare with")
    args = parser.parse_args()
    cases = all_cases()
    with tempfile.TemporaryDirectory() as scratch:
        book = os.path.join(scratch, "crosscheck.xlsx")
        text = os.path.join(scratch, "crosscheck.txt")
        write_workbook(book, cases)
        env = dict(os.environ, LC_ALL="C", LANG="C")
        subprocess.run(["ssconvert", "--export-type=Gnumeric_stf:stf_assistant",
                        "-O", "format=preserve quoting-mode=never eol=unix locale=C",
                        book, text], check=True, env=env, stderr=subprocess.DEVNULL)
        with open(text, encoding="utf-8") as f:
            # gnumeric writes a minus sign as U+2212; the other programs, and the table, "-".
            shown = f.read().replace("\u2212", "-").split("\n")
        shown += [""] * (len(cases) - len(shown))
        payload = []
        if args.payload:
            out = subprocess.run([args.payload, "--shown"] + PAYLOAD_REGION + [book],
                                 check=True, env=env, capture_output=True).stdout
            payload = out.decode("utf-8").split("\n")
            payload += [""] * (len(cases) - len(payload))
    lines = ["# id\tcode\tvalue\tgnumeric\tkept\twhy"]
    for row, (fmt, value, ours, why) in enumerate(cases):
        gnumeric = shown[row]
        for field in (fmt if isinstance(fmt, str) else "", gnumeric, ours, why):
            if "\t" in field or "\n" in field:
                sys.exit(f"row {row + 1}: a tab or a line break in {field!r}")
        fields = [str(fmt) if isinstance(fmt, int) else "", fmt if isinstance(fmt, str) else "",
                  value_text(value), gnumeric]
        if why:
            fields += [ours, why]
        lines.append("\t".join(fields))
        if args.payload:
            expected = ours if why else gnumeric
            if not shown_as(payload[row], expected, fmt):
                print(f"{row + 1}\t{fmt!r}\t{value_text(value)}\tgnumeric {gnumeric!r}\t"
                      f"ours {payload[row]!r}" + (f"\t(kept {ours!r})" if why else ""))
    with open(TABLE, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    print(f"{len(cases)} cases written to {os.path.relpath(TABLE)}", file=sys.stderr)


if __name__ == "__main__":
    main()
