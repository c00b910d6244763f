#!/usr/bin/env bash
# The windows preset's zip: cpack -G ZIP makes zanfly-VERSION-win64.zip holding zanfly.exe, the
# README as text and the licence; zanfly.exe is at most 3 MB and needs no DLL but Windows' own.
set -euo pipefail
build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G ZIP -B "$work" >/dev/null)
zip=$work/zanfly-$version-win64.zip
[ -f "$zip" ] || { echo "no $zip"; exit 1; }
(cd "$work" && python3 -c "import zipfile,sys; zipfile.ZipFile(sys.argv[1]).extractall('x')" "$zip")
top=$work/x/zanfly-$version-win64
for file in zanfly.exe README.txt LICENSE.txt; do
  [ -f "$top/$file" ] || { echo "the zip lacks $file"; exit 1; }
done
extra=$(cd "$top" && ls | grep -vxE 'zanfly.exe|README.txt|LICENSE.txt' || true)
[ -z "$extra" ] || { echo "the zip holds more: $extra"; exit 1; }
size=$(stat -c %s "$top/zanfly.exe")
[ "$size" -le $((3 * 1024 * 1024)) ] || { echo "zanfly.exe is $size bytes, over 3 MB"; exit 1; }
dlls=$(x86_64-w64-mingw32-objdump -p "$top/zanfly.exe" | sed -n 's/.*DLL Name: //p' | tr 'A-Z' 'a-z')
for dll in $dlls; do
  case $dll in
    kernel32.dll | user32.dll | gdi32.dll | winmm.dll | msvcrt.dll | advapi32.dll | shell32.dll) ;;
    *) echo "zanfly.exe needs $dll, which Windows does not have"; exit 1 ;;
  esac
done
echo "zip: zanfly.exe $size bytes, needs only $(echo $dlls | tr '\n' ' ')"
