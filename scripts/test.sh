#!/usr/bin/env bash
# Sets up, builds the sanitizer build and runs every test; then the Windows build, whose test programs run
# under Wine. Each program is compiled once per build: the sanitizer build also makes the media generator
# and the benchmarks, and the Windows build, the only optimised one here, plays the campaign's endings. Both
# compile the test programs' files in batches, a third to a half less work than one file at a time.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
./scripts/setup.sh
./scripts/check-format.sh
cmake --preset asan -DKESTREL_TEST_BATCHES=ON >/dev/null
cmake --build --preset asan
ctest --preset asan
# Every committed media file regenerated and compared, with the generator the sanitizer build just made.
KESTREL_MEDIA_PRESET=asan ./scripts/media.sh
# The Windows build: its libraries built once from Debian's source packages (cached by version), its test
# programs run under Wine, every route of the base campaign among them (kestrel-game-tests.endings).
windows_tests=(kestrel-core-tests kestrel-import-tests kestrel-game-tests)
./scripts/windows-deps.sh >/dev/null
cmake --preset windows -DKESTREL_TEST_BATCHES=ON >/dev/null
cmake --build --preset windows --target "${windows_tests[@]}"
ctest --preset windows -R "^($(IFS='|'; echo "${windows_tests[*]}"))\\."
