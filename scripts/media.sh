#!/usr/bin/env bash
# The base pack's media come from tools/media-gen. In a release build (the music renders in seconds):
#   scripts/media.sh           regenerate into a temporary folder and compare with data/base, byte for byte
#   scripts/media.sh --write   regenerate data/base's media and the music digest in place
# Both also cover the remake art sheets that kestrel-import builds in (kestrel-import/art/remake).
# KESTREL_MEDIA_PRESET=asan uses the sanitizer build's generator instead: slower to run, but the test command
# has that build already and need not compile a second one for this.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
mode="${1:---check}"
preset="${KESTREL_MEDIA_PRESET:-release}"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target kestrel-media-gen >/dev/null
gen="$root/build/$preset/tools/media-gen/kestrel-media-gen"
pack="$root/data/base"
digest="$root/tools/media-gen/music.digest"
art="$root/kestrel-import/art/remake"

if [ "$mode" = "--write" ]; then
  rm -rf "$pack/gfx" "$pack/sfx" "$pack/bgm"
  "$gen" --remake-art "$art"
  "$gen" "$pack" --digest "$digest"
  exit 0
fi

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
"$gen" "$tmp/pack" --needs "$pack" --digest "$tmp/music.digest" >/dev/null
"$gen" --remake-art "$tmp/art"
status=0
diff -rq "$tmp/art" "$art" || status=1
cmp -s "$tmp/music.digest" "$digest" || { echo "media: the music digest differs"; status=1; }
for dir in gfx sfx bgm; do
  if ! diff -rq "$tmp/pack/$dir" "$pack/$dir"; then status=1; fi
done
if [ "$status" -ne 0 ]; then
  echo "media: data/base differs from the generator's output; run scripts/media.sh --write" >&2
  exit 1
fi
echo "media: data/base matches the generator"
