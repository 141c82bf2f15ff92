#!/usr/bin/env bash
# Builds the Debug configuration with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs every test; warnings in our code are errors here. Exits non-zero on any failure.
# VB_BUILD_DIR: build folder; VB_JOBS: parallel compile and test jobs (default: all cores).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Compiler and processor specifics live only in engine/platform (Cpu.h, Regex.h), each behind
# a named function with a portable fallback: refuse them anywhere else before building.
tricks='__builtin_|__atomic_|__sync_|\basm\b|__asm|#[[:space:]]*pragma|_Pragma|__attribute__|__declspec'
tricks+='|\[\[gnu::|__restrict|__has_builtin|__BYTE_ORDER|__ORDER_[A-Z]+_ENDIAN|std::[a-z_:]*::__[a-z]|std::__'
tricks+='|_mm_|_mm256_|intrin\.h|__x86_64__|__i386__|__aarch64__|_M_X64|_M_AMD64|__SSE|__AVX|__GNUC__|__clang__|_MSC_VER'
dirs=()
for d in engine app program import_export ui tests bench; do [[ -d "$root/$d" ]] && dirs+=("$root/$d"); done
found=$(grep -rnE --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.cc' --include='*.inl' \
          "$tricks" "${dirs[@]}" | grep -v "^$root/engine/platform/" \
          | grep -vE ':[0-9]+:[[:space:]]*#[[:space:]]*pragma once[[:space:]]*$' || true)
if [[ -n "$found" ]]; then
  echo "Compiler or processor specifics outside engine/platform (use engine/platform/Cpu.h):" >&2
  echo "$found" >&2
  exit 1
fi

# The folder order: a folder includes only the folders before it in this list (a lower folder
# reaches a higher one through a hook in ShellHooks that the higher one's front door sets).
order=(engine/platform engine/values engine/storage engine/objects engine/database app import_export
       ui/queries ui/tags_values ui/result_grid ui/transformations ui/database_dialogs ui/database_browser)
upward=""
for i in "${!order[@]}"; do
  [[ -d "$root/${order[$i]}" ]] || continue
  higher=("${order[@]:i+1}" program)
  pattern=$(printf '%s|' "${higher[@]}")
  hits=$(grep -rnE --include='*.h' --include='*.cpp' "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<](${pattern%|})/" \
           "$root/${order[$i]}" || true)
  [[ -n "$hits" ]] && upward+="$hits"$'\n'
done
if [[ -n "$upward" ]]; then
  echo "Includes that run up the folder order (use a ShellHooks hook set by the higher folder):" >&2
  printf '%s' "$upward" >&2
  exit 1
fi

"$root/scripts/deps.sh"

build=${VB_BUILD_DIR:-$root/build/debug-asan}
jobs=${VB_JOBS:-$(nproc)}
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export TZ=UTC LANG=C.UTF-8 LC_ALL=C.UTF-8
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen
# A QtTest function may take longer than Qt's five minutes when every core runs a sanitized
# test on a machine whose page faults are slow (connector fetches through the ODBC driver).
export QTEST_FUNCTION_TIMEOUT=${QTEST_FUNCTION_TIMEOUT:-900000}

# The closing lines say where a slow run went, failed or not.
build_time='' test_time=''
minutes() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }
# The ten slowest CTest entries of the run, from its JUnit report.
slowest_entries() {
  [[ -f "$1" ]] || return 0
  python3 - "$1" <<'PY'
import sys
import xml.etree.ElementTree as ET
cases = [(float(c.get("time", 0)), c.get("name"), c.get("status", "")) for c in ET.parse(sys.argv[1]).iter("testcase")]
print("Slowest test entries (s):")
for seconds, name, status in sorted(cases, reverse=True)[:10]:
    print(f"  {seconds:8.1f}  {name}{'' if status in ('run', '') else '  (' + status + ')'}")
PY
}
report_times() {
  [[ -n "$test_time" ]] && slowest_entries "$build/ctest-junit.xml"
  [[ -n "$build_time" ]] && echo "Build: $(minutes "$build_time") (m:ss)"
  [[ -n "$test_time" ]] && echo "Tests: $(minutes "$test_time") (m:ss)"
  return 0
}
trap report_times EXIT

started=$SECONDS
status=0
# The sources are also read as other builds read them (syntax only): the QtTest sources as an
# optimising build does (Qt's test macros take another path there, and a Release build must
# not be the first to find it), and the program's own with clang (no GCC-only constructs).
# Shared libraries and line-table debug information (enough for the sanitizers' reports) keep
# the build within a few gigabytes and its links short. -Og: unoptimised sanitized code runs the
# engine's tests several times slower (every standard-library call out of line and checked) for
# about the same compile time, under the same sanitizers and warnings.
{ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVB_SANITIZE=ON -DVB_BUILD_TESTS=ON -DVB_WERROR=ON \
    -DVB_SHARED_LIBS=ON "-DCMAKE_CXX_FLAGS_DEBUG=-g1 -Og" &&
  cmake --build "$build" -j "$jobs" &&
  python3 "$root/scripts/syntax_reads.py" "$build" "$jobs"; } || status=$?
build_time=$((SECONDS - started))
(( status == 0 )) || exit "$status"
cd "$build"
started=$SECONDS
rm -f ctest-junit.xml
ctest --output-on-failure -j "$jobs" --output-junit ctest-junit.xml || status=$?
test_time=$((SECONDS - started))
exit "$status"
