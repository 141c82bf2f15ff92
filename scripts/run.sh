#!/usr/bin/env bash
# Builds the Release configuration and starts the program. Without arguments it opens
# Pods.json in the data folder (${XDG_DATA_HOME:-~/.local/share}/VorletBrowser), writing a
# starter list there first when there is none (one FILE pod "Home" of 10 GB in domain
# "Local"); an existing list is never overwritten. Arguments go to the program as they are.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/deps.sh"

build=${VB_BUILD_DIR:-$root/build/release}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVB_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target VorletBrowser
program="$build/program/VorletBrowser"

if (($# > 0)); then
  exec "$program" "$@"
fi

data="${XDG_DATA_HOME:-$HOME/.local/share}/VorletBrowser"
mkdir -p "$data"
list="$data/Pods.json"
if [[ ! -e "$list" ]]; then
  # The pod path is written as a JSON string: escape backslashes and quotes.
  pod_path=$(printf '%s' "$data/Home.pod" | sed -e 's/\\/\\\\/g' -e 's/"/\\"/g')
  tmp=$(mktemp "$data/.Pods.json.XXXXXX")
  cat >"$tmp" <<JSON
{
    "domains": [
        {
            "domainName": "Local",
            "pods": [
                {
                    "name": "Home",
                    "path": "$pod_path",
                    "sizeInGB": 10,
                    "type": "FILE"
                }
            ]
        }
    ]
}
JSON
  chmod 644 "$tmp"
  # A list that appeared meanwhile wins: never overwrite one.
  if ! ln "$tmp" "$list" 2>/dev/null; then
    echo "Keeping the existing $list"
  else
    echo "Wrote a starter pod list: $list"
  fi
  rm -f "$tmp"
fi
cd "$data"
exec "$program" "$list"
