#!/usr/bin/env bash
# Installs what the build, the game and the tests need. Safe to run again:
# it only touches apt or npm when something is actually missing.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
  build-essential cmake ninja-build pkg-config git clang-format
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libsdl2-ttf-dev libsdl2-mixer-dev
  libstb-dev zlib1g-dev nlohmann-json3-dev libfmt-dev libadplug-dev
  libogg-dev libvorbis-dev
  nodejs npm
  # Benchmark-only: the readers and writers timed beside ours; never linked into the game.
  rapidjson-dev libsimdjson-dev libtomlplusplus-dev
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# Node may come from elsewhere than Debian; only ask apt for it when npm is absent.
if command -v npm >/dev/null 2>&1; then
  filtered=()
  for p in "${missing[@]}"; do
    case "$p" in nodejs|npm) ;; *) filtered+=("$p") ;; esac
  done
  missing=("${filtered[@]+"${filtered[@]}"}")
fi

if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  "${sudo_cmd[@]+"${sudo_cmd[@]}"}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]+"${sudo_cmd[@]}"}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

fonts="$root/data/base/fonts"
if [ ! -f "$fonts/Galmuri11.ttf" ] || [ ! -f "$fonts/Galmuri9.ttf" ] || [ ! -f "$fonts/OFL.txt" ]; then
  echo "setup: fetching the Galmuri fonts"
  tmp="$(mktemp -d)"
  trap 'rm -rf "$tmp"' EXIT
  (cd "$tmp" && npm pack --silent galmuri >/dev/null && tar -xzf galmuri-*.tgz)
  mkdir -p "$fonts"
  found11="$(find "$tmp/package" -name 'Galmuri11.ttf' | head -n1)"
  found9="$(find "$tmp/package" -name 'Galmuri9.ttf' | head -n1)"
  licence="$(find "$tmp/package" -maxdepth 2 \( -iname 'OFL*' -o -iname 'LICENSE*' \) -type f | head -n1)"
  if [ -z "$found11" ] || [ -z "$found9" ] || [ -z "$licence" ]; then
    echo "setup: the galmuri package does not hold the expected fonts" >&2
    exit 1
  fi
  cp "$found11" "$found9" "$fonts/"
  cp "$licence" "$fonts/OFL.txt"
fi
