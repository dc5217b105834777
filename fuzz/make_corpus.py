#!/usr/bin/python3
"""Writes the seed corpora of the fuzz targets (python3 standard library only).

corpus/workbook_load: tiny .xlsx packages, most with stored parts so that the fuzzer sees the
XML; corpus/workbook_parts: parts separated by the byte 0x01 (sheet1, sharedStrings, styles,
workbook, sheet2, theme); corpus/sheet_scan: a byte choosing the part (0 a worksheet, 1 shared
strings) and the part; corpus/formula: formula texts, one per line. The other files of a
corpus (named by their SHA-1, or regression-*) are what fuzzing runs found and merged; this
script leaves them as they are.
"""
import os
import zipfile

here = os.path.dirname(os.path.abspath(__file__))
NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
RNS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"


def workbook_xml(sheets, extra=""):
    body = "".join(
        f'<sheet name="{name}" sheetId="{i + 1}" {attrs} r:id="rId{i + 1}"/>'
        for i, (name, attrs) in enumerate(sheets))
    return f'<workbook xmlns="{NS}" xmlns:r="{RNS}">{extra}<sheets>{body}</sheets></workbook>'


def sheet_xml(data, before="", after=""):
    return f'<worksheet xmlns="{NS}">{before}<sheetData>{data}</sheetData>{after}</worksheet>'


def sst_xml(items):
    return f'<sst xmlns="{NS}">' + "".join(f"<si>{i}</si>" for i in items) + "</sst>"


def styles_xml(body):
    return f'<styleSheet xmlns="{NS}">{body}</styleSheet>'


def package(path, sheets, workbook_extra="", shared=None, styles=None, deflate=False):
    """sheets: list of (name, attributes, sheet xml)."""
    rels = "".join(
        f'<Relationship Id="rId{i + 1}" Type="{RNS}/worksheet" Target="worksheets/sheet{i + 1}.xml"/>'
        for i in range(len(sheets)))
    if shared is not None:
        rels += f'<Relationship Id="rIdT" Type="{RNS}/sharedStrings" Target="sharedStrings.xml"/>'
    if styles is not None:
        rels += f'<Relationship Id="rIdS" Type="{RNS}/styles" Target="styles.xml"/>'
    method = zipfile.ZIP_DEFLATED if deflate else zipfile.ZIP_STORED

    class Zip(zipfile.ZipFile):
        def writestr(self, name, data):  # a fixed time, so that the files come out the same
            super().writestr(zipfile.ZipInfo(name, (2024, 1, 1, 0, 0, 0)), data, method)

    with Zip(path, "w", method) as z:
        z.writestr("[Content_Types].xml", '<Types xmlns="http://schemas.openxmlformats.org/'
                   'package/2006/content-types"/>')
        z.writestr("_rels/.rels", f'<Relationships xmlns="{PKG}"><Relationship Id="rId1" '
                   f'Type="{RNS}/officeDocument" Target="xl/workbook.xml"/></Relationships>')
        z.writestr("xl/workbook.xml", workbook_xml([(n, a) for n, a, _ in sheets], workbook_extra))
        z.writestr("xl/_rels/workbook.xml.rels", f'<Relationships xmlns="{PKG}">{rels}</Relationships>')
        for i, (_, _, xml) in enumerate(sheets):
            z.writestr(f"xl/worksheets/sheet{i + 1}.xml", xml)
        if shared is not None:
            z.writestr("xl/sharedStrings.xml", sst_xml(shared))
        if styles is not None:
            z.writestr("xl/styles.xml", styles_xml(styles))


STYLES = ('<numFmts count="2"><numFmt numFmtId="164" formatCode="dd/mm/yyyy"/>'
          '<numFmt numFmtId="165" formatCode="[Red]hh:mm:ss;\\d&quot;d&quot;"/></numFmts>'
          '<cellXfs count="5"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/>'
          '<xf numFmtId="165"><protection locked="0"/></xf><xf numFmtId="22"/></cellXfs>')

