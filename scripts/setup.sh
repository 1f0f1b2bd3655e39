#!/usr/bin/env bash
# Installs what the build and the tests need from Debian's packages (idempotent),
# then configures and builds into build/.
set -euo pipefail
cd "$(dirname "$0")/.."

# Package lists: scripts/packages/*.txt, one Debian package per line. "package:command"
# skips the package when the command is already there from elsewhere (npm ships with some
# Node.js builds, and Debian's npm package conflicts with them).
mapfile -t PACKAGES < <(cat scripts/packages/*.txt | sed 's/#.*//' | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)

missing=()
for entry in "${PACKAGES[@]}"; do
  p=${entry%%:*}
  if [ "$p" != "$entry" ] && command -v "${entry#*:}" >/dev/null 2>&1; then
    continue
  fi
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" ${CMAKE_EXTRA_ARGS:-} >/dev/null
cmake --build build -j "$(nproc)"
