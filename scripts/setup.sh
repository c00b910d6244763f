#!/usr/bin/env bash
# Shared by ./run and ./test: installs the Debian packages that are missing from the lists
# named (scripts/packages-run.txt for building and running zanfly, scripts/packages-test.txt for
# its tests; apt-get, through sudo when not root, never prompting without a terminal), then
# configures and builds a CMake preset, all of it or only the targets named.
set -euo pipefail

zanfly_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# The packages of the lists named ("run", "test") that are not installed, one a line.
zanfly_missing_packages() {
  local list pkg
  for list in "$@"; do
    while read -r pkg; do
      pkg=${pkg%%#*}
      pkg=${pkg//[[:space:]]/}
      [ -n "$pkg" ] || continue
      if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        echo "$pkg"
      fi
    done < "$zanfly_root/scripts/packages-$list.txt"
  done
}

# Installs the packages of the lists named ("run", "test", "web", "bench") that are missing.
zanfly_install_packages() {
  local missing
  missing=$(zanfly_missing_packages "$@" | sort -u | tr '\n' ' ')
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

# Configures and builds `preset` (all targets, or those named after it) with make's full output.
zanfly_build() {
  local preset=$1
  shift
  local targets=()
  [ $# -eq 0 ] || targets=(--target "$@")
  cd "$zanfly_root"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)" "${targets[@]}"
}

# As zanfly_build, on standard error and brief: nothing when nothing changed; else a line for
# each file compiled or program linked (on a terminal, one line that each overwrites);
# warnings and errors as the compiler gives them.
zanfly_build_quietly() {
  local preset=$1
  shift
  cd "$zanfly_root"
  if ! cmake --preset "$preset" >/dev/null 2>"$zanfly_root/.configure.log"; then
    cat "$zanfly_root/.configure.log" >&2
    return 1
  fi
  rm -f "$zanfly_root/.configure.log"
  local tty=0
  [ ! -t 2 ] || tty=1
  cmake --build --preset "$preset" -j "$(nproc)" --target "$@" 2>&1 | awk -v tty="$tty" '
    function step(text) {
      if (tty) { printf "\r\033[K%s", text; pending = 1 } else { print text }
      fflush()
    }
    /Built target|Scanning dependencies|Consolidate compiler generated|^make(\[[0-9]+\])?: (Entering|Leaving)/ { next }
    !said { print "zanfly: building"; said = 1 }
    /Building (C|CXX) object/ { sub(/.*\.dir\//, ""); sub(/\.o$/, ""); step("  compiling " $0); next }
    /Linking (C|CXX) (static library|executable)/ {
      sub(/.*Linking (C|CXX) (static library|executable) /, ""); step("  linking " $0); next
    }
    /^\[ *[0-9]+%\] Generating/ { sub(/^\[ *[0-9]+%\] /, "  "); step($0); next }
    { if (pending) { printf "\r\033[K"; pending = 0 } print }
    END { if (pending) printf "\r\033[K" }
  ' >&2
}
