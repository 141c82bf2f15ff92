#!/usr/bin/env python3
"""Reads the sources again as other builds read them, syntax only, from the compile commands.

- Every QtTest source as an optimising (Release) build reads it: Qt's test macros take
  another path when the compiler optimises (QFETCH of a type whose metatype is declared
  after the test names it compiles in the sanitizer build and not in a Release one).
- Every source of engine/, app/, import_export/ and ui/ with clang, so that a construct only
  GCC accepts is refused here and not by the first user who builds with another compiler.

The optimised reads take the unity batches the build compiles (each test source's helpers are
kept apart from the others of its batch, so a batch reads as its sources do): Qt's headers are
read once per batch instead of once per source. A batch that does not read is read again
source by source, to name the file at fault.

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
OPTIMISED = ["-O3", "-DNDEBUG", "-fsyntax-only"]


def compiler_words(command):
    words = shlex.split(command)
    # A launcher (ccache) before the compiler.
    while len(words) > 1 and os.path.basename(words[0]) in ("ccache", "sccache"):
        words = words[1:]
    if "-o" in words:
        at = words.index("-o")
        del words[at:at + 2]
    return [w for w in words if not w.startswith(("-fsanitize", "-fno-sanitize")) and w not in DROPPED]


def is_qttest_source(rel, source):
    if not rel.startswith("tests" + os.sep) or "_autogen" in rel:
        return False
    with open(source, encoding="utf-8", errors="replace") as f:
        return "QtTest" in f.read()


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
        qttest = []
        for source in sources_of(entry):
            source = os.path.realpath(source)
            rel = os.path.relpath(source, root)
            generic = [entry_source_placeholder if w == entry["file"] else w for w in words]
            if entry_source_placeholder not in generic:
                generic.append(entry_source_placeholder)
            if rel.split(os.sep)[0] in CLANG_FOLDERS and source not in clang_sources:
                clang_sources.add(source)
                words_for_clang, prefix = for_clang(generic, source)
                checks.append(("clang", source, entry["directory"], words_for_clang, prefix, []))
            if is_qttest_source(rel, source):
                qttest.append(source)
        if qttest:
            optimised = [w for w in generic if w != entry_source_placeholder] + OPTIMISED
            if len(qttest) == 1 and os.path.realpath(entry["file"]) == qttest[0]:
                checks.append(("optimised", qttest[0], entry["directory"], optimised + [qttest[0]], None, qttest))
            else:
                checks.append(("optimised", entry["file"], entry["directory"],
                               optimised + [entry["file"]], None, qttest))

    # One precompiled prefix per (header, flags) of the clang reads: the Qt headers are most
    # of what each source costs clang.
    pch_folder = tempfile.mkdtemp(prefix="vb-syntax-")
    groups = {}
    for kind, source, folder, words, prefix, _ in checks:
        if prefix is not None:
            groups.setdefault((prefix, tuple(w for w in words if w != source)), folder)
    made = precompile(list(groups), pch_folder)

    def build_pch(key):
        header, words = made[key]
        done = subprocess.run(words, cwd=groups[key], capture_output=True, text=True)
        return key, done.returncode == 0

    def run(check):
        kind, source, folder, words, prefix, batch = check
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
        if done.returncode == 0 or kind == "clang":
            return kind, len(batch) or 1, [] if done.returncode == 0 else [(source, done.stderr)]
        if batch == [source]:
            return kind, 1, [(source, done.stderr)]
        # A batch that does not read: each of its sources alone, to name the one at fault.
        words = [w for w in words if w != source]
        culprits = []
        for alone in batch:
            read = subprocess.run(words + [alone], cwd=folder, capture_output=True, text=True)
            if read.returncode != 0:
                culprits.append((alone, read.stderr))
        if not culprits:
            culprits = [(f"{source} (the batch of {', '.join(batch)}; each reads alone)", done.stderr)]
        return kind, len(batch), culprits

    failed = {"clang": 0, "optimised": 0}
    counts = {"clang": 0, "optimised": 0}
    how = {"clang": "clang reads it", "optimised": "an optimising build reads it"}
    # The slow ones first (batches, then Qt sources), so that no long one starts last.
    checks.sort(key=lambda c: (-len(c[5]), "/ui/" not in c[1], "/tests/" not in c[1]))
    with ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
        pch_ok = dict(pool.map(build_pch, made))
        for kind, count, culprits in pool.map(run, checks):
            counts[kind] += count
            failed[kind] += len(culprits)
            for source, errors in culprits:
                print(f"{source} does not compile as {how[kind]}:\n{errors}", file=sys.stderr)
    shutil.rmtree(pch_folder, ignore_errors=True)
    version = subprocess.run(["clang++", "--version"], capture_output=True, text=True).stdout.splitlines()[0]
    print(f"Optimised reading of {counts['optimised']} QtTest sources: {failed['optimised']} failed")
    print(f"Reading of {counts['clang']} sources of {', '.join(CLANG_FOLDERS)} by {version}: {failed['clang']} failed")
    return 1 if any(failed.values()) else 0


if __name__ == "__main__":
    sys.exit(main())
