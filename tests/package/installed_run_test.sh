#!/usr/bin/env bash
# `cmake --install` into a temporary prefix puts each file where the installed zanfly looks for
# it: run from there, headless to its end, it finds its bundled interpreter (no hint, status 0),
# and without that interpreter it says on standard error where it looked. --version names the
# installed licence; --display web hands the installed page to xdg-open, or tells its address.
set -euo pipefail
build=$1
version=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
for file in bin/zanfly libexec/zanfly/zanfly-command share/man/man1/zanfly.1.gz \
  share/bash-completion/completions/zanfly share/zsh/vendor-completions/_zanfly \
  share/fish/vendor_completions.d/zanfly.fish share/doc/zanfly/copyright; do
  [ -f "$tmp/prefix/$file" ] || fail "$file is not installed"
done
[ ! -e "$tmp/prefix/bin/zanfly-command" ] || fail "the interpreter is in bin/"

# One version everywhere: the program, the manual page.
[ "$("$tmp/prefix/bin/zanfly" --version | head -n 1)" = "zanfly $version" ] ||
  fail "--version says $("$tmp/prefix/bin/zanfly" --version | head -n 1)"
gzip -dc "$tmp/prefix/share/man/man1/zanfly.1.gz" | grep -q "zanfly $version" ||
  fail "the manual page does not carry version $version"
"$tmp/prefix/bin/zanfly" --version | grep -qF "see $tmp/prefix/share/doc/zanfly/copyright." ||
  fail "--version does not name the installed licence: $("$tmp/prefix/bin/zanfly" --version)"

# The installed completions offer file names after --keys @ (bash, and fish where it is there).
mkdir -p "$tmp/keys/rec"
touch "$tmp/keys/rec/keys.txt"
completed=$(cd "$tmp/keys" && bash -c 'source "$1"; COMP_WORDS=(zanfly --keys @rec/); COMP_CWORD=2
  _zanfly; printf "%s\n" "${COMPREPLY[@]}"' bash "$tmp/prefix/share/bash-completion/completions/zanfly")
[ "$completed" = "@rec/keys.txt" ] || fail "bash completes --keys @rec/ as: $completed"
if command -v fish >/dev/null; then
  completed=$(cd "$tmp/keys" && fish -c "source $tmp/prefix/share/fish/vendor_completions.d/zanfly.fish
    complete -C 'zanfly --keys @re'")
  [ "$completed" = "@rec/" ] || fail "fish completes --keys @re as: $completed"
fi

# The web page, where it is installed (a stand-in here when the web edition was not built).
if [ ! -f "$tmp/prefix/share/zanfly/zanfly.html" ]; then
  mkdir -p "$tmp/prefix/share/zanfly"
  echo '<!doctype html><title>zanfly</title>' >"$tmp/prefix/share/zanfly/zanfly.html"
fi
mkdir "$tmp/opener"
printf '#!/bin/sh\necho "$@" >"%s/opened"\n' "$tmp" >"$tmp/opener/xdg-open"
chmod +x "$tmp/opener/xdg-open"
url="file://$tmp/prefix/share/zanfly/zanfly.html"
said=$(DISPLAY=:99 PATH="$tmp/opener:$PATH" "$tmp/prefix/bin/zanfly" --display web) ||
  fail "--display web with an opener: status $?"
[ "$(cat "$tmp/opened" 2>/dev/null)" = "$url" ] || fail "xdg-open was not given $url"
said=$(env -u DISPLAY -u WAYLAND_DISPLAY "$tmp/prefix/bin/zanfly" --display web) ||
  fail "--display web without a display: status $?"
grep -qF "$url" <<<"$said" || fail "--display web without a display says: $said"

# From a directory of its own (C:'s current directory), with no COMSPEC of the host's.
mkdir "$tmp/work"
cd "$tmp/work"
run() {
  env -u COMSPEC "$tmp/prefix/bin/zanfly" --display headless --fast --keys 1:a,2:Enter \
    --record "$tmp/record" 2>"$tmp/stderr"
}
status=0
run || status=$?
[ "$status" -eq 0 ] || fail "status $status: $(cat "$tmp/stderr")"
# Standard error holds only the recording's closing line.
[ "$(wc -l <"$tmp/stderr")" -eq 1 ] && grep -q '^zanfly: recorded ' "$tmp/stderr" ||
  fail "standard error: $(cat "$tmp/stderr")"
[ -f "$tmp/record/audio.wav" ] || fail "no recording"

# The same run without the interpreter: the program's own report, and a hint naming the place.
rm "$tmp/prefix/libexec/zanfly/zanfly-command"
rm -rf "$tmp/record"
status=0
run || status=$?
[ "$status" -eq 0 ] || fail "status $status without the interpreter"
grep -q "bundled command interpreter zanfly-command is missing" "$tmp/stderr" ||
  fail "no hint: $(cat "$tmp/stderr")"
grep -q "$tmp/prefix/libexec/zanfly/zanfly-command" "$tmp/stderr" ||
  fail "the hint does not name the installed place: $(cat "$tmp/stderr")"
echo "installed zanfly ran to its end from $tmp/prefix"
