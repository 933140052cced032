#!/usr/bin/env bash
# Sets up, builds the sanitizer build and runs every test.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
./scripts/setup.sh
./scripts/check-format.sh
cmake --preset asan >/dev/null
cmake --build --preset asan
ctest --preset asan
# The music takes seconds to render in a release build: check every committed media file there.
./scripts/media.sh
# Every route of the base campaign played through the screens to its ending takes minutes under the
# sanitizers, which play only the first: all of them run here, in the release build.
cmake --build --preset release --target kestrel-game-tests
KESTREL_CAMPAIGN_ENDINGS=1 ./build/release/kestrel-game/kestrel-game-tests \
  --gtest_filter='BaseCampaignPlay.EveryRouteReachesItsEndingFromAQuickSaveAtEachChoice'
