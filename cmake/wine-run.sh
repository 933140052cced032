#!/bin/sh
# wine-run.sh PREFIX PROGRAM [ARGS...]: runs a Windows program under Wine in the Wine prefix PREFIX, made on
# first use. The test programs of the Windows build run through it.
set -eu
prefix="$1"
shift
wine="${KESTREL_WINE:-$(command -v wine64 || echo /usr/lib/wine/wine64)}"
export WINEPREFIX="$prefix"
export WINEDEBUG="${WINEDEBUG:--all}"
# No .NET or HTML engine: nothing here needs them, and Wine would offer to download them.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$(dirname "$prefix")"
  # Test programs start in parallel: one of them makes the prefix, the others wait for it.
  flock "$prefix.lock" sh -c '[ -f "$WINEPREFIX/system.reg" ] || "$1" wineboot -i' sh "$wine" >/dev/null 2>&1 || true
fi
exec "$wine" "$@"
