#!/usr/bin/env bash
# Sets up, builds the optimised build and starts the game on the base pack.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
./scripts/setup.sh
cmake --preset release >/dev/null
# Only the game and what it links: the tests, benchmarks and tools are not needed to play.
cmake --build --preset release --target kestrel
# From the repository root the game finds its pack as data/base by itself; with --data it would take the
# folder as given and leave the original-data entry off the title.
exec ./build/release/kestrel-game/kestrel "$@"
