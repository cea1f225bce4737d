#!/usr/bin/python3
"""The reference side of transfer_bench: Python's csv module, pandas and openpyxl reading the same
files, and the making of the benchmark workbook. Run with Debian's /usr/bin/python3.

  transfer_bench.py csv FILE           best of 3 CPU seconds for csv.reader over the whole file
  transfer_bench.py pandas FILE        the same for pandas.read_csv
  transfer_bench.py openpyxl FILE      the same for openpyxl read-only, all cell values
  transfer_bench.py make-xlsx CSV OUT  writes the CSV's rows as a workbook with openpyxl

Prints one number (CPU seconds of this process: the machine may be shared, so wall time would
measure the neighbours), or "missing MODULE" when the package is not installed.
"""
import sys
import time


def best_of(n, fn):
    best = None
    for _ in range(n):
        start = time.process_time()
        fn()
        elapsed = time.process_time() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def read_csv_module(path):
    import csv
    with open(path, encoding="utf-8-sig", newline="") as f:
        return sum(1 for _ in csv.reader(f))


def main():
    what, path = sys.argv[1], sys.argv[2]
    try:
        if what == "csv":
            print(best_of(3, lambda: read_csv_module(path)))
        elif what == "pandas":
            import pandas
            print(best_of(3, lambda: pandas.read_csv(path, encoding="utf-8-sig", dtype=str)))
        elif what == "openpyxl":
            import openpyxl

            def read():
                wb = openpyxl.load_workbook(path, read_only=True)
                rows = [row for row in wb.worksheets[0].iter_rows(values_only=True)]
                wb.close()
                return len(rows)
            print(best_of(1, read))
        elif what == "make-xlsx":
            import csv
            import openpyxl
            wb = openpyxl.Workbook(write_only=True)
            ws = wb.create_sheet("Patients")
            with open(path, encoding="utf-8-sig", newline="") as f:
                for i, row in enumerate(csv.reader(f)):
                    if i and len(row) > 1:
                        row[1] = int(row[1])
                    ws.append(row)
            wb.save(sys.argv[3])
            print(0)
    except ImportError as e:
        print("missing " + (e.name or str(e)))


main()
