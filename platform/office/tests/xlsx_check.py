#!/usr/bin/env python3
"""Independent reader for the document tests.

xlsx_check.py cells FILE       -> one line per non-empty cell: sheet<TAB>A1<TAB>value
xlsx_check.py docx FILE        -> the text of word/document.xml's paragraphs, one per line
xlsx_check.py make FILE        -> writes a template workbook with shared strings, a formula and styles
"""
import sys
import zipfile
import xml.etree.ElementTree as ET


def cells(path):
    import openpyxl
    book = openpyxl.load_workbook(path)
    for ws in book.worksheets:
        for row in ws.iter_rows():
            for c in row:
                if c.value is not None:
                    v = c.value
                    if isinstance(v, float) and v.is_integer():
                        v = int(v)
                    print(f"{ws.title}\t{c.coordinate}\t{v}")


def docx(path):
    ns = {"w": "http://schemas.openxmlformats.org/wordprocessingml/2006/main"}
    with zipfile.ZipFile(path) as z:
        root = ET.fromstring(z.read("word/document.xml"))
    for p in root.iter("{%s}p" % ns["w"]):
        print("".join(t.text or "" for t in p.iter("{%s}t" % ns["w"])))


def make(path):
    import openpyxl
    from openpyxl.styles import Font
    book = openpyxl.Workbook()
    ws = book.active
    ws.title = "Report"
    ws["A1"] = "Title {name}"
    ws["A1"].font = Font(bold=True)
    ws["B2"] = 7
    ws["C3"] = "=B2*2"
    ws["A4"] = "kept"
    book.create_sheet("Data")["B1"] = "data"
    book.save(path)


if __name__ == "__main__":
    {"cells": cells, "docx": docx, "make": make}[sys.argv[1]](sys.argv[2])
