#!/usr/bin/env bash
# Makes the Wine prefix that the Windows tests share, once:
#   wine_prefix.sh PREFIX
# A prefix that is already complete is left as it is.
set -euo pipefail
. "$(dirname "$0")/wine_env.sh" "$1"
if [ -f "$WINEPREFIX/system.reg" ] && [ -f "$WINEPREFIX/.glimmerbox-ready" ]; then
  exit 0
fi
mkdir -p "$WINEPREFIX"
# Without a display Wine makes the prefix all the same.
env -u DISPLAY wineboot --init >/dev/null 2>&1
# The tests that CTest runs through Wine directly make no menu entries or
# file types of the Linux desktop either (WINEDLLOVERRIDES of wine_env.sh).
wine reg add 'HKCU\Software\Wine\DllOverrides' /v winemenubuilder.exe /t REG_SZ /d '' /f >/dev/null 2>&1
wineserver -w
touch "$WINEPREFIX/.glimmerbox-ready"
