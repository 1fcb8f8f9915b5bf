# Sourced: starts what the Windows programs need (a virtual display when none is set, a warm wineserver)
# and stops it again.
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"

# A virtual display of its own: Xvfb takes a free display number itself and writes it to a file, so two
# checkouts testing at once never pick the same one. Fails with Xvfb's own words when it does not start.
qv_session_start() {
  QV_XVFB_PID=
  if [ -z "${DISPLAY:-}" ]; then
    local state number=
    state=$(mktemp -d)
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$state/display" >/dev/null 2>"$state/log" &
    QV_XVFB_PID=$!
    # Under emulation on a busy machine Xvfb can take many seconds to come up.
    for _ in $(seq 600); do
      number=$(head -n 1 "$state/display" 2>/dev/null || true)
      [ -n "$number" ] && break
      kill -0 "$QV_XVFB_PID" 2>/dev/null || break
      sleep 0.1
    done
    if [ -z "$number" ]; then
      echo "The virtual display (Xvfb) did not start:" >&2
      sed 's/^/  /' "$state/log" >&2
      kill "$QV_XVFB_PID" 2>/dev/null || true
      rm -rf "$state"
      QV_XVFB_PID=
      return 1
    fi
    rm -rf "$state"
    export DISPLAY=":$number"
  fi
  # A server already running for this prefix serves us as it is.
  "$WINESERVER" -p >/dev/null 2>&1 || true
  "$WINE" wineboot >/dev/null 2>&1 || true
  qv_hold_desktop || { qv_session_stop; return 1; }
}

# The test programs' desktop, kept for the whole session by tests/session/desktop_holder.cpp (when the build has
# it): without it every test program that makes a window waits for Wine to start the desktop anew.
qv_hold_desktop() {
  local arch holder state said=
  arch=$(uname -m)
  [ "$arch" = x86_64 ] || arch=i686
  holder=${QV_DESKTOP_HOLDER:-$QV_ROOT/build/$arch/tests/qv-desktop-holder.exe}
  [ -f "$holder" ] || return 0
  state=$(mktemp -d)
  "$WINE" "$holder" >"$state/said" 2>/dev/null &
  local pid=$!
  for _ in $(seq 3000); do
    said=$(head -n 1 "$state/said" 2>/dev/null | tr -d "\r" || true)
    [ -n "$said" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  rm -rf "$state"
  [ "$said" = ready ] && return 0
  echo "The test session's desktop did not start: ${said:-the holder ended without a word}." >&2
  echo "No program can make a window in this session." >&2
  return 1
}

qv_session_stop() {
  "$WINESERVER" -k >/dev/null 2>&1 || true
  "$WINESERVER" -w >/dev/null 2>&1 || true
  if [ -n "${QV_XVFB_PID:-}" ]; then
    kill "$QV_XVFB_PID" 2>/dev/null || true
    wait "$QV_XVFB_PID" 2>/dev/null || true
  fi
}
