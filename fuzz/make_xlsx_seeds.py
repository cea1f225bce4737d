#!/usr/bin/python3
"""Writes the small seed workbooks of the XLSX fuzzer into corpus/xlsx.

Stored (uncompressed) entries let the fuzzer reach the XML readers by mutating bytes;
deflated ones exercise inflating. Run from this folder: /usr/bin/python3 make_xlsx_seeds.py
"""
import os
import zipfile

WORKBOOK = ('<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/'
            'spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/'
            'relationships"><workbookPr date1904="{d1904}"/><sheets><sheet name="S" sheetId="1" '
            'r:id="rId1"/></sheets></workbook>')
RELS = ('<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/'
        'relationships"><Relationship Id="rId1" Type="worksheet" Target="{target}"/></Relationships>')
SHARED = ('<?xml version="1.0"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
          '<si><t>Name</t></si><si><r><t>Da</t></r><r><t xml:space="preserve">te </t></r></si>'
          '<si><t>Asha &amp; Co</t></si></sst>')
STYLES = ('<?xml version="1.0"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/'
          'main"><numFmts count="1"><numFmt numFmtId="164" formatCode="&quot;Day &quot;dd/mm/yyyy"/>'
          '</numFmts><cellXfs count="3"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/>'
          '</cellXfs></styleSheet>')
SHEET = ('<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/'
         'main"><sheetData><row r="1"><c r="C1" t="s"><v>0</v></c><c r="D1" t="s"><v>1</v></c>'
         '<c r="E1" t="inlineStr"><is><t>Ok</t></is></c></row><row r="3"><c r="C3" t="s"><v>2</v></c>'
         '<c r="D3" s="1"><v>45292</v></c><c r="E3" t="b"><v>1</v></c><c t="e"><v>#DIV/0!</v></c>'
         '<c s="2"><v>45292.5</v></c></row></sheetData></worksheet>')


def write(name, compression, d1904="0", target="worksheets/sheet1.xml", sheet_name="xl/worksheets/sheet1.xml"):
    with zipfile.ZipFile(os.path.join("corpus/xlsx", name), "w", compression) as z:
        z.writestr("xl/workbook.xml", WORKBOOK.format(d1904=d1904))
        z.writestr("xl/_rels/workbook.xml.rels", RELS.format(target=target))
        z.writestr("xl/sharedStrings.xml", SHARED)
        z.writestr("xl/styles.xml", STYLES)
        z.writestr(sheet_name, SHEET)


os.makedirs("corpus/xlsx", exist_ok=True)
write("stored.xlsx", zipfile.ZIP_STORED)
write("deflated.xlsx", zipfile.ZIP_DEFLATED)
write("date1904.xlsx", zipfile.ZIP_STORED, d1904="true")
write("absolute-target.xlsx", zipfile.ZIP_STORED, target="/xl/data/../sheets/a.xml", sheet_name="xl/sheets/a.xml")
