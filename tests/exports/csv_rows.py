"""Reads a CSV file with Python's csv module and prints its rows as a JSON array of arrays of strings.

usage: csv_rows.py FILE.csv   (the file must be UTF-8; a byte order mark is reported, not kept)
"""
import csv
import json
import sys

with open(sys.argv[1], "rb") as raw:
    bom = raw.read(3) == b"\xef\xbb\xbf"
# newline="" hands line breaks inside quoted fields to the reader as they are.
with open(sys.argv[1], newline="", encoding="utf-8-sig" if bom else "utf-8") as table:
    rows = list(csv.reader(table, strict=True))
json.dump({"bom": bom, "rows": rows}, sys.stdout, ensure_ascii=False)
