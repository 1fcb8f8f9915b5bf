#!/usr/bin/env bash
# Installs what is missing, builds the setup program and runs it under Wine in a window, from its first screen.
# Without a display it runs under a virtual one, saves screenshots of the welcome screen fading in and complete,
# and prints their paths.
#   --i686: the 32-bit product itself, in the emulated 32-bit Debian (tools/i686-run.sh; made on first use),
#           under its virtual display; the screenshot is saved in build/.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

if [ "${1:-}" = --i686 ]; then
  started=$SECONDS
  "$root/tools/install-deps.sh" --i686
  "$root/tools/build.sh" i686 >/dev/null
  "$root/tools/make-i686-system.sh" >/dev/null
  # Waits for the program's window (started a few seconds after the program under emulation), then lets it paint.
  "$root/tools/i686-run.sh" --timeout 900 bash -c '
    tools/wine-run.sh build/i686/QuorvelSetup.exe &
    for _ in $(seq 240); do
      xdotool search --onlyvisible --class quorvelsetup.exe >/dev/null 2>&1 && break
      sleep 0.5
    done
    sleep "$1"
    xwd -root -silent -display "$DISPLAY" >build/screenshot-i686.xwd' run "${QV_SCREENSHOT_DELAY:-3}"
  shot="$root/build/screenshot-i686.png"
  python3 "$root/tools/xwd2png.py" "$shot" <"$root/build/screenshot-i686.xwd"
  rm -f "$root/build/screenshot-i686.xwd"
  echo "Screenshot of the 32-bit setup program in the emulated 32-bit Debian ($((SECONDS - started)) s): $shot"
  exit 0
fi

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
# The welcome screen fading in (1.5 and 3 s after the start), then complete.
shoot() {
  xwd -root -silent -display "$DISPLAY" | python3 "$root/tools/xwd2png.py" "$1"
  echo "$2: $1"
}
sleep 1.5
shoot "$root/build/welcome-1.png" "The welcome screen fading in, 1.5 s after the start"
sleep 1.5
shoot "$root/build/welcome-2.png" "The welcome screen fading in, 3 s after the start"
sleep "$(python3 -c "print(max(${QV_SCREENSHOT_DELAY:-7} - 3, 0))")"
shoot "$root/build/screenshot.png" "The welcome screen, ${QV_SCREENSHOT_DELAY:-7} s after the start"
