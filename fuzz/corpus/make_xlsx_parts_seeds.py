"""Writes seeds for fuzz_xlsx_parts: the parts of small workbooks, in the target's order, each
ended by a line "=====".

usage: make_xlsx_parts_seeds.py OUT_DIR WORKBOOK.xlsx...
"""
import os
import sys
import zipfile

PARTS = ["[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
         "xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/styles.xml",
         "xl/worksheets/sheet2.xml", "xl/calcChain.xml"]


def main():
    out = sys.argv[1]
    for path in sys.argv[2:]:
        with zipfile.ZipFile(path) as z:
            names = set(z.namelist())
            texts = [z.read(p) if p in names else b"" for p in PARTS]
        name = os.path.splitext(os.path.basename(path))[0] + ".parts"
        with open(os.path.join(out, name), "wb") as f:
            f.write(b"\n=====\n".join(texts))


main()
