#!/usr/bin/env bash
# CPack's Debian packages: zanfly (the programs, the manual page, the completions and the licence
# under /usr) and zanfly-video (the video module); dependencies that dpkg-shlibdeps found from
# the programs' shared libraries, FFmpeg's only in zanfly-video; the version of the project; the
# programs running from the unpacked packages, zanfly alone saying that --video needs the
# module, with zanfly-video writing a video; and no error from lintian (its whole report is
# printed).
set -euo pipefail
build=$1
version=$2
web_page=$3
for tool in cpack dpkg-deb dpkg-shlibdeps file; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log"; fail "cpack failed"; }
deb=$tmp/zanfly_${version}_$(dpkg --print-architecture).deb
video_deb=$tmp/zanfly-video_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] && [ -f "$video_deb" ] || fail "no packages in $tmp: $(ls "$tmp")"

contents() { dpkg-deb -c "$1" | awk '{ print $NF }' | sed 's|^\./|/|' | sort; }
contents "$deb" >"$tmp/files"
contents "$video_deb" >"$tmp/video-files"
echo "files:"
sed 's/^/  /' "$tmp/files"
echo "zanfly-video files:"
sed 's/^/  /' "$tmp/video-files"
for file in /usr/bin/zanfly /usr/libexec/zanfly/zanfly-command /usr/share/man/man1/zanfly.1.gz \
  /usr/share/bash-completion/completions/zanfly /usr/share/zsh/vendor-completions/_zanfly \
  /usr/share/fish/vendor_completions.d/zanfly.fish /usr/share/doc/zanfly/copyright /usr/share/doc/zanfly/changelog.gz; do
  grep -qx "$file" "$tmp/files" || fail "$file is not in the package"
done
for file in /usr/libexec/zanfly/zanfly-video.so /usr/share/doc/zanfly-video/copyright; do
  grep -qx "$file" "$tmp/video-files" || fail "$file is not in zanfly-video"
done
! grep -q 'zanfly-video.so' "$tmp/files" || fail "zanfly holds the video module"
! grep -E '\.(a|h|hpp|cmake)$|/include/|zanfly_test|zanfly_bench' "$tmp/files" "$tmp/video-files" ||
  fail "the package holds build or test files"
# The web page, where it was built before packaging.
if [ -f "$web_page" ]; then
  grep -qx /usr/share/zanfly/zanfly.html "$tmp/files" || fail "the built web page is not in zanfly"
fi

[ "$(dpkg-deb -f "$deb" Package)" = zanfly ] || fail "package name"
[ "$(dpkg-deb -f "$video_deb" Package)" = zanfly-video ] || fail "video package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version $(dpkg-deb -f "$deb" Version)"
[ "$(dpkg-deb -f "$deb" Suggests)" = zanfly-video ] || fail "zanfly does not suggest zanfly-video"
dependency_names() { tr ',' '\n' <<<"$1" | sed 's/^ *//; s/[ (].*//'; }
depends=$(dpkg-deb -f "$deb" Depends)
video_depends=$(dpkg-deb -f "$video_deb" Depends)
echo "Depends: $depends"
echo "zanfly-video Depends: $video_depends"
names=$(dependency_names "$depends")
video_names=$(dependency_names "$video_depends")
for library in libc6 libstdc++6 libsdl2-2.0-0 libpng16-16; do
  grep -qxF "$library" <<<"$names" || fail "Depends lacks $library"
done
! grep -q '^libav\|^libsw' <<<"$names" || fail "zanfly depends on FFmpeg's libraries"
for library in zanfly libavcodec59 libavformat59 libswscale6; do
  grep -qxF "$library" <<<"$video_names" || fail "zanfly-video's Depends lacks $library"
done
grep -qF "zanfly (= $version)" <<<"$video_depends" || fail "zanfly-video wants another zanfly"

# Unpacked into a temporary root, the packaged zanfly runs to its end with its interpreter ...
dpkg-deb -x "$deb" "$tmp/root"
run() {
  (cd "$tmp" && env -u COMSPEC "$tmp/root/usr/bin/zanfly" --display headless --fast \
    --keys 1:a,2:Enter "$@" 2>"$tmp/stderr")
}
status=0
run || status=$?
[ "$status" -eq 0 ] && [ ! -s "$tmp/stderr" ] ||
  fail "the packaged zanfly: status $status, $(cat "$tmp/stderr")"
# ... says, without zanfly-video, that --video needs it ...
status=0
run --video "$tmp/run.gif" || status=$?
[ "$status" -eq 2 ] && grep -q 'zanfly-video' "$tmp/stderr" && [ ! -e "$tmp/run.gif" ] ||
  fail "zanfly without zanfly-video: status $status, $(cat "$tmp/stderr")"
# ... and with it writes a video.
dpkg-deb -x "$video_deb" "$tmp/root"
status=0
run --video "$tmp/run.gif" || status=$?
[ "$status" -eq 0 ] && [ -s "$tmp/run.gif" ] ||
  fail "the packaged zanfly's video: status $status, $(cat "$tmp/stderr")"

if command -v lintian >/dev/null; then
  echo "lintian:"
  lintian --tag-display-limit 0 "$deb" "$video_deb" >"$tmp/lintian" 2>&1 || true
  sed 's/^/  /' "$tmp/lintian"
  ! grep -q '^E: ' "$tmp/lintian" || fail "lintian reports errors"
fi
