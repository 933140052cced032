#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 19 (the first clang whose C++23 mode works with this libstdc++)
# and runs one of them. Usage: scripts/fuzz.sh [target] [seconds]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
target="${1:-toml_fuzz}"
seconds="${2:-600}"

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
missing=()
for p in clang-19 libclang-rt-19-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  "${sudo_cmd[@]+"${sudo_cmd[@]}"}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]+"${sudo_cmd[@]}"}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "$target"
corpus="build/fuzz/corpus/$target"
mkdir -p "$corpus"
# Inputs that once crashed a target are read along with the corpus, so a run starts from them.
seeds=()
case "$target" in
  sound_fuzz) seeds=(kestrel-game/tests/data/sound/regression) ;;
  png_fuzz) seeds=(kestrel-import/art/remake) ;;
esac
dict=()
if [ -f "fuzz/${target%_fuzz}.dict" ]; then dict=(-dict="fuzz/${target%_fuzz}.dict"); fi
exec "build/fuzz/fuzz/$target" "$corpus" "${seeds[@]+"${seeds[@]}"}" "${dict[@]+"${dict[@]}"}" -max_total_time="$seconds" -print_final_stats=1
