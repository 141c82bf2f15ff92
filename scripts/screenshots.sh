#!/usr/bin/env bash
# Renders the main window and every sub-tab offscreen into PNG files, on a small sample pod
# list, so the look can be reviewed without a display.
#   scripts/screenshots.sh [output folder]   (default: build/screenshots)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/deps.sh"

build=${VB_BUILD_DIR:-$root/build/release}
out=$(realpath -m "${1:-$root/build/screenshots}")
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVB_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target VorletScreenshots VorletBrowser

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/Sample.json" <<JSON
{
    "domains": [
        {"domainName": "Local", "pods": [
            {"name": "Home", "path": "$work/Home.pod", "sizeInGB": 1, "type": "FILE"},
            {"name": "Scratch", "path": "$work/Scratch", "sizeInGB": 0, "type": "FOLDER"}
        ]},
        {"domainName": "Archive", "pods": [
            {"name": "Memory", "path": "", "sizeInGB": 1, "type": "MEMORY"}
        ]}
    ]
}
JSON
rm -rf "$out"
mkdir -p "$out"
export QT_QPA_PLATFORM=offscreen
"$build/program/VorletScreenshots" "$out" "$work/Sample.json"
echo "Screenshots in $out"
