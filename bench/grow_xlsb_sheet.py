"""Grows the first sheet of an .xlsb to ROWS rows under its header row, its data rows repeated
in turn, the used range widened to match; every other part is copied as it is. SheetJS cannot
save a sheet of a million rows in reasonable time and memory: the large .xlsb of
xlsb_large_bench is a small one SheetJS saved, grown by this.

usage: grow_xlsb_sheet.py IN.xlsb ROWS OUT.xlsb
"""
import struct
import sys
import zipfile

ROW_HEADER, BEGIN_SHEET_DATA, END_SHEET_DATA, DIMENSION = 0, 145, 146, 148
SHEET = "xl/worksheets/sheet1.bin"


def records(part):
    """(type, whole record) of each record of a binary part."""
    at = 0
    while at < len(part):
        begin = at
        kind = part[at]
        at += 1
        if kind & 0x80:
            kind = (kind & 0x7F) | ((part[at] & 0x7F) << 7)
            at += 1
        size, shift = 0, 0
        while True:
            b = part[at]
            at += 1
            size |= (b & 0x7F) << shift
            shift += 7
            if not b & 0x80 or shift == 28:
                break
        at += size
        yield kind, part[begin:at]


def kind_of(record):
    return next(records(record))[0]


def grow(part, rows):
    head, data_rows, tail = [], [], []
    where = head
    for kind, record in records(part):
        if kind == END_SHEET_DATA:
            where = tail
        if where is data_rows and kind == ROW_HEADER:
            data_rows.append([record])
        elif where is data_rows:
            data_rows[-1].append(record)
        else:
            where.append(record)
        if kind == BEGIN_SHEET_DATA:
            where = data_rows
    header, repeated = data_rows[0], data_rows[1:]
    out = []
    for record in head:
        if kind_of(record) == DIMENSION and len(record) == 19:  # two bytes of type, one of size
            record = record[:7] + struct.pack("<I", rows) + record[11:]
        out.append(record)
    out.extend(header)
    for r in range(1, rows + 1):
        source = repeated[(r - 1) % len(repeated)]
        first = source[0]  # a row header: one byte of type, one of size
        out.append(first[:2] + struct.pack("<I", r) + first[6:])
        out.extend(source[1:])
    out.extend(tail)
    return b"".join(out)


def main():
    source, rows, target = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    with zipfile.ZipFile(source) as zin, zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as zout:
        for info in zin.infolist():
            content = zin.read(info.filename)
            if info.filename == SHEET:
                content = grow(content, rows)
            zout.writestr(info.filename, content)


if __name__ == "__main__":
    main()
