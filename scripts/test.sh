#!/usr/bin/env bash
# Sets up, builds the sanitizer build and runs every test; then the Windows build, whose test programs run
# under Wine.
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
# sanitizers, which play only the first: all of them run here, in the release build. The benchmarks are
# built here too (no test runs them; the sanitizer build leaves them out), so that they keep compiling.
cmake --build --preset release --target kestrel-game-tests kestrel-bench kestrel-peers-bench
KESTREL_CAMPAIGN_ENDINGS=1 ./build/release/kestrel-game/kestrel-game-tests \
  --gtest_filter='BaseCampaignPlay.EveryRouteReachesItsEndingFromAQuickSaveAtEachChoice'
# The Windows build: its libraries built once from Debian's source packages (cached by version), the test
# programs that build for Windows so far run under Wine.
windows_tests=(kestrel-core-tests kestrel-import-tests kestrel-game-tests)
./scripts/windows-deps.sh >/dev/null
cmake --preset windows >/dev/null
cmake --build --preset windows --target "${windows_tests[@]}"
ctest --preset windows -R "^($(IFS='|'; echo "${windows_tests[*]}"))\\."