CORVANE = sheet_xml(
    '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="D1" t="s"><v>1</v></c>'
    '<c r="M1" t="s"><v>2</v></c><c r="P1" t="s"><v>3</v></c></row>'
    '<row r="2"><c r="A2" t="s"><v>4</v></c><c r="D2"><v>123456789012</v></c>'
    '<c r="M2" s="2"><v>45366</v></c><c r="P2" t="inlineStr"><is><t>ART-1</t></is></c></row>'
    '<row r="3" ht="20" customHeight="1"><c r="A3"><v>4711</v></c><c r="D3" t="str"><v>SN"q"/\\'
    '&#9;x</v></c><c r="M3" s="4"><v>45351.573263888886</v></c></row>'
    '<row r="5" hidden="1"><c r="A5" t="b"><v>1</v></c><c r="D5" t="e"><v>#DIV/0!</v></c>'
    '<c r="M5" s="3"><v>0.5</v></c><c r="P5"><v>1234567890123456</v></c></row>',
    before='<sheetViews><sheetView tabSelected="1" workbookViewId="0"/></sheetViews>'
           '<cols><col min="1" max="1" width="12.5" customWidth="1"/><col min="17" max="16384" width="9"/></cols>')
SHARED = ["<t>Nr document</t>", "<r><t>Serial</t></r><r><t xml:space=\"preserve\"> number</t></r>",
          "<t>Data_x000D_doc</t><rPh sb=\"0\" eb=\"1\"><t>x</t></rPh>", "<t>Cod articol</t>", "<t>FC-1</t>"]

FORMULAS = sheet_xml(
    '<row r="1"><c r="A1"><v>1</v></c><c r="B1"><v>2.5</v></c><c r="C1" t="str"><v>abc</v></c>'
    '<c r="D1"><f>SUM(A1:B1)*2</f><v>99</v></c><c r="E1"><f>IF(A1&gt;0,"yes",NA())</f></c></row>'
    '<row r="2"><c r="A2"><f t="shared" ref="A2:C3" si="0">A1+$B$1</f></c><c r="B2">'
    '<f t="shared" si="0"/></c><c r="C2"><f t="shared" si="0"/></c><c r="D2"><f t="array" '
    'ref="D2:D3">SUM(A1:B1*{1,2})</f></c><c r="E2" t="str"><f>CONCATENATE(C1,"-",TEXT(B1,"0.00"))'
    '</f><v>x</v></c></row>'
    '<row r="3"><c r="A3"><f t="shared" si="0"/></c><c r="B3"><f>VLOOKUP(1,A1:C3,3,FALSE)</f></c>'
    '<c r="C3"><f>C3+1</f></c><c r="D3"><f>\'Other sheet\'!A1&amp;Other!B2</f></c>'
    '<c r="E3"><f>DATE(2024,2,29)+TIME(1,2,3)</f></c></row>')
OTHER = sheet_xml('<row><c><v>7</v></c><c t="inlineStr"><is><r><t>in</t></r><r><t>line</t></r>'
                  '</is></c></row><row><c/><c><f>INDEX(Sheet1!A1:E3,2,2)+MATCH(2.5,Sheet1!1:1,0)</f></c>'
                  '</row>', before='<sheetViews><sheetView showFormulas="1"/></sheetViews>')


