#!/usr/bin/env python3
"""Writes the CSV reading corpus: files written by Python's csv module and, beside each,
the cells Python's csv reader reads back from it (JSON: a list of rows of strings).

Seeded, so the same script always gives the same files. Unquoted fields never start or
end with blanks (the import trims those); quoted ones may.
Usage: make_corpus.py [OUT_DIR]   (default: the folder of this script)
"""
import csv
import json
import os
import random
import sys

FRAGMENTS = ["a", "b", "Z", "0", "42", "-3.5", " ", "  ", "\t", ",", ";", "|", '"', '""', "\r\n", "\n",
          "\r", "\u00e9", "\u20ac", "\U0001d11e", "x y", "end"]


def field(rng, quote_all):
    if rng.random() < 0.12:
        return ""
    text = "".join(rng.choice(FRAGMENTS) for _ in range(rng.randint(1, 6)))
    if not quote_all:
        text = text.strip(" \t")
    return text


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    rng = random.Random(20261215)
    delimiters = [",", ";", "\t", "|"]
    for n in range(8):
        delimiter = delimiters[n % 4]
        quote_all = n % 2 == 1
        terminator = "\r\n" if n < 4 else "\n"
        rows = []
        for _ in range(30):
            rows.append([field(rng, quote_all) for _ in range(rng.randint(1, 6))])
        name = os.path.join(out_dir, "corpus_%02d" % n)
        with open(name + ".csv", "w", newline="", encoding="utf-8") as f:
            w = csv.writer(f, delimiter=delimiter, lineterminator=terminator,
                           quoting=csv.QUOTE_ALL if quote_all else csv.QUOTE_MINIMAL)
            w.writerows(rows)
        with open(name + ".csv", newline="", encoding="utf-8") as f:
            cells = list(csv.reader(f, delimiter=delimiter))
        with open(name + ".json", "w", encoding="ascii") as f:
            json.dump({"delimiter": delimiter, "rows": cells}, f, indent=0)
            f.write("\n")


if __name__ == "__main__":
    main()
