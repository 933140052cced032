#!/usr/bin/env bash
# Sets up, builds the optimised build and starts the game on the base pack.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
./scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release
exec ./build/release/kestrel-game/kestrel --data "$root/data/base" "$@"
