#!/usr/bin/env python3
"""Reads the sources again as other builds read them, syntax only, from the compile commands.

- Every QtTest source as an optimising (Release) build reads it: Qt's test macros take
  another path when the compiler optimises (QFETCH of a type whose metatype is declared
  after the test names it compiles in the sanitizer build and not in a Release one).
- Every source of engine/, app/, import_export/ and ui/ with clang, so that a construct only
  GCC accepts is refused here and not by the first user who builds with another compiler.

Usage:
    syntax_reads.py <build folder> <jobs>
Exits non-zero, naming the files, when any of them does not read.
"""
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

CLANG_FOLDERS = ("engine", "app", "import_export", "ui")
DROPPED = ("-g", "-Werror", "-c")


def compiler_words(command):
    words = shlex.split(command)
    # A launcher (ccache) before the compiler.
    while len(words) > 1 and os.path.basename(words[0]) in ("ccache", "sccache"):
        words = words[1:]
    if "-o" in words:
        at = words.index("-o")
        del words[at:at + 2]
    return [w for w in words if not w.startswith(("-fsanitize", "-fno-sanitize")) and w not in DROPPED]


def sources_of(entry):
    """The sources an entry compiles: itself, or those a unity source includes."""
    source = entry["file"]
    if "/Unity/" in source or os.path.basename(source).startswith("unity_"):
        with open(source, encoding="utf-8", errors="replace") as f:
            return re.findall(r'^#include\s+"([^"]+)"', f.read(), re.M)
    return [source]


def for_clang(words, source):
    """The clang command of a source, and the header it is to be read after (or None): the
    target's precompiled header, or the Qt widgets when the target uses them."""
    out = ["clang++"]
    prefix = None
    rest = iter(words[1:])
    for w in rest:
        if w == "-include":
            prefix = next(rest)
        elif w == "-Winvalid-pch":
            continue
        elif w == entry_source_placeholder:
            out.append(source)
        else:
            out.append(w)
    if prefix is None and "-DQT_WIDGETS_LIB" in out:
        prefix = "<QtWidgets>"
    return out + ["-w"], prefix


entry_source_placeholder = "\0source"


def precompile(prefixes, folder):
    """Reads each (prefix header, flags) once into a clang precompiled header in folder, so
    that every source after it skips the Qt headers; answers the .pch path per key, or None
    where it did not read (its sources then read the header themselves)."""
    made = {}
    for n, (prefix, flags) in enumerate(prefixes):
        header = os.path.join(folder, f"prefix{n}.h")
        with open(header, "w") as f:
            f.write(f"#include {prefix}\n" if prefix.startswith("<") else f'#include "{prefix}"\n')
        made[(prefix, flags)] = (header, list(flags) + ["-x", "c++-header", header, "-o", header + ".pch"])
    return made


def main():
    build, jobs = sys.argv[1], int(sys.argv[2])
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    with open(os.path.join(build, "compile_commands.json")) as f:
        commands = json.load(f)
    if not shutil.which("clang++"):
        print("clang++ is missing (scripts/deps.sh installs it)", file=sys.stderr)
        return 1
    checks = []
    clang_sources = set()
    for entry in commands:
        words = compiler_words(entry["command"])
        for source in sources_of(entry):
            source = os.path.realpath(source)
            rel = os.path.relpath(source, root)
            generic = [entry_source_placeholder if w == entry["file"] else w for w in words]
            if entry_source_placeholder not in generic:
                generic.append(entry_source_placeholder)
            if rel.split(os.sep)[0] in CLANG_FOLDERS and source not in clang_sources:
                clang_sources.add(source)
                words_for_clang, prefix = for_clang(generic, source)
                checks.append(("clang", source, entry["directory"], words_for_clang, prefix))
            if rel.startswith("tests" + os.sep) and "_autogen" not in rel:
                with open(source, encoding="utf-8", errors="replace") as f:
                    if "QtTest" not in f.read():
                        continue
                optimised = [source if w == entry_source_placeholder else w for w in generic]
                checks.append(("optimised", source, entry["directory"],
                               optimised + ["-O3", "-DNDEBUG", "-fsyntax-only"], None))

    # One precompiled prefix per (header, flags) of the clang reads: the Qt headers are most
    # of what each source costs clang.
    pch_folder = tempfile.mkdtemp(prefix="vb-syntax-")
    groups = {}
    for kind, source, folder, words, prefix in checks:
        if prefix is not None:
            groups.setdefault((prefix, tuple(w for w in words if w != source)), folder)
    made = precompile(list(groups), pch_folder)

    def build_pch(key):
        header, words = made[key]
        done = subprocess.run(words, cwd=groups[key], capture_output=True, text=True)
        return key, done.returncode == 0

    def run(check):
        kind, source, folder, words, prefix = check
        if prefix is not None:
            key = (prefix, tuple(w for w in words if w != source))
            header, _ = made[key]
            if pch_ok.get(key):
                words = words[:1] + ["-include-pch", header + ".pch"] + words[1:]
            else:
                words = words[:1] + ["-include", header] + words[1:]
        if kind == "clang":
            words = words + ["-fsyntax-only"]
        done = subprocess.run(words, cwd=folder, capture_output=True, text=True)
        return kind, source, done.returncode, done.stderr

    failed = {"clang": 0, "optimised": 0}
    counts = {"clang": 0, "optimised": 0}
    how = {"clang": "clang reads it", "optimised": "an optimising build reads it"}
    # The slow Qt sources first, so that no long one starts last.
    checks.sort(key=lambda c: ("/ui/" not in c[1], "/tests/" not in c[1]))
    with ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
        pch_ok = dict(pool.map(build_pch, made))
        for kind, source, code, errors in pool.map(run, checks):
            counts[kind] += 1
            if code != 0:
                failed[kind] += 1
                print(f"{source} does not compile as {how[kind]}:\n{errors}", file=sys.stderr)
    shutil.rmtree(pch_folder, ignore_errors=True)
    version = subprocess.run(["clang++", "--version"], capture_output=True, text=True).stdout.splitlines()[0]
    print(f"Optimised reading of {counts['optimised']} QtTest sources: {failed['optimised']} failed")
    print(f"Reading of {counts['clang']} sources of {', '.join(CLANG_FOLDERS)} by {version}: {failed['clang']} failed")
    return 1 if any(failed.values()) else 0


if __name__ == "__main__":
    sys.exit(main())