def write_load(d):
    package(os.path.join(d, "corvane.xlsx"), [("Corvane", "", CORVANE)], shared=SHARED, styles=STYLES)
    package(os.path.join(d, "corvane_deflated.xlsx"), [("Corvane", "", CORVANE)], shared=SHARED,
            styles=STYLES, deflate=True)
    package(os.path.join(d, "formulas.xlsx"),
            [("Sheet1", "", FORMULAS), ("Other sheet", "", OTHER), ("Other", 'state="hidden"', OTHER)],
            workbook_extra='<workbookPr date1904="1"/><bookViews><workbookView activeTab="1"/></bookViews>',
            styles=STYLES)
    package(os.path.join(d, "sheets.xlsx"),
            [("A", 'state="hidden"', sheet_xml("")), ("B", "", sheet_xml('<row r="3"/>')),
             ("C", "", sheet_xml('<row r="1"><c r="B1" t="d"><v>2024-01-01</v></c></row>',
                                 before='<sheetViews><sheetView tabSelected="1"/></sheetViews>'))],
            workbook_extra='<bookViews><workbookView activeTab="7"/></bookViews>')
    # A column of formulas, each summing the whole column (once: the rest reuse the column's totals).
    rows = ['<row><c><v>1</v></c><c><f t="shared" si="0">SUM(A:A)</f></c></row>']
    rows += ['<row><c><v>1</v></c><c><f t="shared" si="0"/></c></row>'] * 4999
    package(os.path.join(d, "formula_column.xlsx"), [("S", "", sheet_xml("".join(rows)))],
            deflate=True)


def write_parts(d):
    parts = [CORVANE, sst_xml(SHARED), styles_xml(STYLES),
             workbook_xml([("Sheet1", ""), ("Sheet2", "")]), FORMULAS]
    with open(os.path.join(d, "corvane_and_formulas"), "wb") as f:
        f.write("\x01".join(parts).encode())
    parts = [FORMULAS, sst_xml(SHARED), styles_xml(STYLES),
             workbook_xml([("Sheet1", ""), ("Other sheet", 'state="hidden"')],
                          '<workbookPr date1904="true"/><bookViews><workbookView activeTab="1"/></bookViews>'),
             OTHER]
    with open(os.path.join(d, "formulas_first"), "wb") as f:
        f.write("\x01".join(parts).encode())
    # Fills of every kind and colour, and the theme they name.
    fills = ('<fills><fill><patternFill patternType="none"/></fill>'
             '<fill><patternFill patternType="solid"><fgColor theme="4" tint="-0.25"/></patternFill></fill>'
             '<fill><patternFill patternType="darkTrellis"><fgColor indexed="18"/><bgColor auto="1"/>'
             '</patternFill></fill>'
             '<fill><gradientFill degree="90"><stop position="0"><color rgb="FFFF0000"/></stop>'
             '<stop position="1"><color theme="0" tint="0.5"/></stop></gradientFill></fill></fills>'
             '<cellXfs><xf fillId="0"/><xf numFmtId="14" fillId="1"/><xf fillId="2"/><xf fillId="3"/>'
             '</cellXfs><colors><indexedColors><rgbColor rgb="FF000000"/><rgbColor rgb="00FFFFFF"/>'
             '</indexedColors></colors>')
    theme = ('<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><a:themeElements>'
             '<a:clrScheme name="x"><a:dk1><a:sysClr val="windowText" lastClr="000000"/></a:dk1>'
             '<a:lt1><a:sysClr val="window" lastClr="FFFFFF"/></a:lt1><a:dk2><a:srgbClr val="44546A"/>'
             '</a:dk2><a:lt2><a:srgbClr val="E7E6E6"/></a:lt2><a:accent1><a:srgbClr val="4472C4"/>'
             '</a:accent1><a:accent2><a:srgbClr val="ED7D31"/></a:accent2></a:clrScheme>'
             '</a:themeElements></a:theme>')
    parts = [CORVANE, sst_xml(SHARED), styles_xml(fills),
             workbook_xml([("Sheet1", ""), ("Sheet2", "")]), FORMULAS, theme]
    with open(os.path.join(d, "fills_and_theme"), "wb") as f:
        f.write("\x01".join(parts).encode())
    with open(os.path.join(d, "sheet_only"), "wb") as f:
        f.write(sheet_xml('<row><c t="inlineStr"><is><t>&lt;&amp;&#x41;</t></is></c><c><v>1E-5</v>'
                          '</c></row>').encode())


