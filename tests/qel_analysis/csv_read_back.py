#!/usr/bin/env python3
"""Reads a run table's CSV text back with Python's own csv module and checks every cell against
what the table held, apart from the C++ writer.

Usage: csv_read_back.py TABLE.csv EXPECTED.txt

EXPECTED.txt, written by the C++ test from the table itself: a first line "rows N", a line
"column NAME_HEX" per column, then one line per cell, row by row, column by column:
  "u DECIMAL"  an unsigned integer
  "f HEX"      a float's 64 bits, to be read back by float() bit for bit
  "nan"        a NaN, to be read back as NaN
  "empty"      an empty cell (an absent number or an empty text)
  "t HEX"      a text's UTF-8 bytes
Prints each mismatch and exits 1 when there is one.
"""
import csv
import io
import math
import struct
import sys


def bits(x):
    return struct.pack(">d", x).hex()


def main(csv_path, expected_path):
    problems = []
    with open(csv_path, "rb") as f:
        raw = f.read()
    # Every line ends in CR LF: no bare LF or CR anywhere outside a CR LF pair, and a last one.
    if not raw.endswith(b"\r\n"):
        problems.append("the text does not end in CR LF")
    if raw.count(b"\n") != raw.count(b"\r\n") or raw.count(b"\r") != raw.count(b"\r\n"):
        problems.append("a line ends otherwise than in CR LF")

    with open(expected_path, encoding="utf-8") as f:
        expected = f.read().split("\n")
    rows = int(expected[0].split()[1])
    names = []
    at = 1
    while expected[at].startswith("column "):
        names.append(expected[at][len("column "):])
        at += 1
    cells = expected[at:]

    records = list(csv.reader(io.StringIO(raw.decode("utf-8"), newline="")))
    if records[0] != names:
        problems.append(f"header {records[0]!r} is not {names!r}")
    body = records[1:]
    if len(body) != rows:
        problems.append(f"{len(body)} rows read, {rows} written")

    floats = {name: [] for name in names}
    for r, record in enumerate(body):
        if len(record) != len(names):
            problems.append(f"row {r}: {len(record)} cells, {len(names)} columns")
            continue
        for c, cell in enumerate(record):
            want = cells[r * len(names) + c]
            where = f"row {r}, {names[c]}: {cell!r} against {want!r}"
            kind, _, value = want.partition(" ")
            if kind == "u":
                if not cell.isdigit() or int(cell) != int(value):
                    problems.append(where)
            elif kind == "f":
                if bits(float(cell)) != value:
                    problems.append(where)
                floats[names[c]].append((r, cell))
            elif kind == "nan":
                if not math.isnan(float(cell)):
                    problems.append(where)
                floats[names[c]].append((r, cell))
            elif kind == "empty":
                if cell != "":
                    problems.append(where)
            elif kind == "t":
                if cell.encode("utf-8") != bytes.fromhex(value):
                    problems.append(where)
            else:
                problems.append(f"unknown expectation {want!r}")

    # A number column as NumPy reads it: the same bits, NaN where the text says NaN.
    try:
        import numpy
    except ImportError:
        numpy = None
    if numpy is not None:
        for name, column in floats.items():
            if not column:
                continue
            array = numpy.asarray([cell for _, cell in column], dtype=numpy.float64)
            for (r, cell), x in zip(column, array):
                if math.isnan(float(cell)) != bool(numpy.isnan(x)) or (
                    not math.isnan(float(cell)) and bits(float(x)) != bits(float(cell))
                ):
                    problems.append(f"row {r}, {name}: NumPy reads {cell!r} as {x!r}")

    for p in problems[:50]:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
