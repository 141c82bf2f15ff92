#!/usr/bin/env bash
# Installs the Debian packages the build and tests need, only those missing.
set -euo pipefail

VB_PACKAGES=(
  # clang: the syntax pass of scripts/test.sh reads every source with it (clang 14 on Debian 12)
  g++ clang cmake make ninja-build ccache python3
  qtbase5-dev libqt5svg5-dev libqt5charts5-dev libqt5sql5-odbc
  unixodbc-dev libsqliteodbc
  libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev libgoogle-perftools-dev
  libsimdjson-dev sqlite3
  fonts-liberation
)

missing=()
for pkg in "${VB_PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done

if ((${#missing[@]})); then
  echo "Installing missing packages: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
