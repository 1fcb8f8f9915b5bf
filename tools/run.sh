#!/usr/bin/env bash
# Installs what is missing, builds the setup program and runs it under Wine in a window. Without a display it
# runs under a virtual one, saves a screenshot of the screen and prints the file's path.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/tools/install-deps.sh"
# The x86_64 build of the same sources runs under wine64 (the 32-bit product needs a 32-bit Wine). Only the
# program is built here, not the tests and benchmarks.
QV_BUILD_TARGET=QuorvelSetup "$root/tools/build.sh" x86_64
exe="$root/build/x86_64/QuorvelSetup.exe"

source "$root/tools/session.sh"
if [ -n "${DISPLAY:-}" ]; then
  trap qv_session_stop EXIT
  qv_session_start
  "$WINE" "$exe"
  exit 0
fi

trap qv_session_stop EXIT
qv_session_start
echo "Starting the setup program under a virtual display..."
"$WINE" "$exe" &
sleep "${QV_SCREENSHOT_DELAY:-6}"
shot="$root/build/screenshot.png"
xwd -root -silent -display "$DISPLAY" | python3 "$root/tools/xwd2png.py" "$shot"
echo "Screenshot of the setup program: $shot"
