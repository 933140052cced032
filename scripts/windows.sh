#!/usr/bin/env bash
# Cross-builds the game and its conversion tool for 64-bit Windows and packs them for players:
#   dist/VardenholmAscendant-<version>-win64.zip
# holding kestrel.exe, kestrel-tools.exe (both linked statically: no DLLs), data/base and a readme.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs="${KESTREL_JOBS:-6}"

./scripts/setup.sh
./scripts/windows-deps.sh >/dev/null
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs" --target kestrel kestrel-tools

version="$(sed -n 's/^project(kestrel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
name="VardenholmAscendant-$version-win64"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
stage="$tmp/$name"
mkdir -p "$stage/data"
for exe in kestrel kestrel-tools; do
  x86_64-w64-mingw32-strip -o "$stage/$exe.exe" "build/windows/kestrel-game/$exe.exe"
done
cp -r data/base "$stage/data/base"
# Windows' own editors want CR LF.
sed 's/$/\r/' docs/windows-readme.txt >"$stage/README.txt"

mkdir -p dist
rm -f "dist/$name.zip"
(cd "$tmp" && cmake -E tar cf "$root/dist/$name.zip" --format=zip "$name")
echo "windows: dist/$name.zip"
