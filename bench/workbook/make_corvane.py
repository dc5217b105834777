#!/usr/bin/env python3
"""Writes a Corvane-layout workbook for the reader benchmark (python3-xlsxwriter).

Row 1 holds the column titles; rows 2..ROWS+1 hold data in columns A..P, every cell filled:
  A  document number: text such as "CV-2025/004711", or a plain integer for one row in four
  D  serial number: text such as "SN7Q2M4K9D1X", or a 12-digit number (one in a hundred of the
     numbers has 16 digits, which the payload writes in scientific notation)
  M  document date, a number with the date format dd.mm.yyyy
  P  article code such as "ART-004217"
  the other columns: document kind, partner, article name (with diacritics, quotes and
  solidi, so that the payload's escapes are exercised), quantity, prices, currency,
  warehouse, unit, lot and a remark.

usage: make_corvane.py ROWS OUT.xlsx [--inline] [--text-serials]
  --inline        write every text as an inline string (no sharedStrings part)
  --text-serials  write the 16-digit serial numbers as texts, as a workbook the import accepts
                  must hold them (the same rows otherwise)
The same ROWS gives the same workbook.
"""
import random
import sys

import xlsxwriter

TITLES = ["Nr. document", "Tip", "Partener", "Serie", "Articol", "Cantitate", "Pret",
          "Valoare", "TVA", "Moneda", "Depozit", "UM", "Data", "Lot", "Mentiuni",
          "Cod articol"]
KINDS = ["Factura", "Aviz", "Retur", "Transfer"]
PARTNERS = ["Corvane Distributie SRL", "Bistrița Electro SA", "Olt Tehnic SRL",
            "Delta Parts GmbH", "Măgura Retail SRL", "Nord Vest Logistic"]
ITEMS = ["Router 4 porturi", "Switch 24p", "Cameră IP 4MP", "Monitor 27\"", "Laptop 15.6\"",
         "Tabletă 10\"", "UPS 1500VA", "SSD 1TB", "Telefon mobil", "Imprimantă A4/A3",
         "Scanner", "Proiector"]
CURRENCIES = ["RON", "EUR", "USD"]
DEPOTS = ["Cluj", "Iași", "Timișoara", "București/Sud"]
REMARKS = ["garanție 24 luni", "fără observații", "livrare parțială", "cu certificat",
           "retur \"defect\"", "verificat\\OK"]
ALNUM = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789"


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    rows = int(argv[1])
    out = argv[2]
    inline = "--inline" in argv[3:]
    text_serials = "--text-serials" in argv[3:]
    rnd = random.Random(rows * 7919 + (1 if inline else 0))

    book = xlsxwriter.Workbook(out, {"constant_memory": inline})
    sheet = book.add_worksheet("Serii")
    date_format = book.add_format({"num_format": "dd.mm.yyyy"})
    money = book.add_format({"num_format": "#,##0.00"})
    for col, title in enumerate(TITLES):
        sheet.write_string(0, col, title)

    ws, wn = sheet.write_string, sheet.write_number
    doc_no = 4700
    doc_rows = 0
    day = 45200  # 30 September 2023
    for r in range(1, rows + 1):
        if doc_rows == 0:  # a new document of 1..8 rows
            doc_no += 1
            doc_rows = rnd.randint(1, 8)
            kind = rnd.choice(KINDS)
            partner = rnd.choice(PARTNERS)
            day += rnd.randint(0, 1)
            numeric_doc = rnd.random() < 0.25
        doc_rows -= 1
        if numeric_doc:
            wn(r, 0, doc_no)
        else:
            ws(r, 0, "CV-2025/%06d" % doc_no)
        ws(r, 1, kind)
        ws(r, 2, partner)
        if rnd.random() < 0.5:
            ws(r, 3, "SN" + "".join(rnd.choice(ALNUM) for _ in range(10)))
        elif rnd.random() < 0.01:
            serial = rnd.randrange(10**15, 10**16)
            if text_serials:
                ws(r, 3, str(serial))
            else:
                wn(r, 3, serial)
        else:
            wn(r, 3, rnd.randrange(10**11, 10**12))
        item = rnd.randrange(len(ITEMS))
        ws(r, 4, ITEMS[item])
        qty = rnd.randint(1, 20)
        wn(r, 5, qty)
        price = rnd.randrange(1000, 500000) / 100
        wn(r, 6, price, money)
        wn(r, 7, round(qty * price, 2), money)
        wn(r, 8, round(qty * price * 0.19, 2), money)
        ws(r, 9, rnd.choice(CURRENCIES))
        ws(r, 10, rnd.choice(DEPOTS))
        ws(r, 11, "buc")
        wn(r, 12, day, date_format)
        ws(r, 13, "L%05d" % rnd.randrange(100000))
        ws(r, 14, rnd.choice(REMARKS))
        ws(r, 15, "ART-%06d" % (item * 1000 + rnd.randrange(400)))
    book.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
