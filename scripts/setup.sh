#!/usr/bin/env bash
# Shared by ./run and ./test: installs the Debian packages of scripts/packages.txt that are
# missing (apt-get, through sudo when not root; never prompting without a terminal), then
# configures and builds the given CMake preset.
set -euo pipefail

zanfly_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

zanfly_missing_packages() {
  local pkg list=${1:-$zanfly_root/scripts/packages.txt}
  while read -r pkg; do
    pkg=${pkg%%#*}
    pkg=${pkg//[[:space:]]/}
    [ -n "$pkg" ] || continue
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      echo "$pkg"
    fi
  done < "$list"
}

# The packages of scripts/packages.txt, or of the list file given.
zanfly_install_packages() {
  local missing
  missing=$(zanfly_missing_packages "$@" | tr '\n' ' ')
  [ -n "${missing// /}" ] || return 0
  echo "zanfly: installing missing packages: $missing" >&2
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if [ -t 0 ]; then sudo=(sudo); else sudo=(sudo -n); fi
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  # shellcheck disable=SC2086
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends $missing </dev/null
}

zanfly_build() {
  local preset=$1
  cd "$zanfly_root"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)"
}
