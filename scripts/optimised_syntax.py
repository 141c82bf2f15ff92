#!/usr/bin/env python3
"""Reads every QtTest source again as an optimising (Release) build reads it, syntax only.

Qt's test macros take another path when the compiler optimises (QFETCH of a type whose
metatype is declared after the test names it compiles in the sanitizer build and not in a
Release one), so the Debug build alone does not show such code. Usage:
    optimised_syntax.py <build folder> <jobs>
Exits non-zero, naming the files, when any of them does not read.
"""
import json
import os
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor


def main():
    build, jobs = sys.argv[1], int(sys.argv[2])
    with open(os.path.join(build, "compile_commands.json")) as f:
        commands = json.load(f)
    checks = []
    for entry in commands:
        source = entry["file"]
        if "/tests/" not in source or "_autogen/" in source:
            continue
        with open(source, encoding="utf-8", errors="replace") as f:
            if "QtTest" not in f.read():
                continue
        words = shlex.split(entry["command"])
        if "-o" in words:
            at = words.index("-o")
            del words[at:at + 2]
        # The precompiled headers were made by the Debug compile and do not fit these flags:
        # without -Winvalid-pch the compiler reads their header text instead, silently.
        words = [w for w in words if not w.startswith("-fsanitize") and w not in ("-g", "-Winvalid-pch")]
        checks.append((source, entry["directory"], words + ["-O3", "-DNDEBUG", "-fsyntax-only"]))

    def run(check):
        source, folder, words = check
        done = subprocess.run(words, cwd=folder, capture_output=True, text=True)
        return source, done.returncode, done.stderr

    failed = 0
    with ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
        for source, code, errors in pool.map(run, checks):
            if code != 0:
                failed += 1
                print(f"{source} does not compile as an optimising build reads it:\n{errors}", file=sys.stderr)
    print(f"Optimised reading of {len(checks)} QtTest sources: {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