def write_scan(d):
    for name, kind, xml in (("corvane", 0, CORVANE), ("formulas", 0, FORMULAS), ("other", 0, OTHER),
                            ("shared", 1, sst_xml(SHARED))):
        with open(os.path.join(d, name), "wb") as f:
            f.write(bytes([kind]) + xml.encode())
    # Rows of every cell shape the quick scan takes or leaves to the token loop, long enough
    # that the tiny buffer of fuzzing builds is refilled inside each shape.
    shapes = ['<c r="A{r}" t="s"><v>1</v></c>', '<c r="B{r}" s="3"><v>-12.5</v></c>',
              '<c r="C{r}" t="inlineStr"><is><t>plain</t></is></c>', '<c r="D{r}"/>',
              '<c r="E{r}" t="n"><v>1E+15</v></c>', '<c t="str"><v>a&amp;b</v></c>',
              '<c r="G{r}"><f>A{r}+1</f></c>', '<c r = "H{r}" ><v>7</v></c>',
              '<c r="I{r}" t="inlineStr"><is><r><t>ri</t></r><r><t>ch</t></r></is></c>',
              '<c r="J{r}" t="b"><v>true</v></c>', '<c r="K{r}" t="e"><v>#N/A</v></c>',
              '<x:c r="L{r}" xmlns:x="urn:x"><x:v>3</x:v></x:c>']
    rows = "".join(f'<row r="{r}" spans="1:12">' + "".join(s.format(r=r) for s in shapes) + "</row>"
                   for r in range(1, 12))
    rows += '<row r="3"><c r="Z3"><v>9</v></c></row><row><c r="B13"/></row>'
    with open(os.path.join(d, "shapes"), "wb") as f:
        f.write(b"\x00" + sheet_xml(rows).encode())
    items = ["<t>plain</t>", '<t xml:space="preserve"> sp </t>', "<t>a&lt;b</t>",
             "<r><t>ri</t></r><r><t>ch</t></r>", "<t/>", "<t>x</t><rPh><t>y</t></rPh>"] * 30
    with open(os.path.join(d, "shared_shapes"), "wb") as f:
        f.write(b"\x01" + sst_xml(items).encode())


def write_formulas(d):
    seeds = {
        "arith": "1+2*3^2-4/2&\"x\"\n-A1%\n(A1:B2)\n1=1<>TRUE\n",
        "aggregates": "SUM(A2:A4,M2)\nAVERAGE(A:A)\nCOUNTIF(A1:D4,\">4000\")\nSUMIF(A2:A4,\"<>0\",A2:A4)\n",
        "text": "MID(D2,2,3)&UPPER(\"ab\")\nSUBSTITUTE(\"aaa\",\"a\",\"bb\")\nTEXT(M2,\"dd.mm.yyyy hh:mm\")\n"
                "VALUE(\"1,234.5%\")\nFIND(\"b\",\"abc\")+SEARCH(\"?C\",\"abc\")\n",
        "lookup": "VLOOKUP(4711,Sheet1!A1:P4,4,FALSE)\nHLOOKUP(\"x\",Sheet2!A1:B1,1)\n"
                  "INDEX(A1:D4,2,4)\nMATCH(\"SN*\",D1:D4,0)\n",
        "dates": "DATE(1900,2,29)\nYEAR(M2)+MONTH(M2)+DAY(M2)\nTODAY()-NOW()\nTEXT(NOW(),\"hh:mm:ss AM/PM\")\n",
        "arrays": "SUM({1,2;3,4}*A2:A3)\nIFERROR(1/0,\"div\")\nIFNA(NA(),1)\nROUND(PI(),2)\n",
        "refs": "'Sheet2'!A1\nSheet2!A:A\n$A$1:B$2\nSUM(1:1048576)\nA1:XFD1048576\n",
    }
    for name, text in seeds.items():
        with open(os.path.join(d, name), "w") as f:
            f.write(text)


for name, writer in (("workbook_load", write_load), ("workbook_parts", write_parts),
                     ("sheet_scan", write_scan), ("formula", write_formulas)):
    # Files named regression-* are inputs the fuzzers found; they are kept as they are.
    d = os.path.join(here, "corpus", name)
    os.makedirs(d, exist_ok=True)
    writer(d)
