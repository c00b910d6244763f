#!/usr/bin/env bash
# CPack's Debian package: the programs, the manual page, the completions and the licence under
# /usr; dependencies that dpkg-shlibdeps found from the programs' shared libraries; the version
# of the project; the programs running from the unpacked package; and no error from lintian
# (its whole report is printed).
set -euo pipefail
build=$1
version=$2
for tool in cpack dpkg-deb dpkg-shlibdeps file; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log"; fail "cpack failed"; }
deb=$(find "$tmp" -maxdepth 1 -name 'zanfly_*.deb' | head -n 1)
[ -n "$deb" ] || fail "no package in $tmp"

dpkg-deb -c "$deb" | awk '{ print $NF }' | sed 's|^\./|/|' | sort >"$tmp/files"
echo "files:"
sed 's/^/  /' "$tmp/files"
for file in /usr/bin/zanfly /usr/libexec/zanfly/zanfly-command /usr/libexec/zanfly/zanfly-video.so \
  /usr/share/man/man1/zanfly.1.gz \
  /usr/share/bash-completion/completions/zanfly /usr/share/zsh/vendor-completions/_zanfly \
  /usr/share/fish/vendor_completions.d/zanfly.fish /usr/share/doc/zanfly/copyright /usr/share/doc/zanfly/changelog.gz; do
  grep -qx "$file" "$tmp/files" || fail "$file is not in the package"
done
! grep -E '\.(a|h|hpp|cmake)$|/include/|zanfly_test|zanfly_bench' "$tmp/files" ||
  fail "the package holds build or test files"

[ "$(dpkg-deb -f "$deb" Package)" = zanfly ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
names=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//')
# The video module brings FFmpeg's libraries.
for library in libc6 libstdc++6 libsdl2-2.0-0 libpng16-16 libavcodec59 libavformat59 libswscale6; do
  grep -qxF "$library" <<<"$names" || fail "Depends lacks $library"
done

# Unpacked into a temporary root, the packaged zanfly runs to its end with its interpreter.
dpkg-deb -x "$deb" "$tmp/root"
status=0
(cd "$tmp" && env -u COMSPEC "$tmp/root/usr/bin/zanfly" --display headless --fast \
  --keys 1:a,2:Enter 2>"$tmp/stderr") || status=$?
[ "$status" -eq 0 ] && [ ! -s "$tmp/stderr" ] ||
  fail "the packaged zanfly: status $status, $(cat "$tmp/stderr")"
# ... and finds its video module where the package put it.
status=0
(cd "$tmp" && env -u COMSPEC "$tmp/root/usr/bin/zanfly" --display headless --fast \
  --keys 1:a,2:Enter --video "$tmp/run.gif" 2>"$tmp/stderr") || status=$?
[ "$status" -eq 0 ] && [ -s "$tmp/run.gif" ] ||
  fail "the packaged zanfly's video: status $status, $(cat "$tmp/stderr")"

if command -v lintian >/dev/null; then
  echo "lintian:"
  lintian --tag-display-limit 0 "$deb" >"$tmp/lintian" 2>&1 || true
  sed 's/^/  /' "$tmp/lintian"
  ! grep -q '^E: ' "$tmp/lintian" || fail "lintian reports errors"
fi
