#!/usr/bin/env bash
# The remake painter promises the same pixels on every machine. This builds the digest program
# (tools/remake-digest) for aarch64 with the Debian cross compiler, runs it under qemu-user, and compares
# the SHA-256 of its pictures with the digests the tests pin; it does the same for a native build.
#   scripts/remake-cross-check.sh
# Needs g++-aarch64-linux-gnu, qemu-user and zlib1g-dev:arm64 (Debian packages); it installs what is missing.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
pinned="$root/kestrel-import/tests/data/remake_digests.txt"

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
missing=()
for p in g++-aarch64-linux-gnu qemu-user zlib1g-dev:arm64; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  dpkg --print-foreign-architectures | grep -qx arm64 || "${sudo_cmd[@]+"${sudo_cmd[@]}"}" dpkg --add-architecture arm64
  "${sudo_cmd[@]+"${sudo_cmd[@]}"}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]+"${sudo_cmd[@]}"}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
art="$root/kestrel-import/art/remake"
cmake -DOUTPUT="$tmp/gen/remake_art.cpp" \
      -DINPUTS="$art/objects.png|$art/objects.atlas|$art/units.png|$art/units.atlas" \
      -DHEADER=art/embedded.hpp -DNAMESPACE=kestrel::import::art::embedded -P cmake/embed_files.cmake
# Only fmt and zlib from the host's headers: the rest of /usr/include belongs to the host's C library.
mkdir -p "$tmp/include"
ln -s /usr/include/fmt "$tmp/include/fmt"
ln -s /usr/include/zlib.h "$tmp/include/zlib.h"
zconf=/usr/include/zconf.h
[ -f /usr/include/aarch64-linux-gnu/zconf.h ] && zconf=/usr/include/aarch64-linux-gnu/zconf.h
ln -s "$zconf" "$tmp/include/zconf.h"
mkdir -p "$tmp/lib"
ln -s /usr/lib/aarch64-linux-gnu/libz.a "$tmp/lib/libz.a"

sources=(kestrel-import/src/art/picture.cpp kestrel-import/src/art/sheet.cpp kestrel-import/src/png/read.cpp
         kestrel-import/src/png/write.cpp "$tmp/gen/remake_art.cpp" tools/remake-digest/main.cpp)
build() {  # compiler, output, extra flags...
  local cxx="$1" out="$2"
  shift 2
  local flags=(-std=gnu++23 -O2 -DFMT_HEADER_ONLY -Ikestrel-import/include -Ikestrel-import/src -Ikestrel-import/tests "$@")
  # The painter's source is built as CMakeLists.txt builds it.
  "$cxx" "${flags[@]}" -ffp-contract=off -c kestrel-import/src/art/remake_map.cpp -o "$out.painter.o"
  "$cxx" "${flags[@]}" "${sources[@]}" "$out.painter.o" -o "$out" -lz
}
build aarch64-linux-gnu-g++ "$tmp/digest-aarch64" -isystem "$tmp/include" -static -L"$tmp/lib"
build g++ "$tmp/digest-native"

status=0
for target in aarch64 native; do
  mkdir -p "$tmp/$target"
  if [ "$target" = aarch64 ]; then
    qemu-aarch64 "$tmp/digest-aarch64" "$tmp/$target"
  else
    "$tmp/digest-native" "$tmp/$target"
  fi
  while read -r name digest; do
    got="$(sha256sum "$tmp/$target/$name.rgba" | cut -d' ' -f1)"
    if [ "$got" = "$digest" ]; then
      echo "$target $name: $got (pinned)"
    else
      echo "$target $name: $got differs from the pinned $digest" >&2
      status=1
    fi
  done <"$pinned"
done
exit "$status"
