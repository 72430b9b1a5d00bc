"""Reads a results file with Python's csv module into a list of rows, as csv_bench reads it
into a table; prints the seconds taken and the row count."""
import csv
import sys
import time

start = time.perf_counter()
with open(sys.argv[1], newline="", encoding="latin-1") as f:
    rows = list(csv.reader(f))
print(f"{time.perf_counter() - start:.6f} {len(rows)}")
