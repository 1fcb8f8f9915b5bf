# Sourced: starts what the Windows programs need (a virtual display when none is set, a warm wineserver and a
# desktop) and stops it again.
#
# qv_session_start [SCREENS]: SCREENS test screens (default one), each a display with a Wine prefix, wineserver
# and desktop of its own, so that suites which click, type and wait for their windows run side by side without
# seeing each other's windows, pointer, keys or registry. The first screen is the project's prefix (and the
# display already set, when there is one); the others are virtual displays with copies of that prefix, made
# afresh for the session. CTest hands one screen to each suite that needs one (the resources file
# $QV_SCREEN_RESOURCES), and tools/wine-run.sh runs the suite's program on it.
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"

# The number of test screens for this machine: one for every two cores, at most four.
qv_test_screens() {
  local cores
  cores=$(nproc)
  local screens=$((cores / 2))
  [ "$screens" -ge 1 ] || screens=1
  [ "$screens" -le 4 ] || screens=4
  echo "$screens"
}

# A virtual display of its own: Xvfb takes a free display number itself and writes it to a file, so two
# checkouts testing at once never pick the same one. Sets QV_STARTED_DISPLAY to ":N" and adds Xvfb's process to
# QV_XVFB_PIDS; fails with Xvfb's own words when it does not start.
qv_start_display() {
  local state number= pid
  state=$(mktemp -d)
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$state/display" >/dev/null 2>"$state/log" &
  pid=$!
  QV_XVFB_PIDS+=" $pid"
  # Under emulation on a busy machine Xvfb can take many seconds to come up.
  for _ in $(seq 600); do
    number=$(head -n 1 "$state/display" 2>/dev/null || true)
    [ -n "$number" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$number" ]; then
    echo "The virtual display (Xvfb) did not start:" >&2
    sed 's/^/  /' "$state/log" >&2
    rm -rf "$state"
    return 1
  fi
  rm -rf "$state"
  QV_STARTED_DISPLAY=":$number"
}

# A copy of the prefix $1 at $2. The system folders, most of its 700 MB, are only read by the programs: linked,
# not copied.
qv_copy_prefix() {
  local from=$1 to=$2 shared=(drive_c/windows/system32 drive_c/windows/syswow64 drive_c/windows/winsxs)
  rm -rf "$to"
  mkdir -p "$to"
  tar -C "$from" "${shared[@]/#/--exclude=./}" -cf - . | tar -C "$to" -xf - || return 1
  local folder
  for folder in "${shared[@]}"; do
    [ ! -d "$from/$folder" ] || cp -al "$from/$folder" "$to/$folder" || return 1
  done
}

qv_session_start() {
  local screens=${1:-1} screen
  QV_XVFB_PIDS=
  QV_SCREEN_PREFIXES=
  QV_SESSION_DIR=$(mktemp -d)
  export QV_SESSION_DIR
  if [ -z "${DISPLAY:-}" ]; then
    qv_start_display || { qv_session_stop; return 1; }
    export DISPLAY=$QV_STARTED_DISPLAY
  fi
  # A server already running for this prefix serves us as it is.
  "$WINESERVER" -p >/dev/null 2>&1 || true
  "$WINE" wineboot >/dev/null 2>&1 || true
  echo "export DISPLAY=$DISPLAY WINEPREFIX=$WINEPREFIX" >"$QV_SESSION_DIR/screen-1.env"
  local screen_list='{"id": "1", "slots": 1}' jobs=() job failed=
  # The displays one after the other (each says its number), the copies and then the desktops side by side.
  for screen in $(seq 2 "$screens"); do
    qv_start_display || { qv_session_stop; return 1; }
    QV_SCREEN_PREFIXES+=" $WINEPREFIX-screen$screen"
    echo "export DISPLAY=$QV_STARTED_DISPLAY WINEPREFIX=$WINEPREFIX-screen$screen" >"$QV_SESSION_DIR/screen-$screen.env"
    screen_list+=", {\"id\": \"$screen\", \"slots\": 1}"
    qv_copy_prefix "$WINEPREFIX" "$WINEPREFIX-screen$screen" &
    jobs+=($!)
  done
  for job in "${jobs[@]}"; do wait "$job" || failed=1; done
  [ -z "$failed" ] || { echo "The test screens' Wine prefixes could not be copied." >&2; qv_session_stop; return 1; }
  printf '{"version": {"major": 1, "minor": 0}, "local": [{"screens": [%s]}]}\n' "$screen_list" \
    >"$QV_SESSION_DIR/screens.json"
  export QV_SCREEN_RESOURCES=$QV_SESSION_DIR/screens.json
  jobs=()
  for screen in $(seq 1 "$screens"); do
    (source "$QV_SESSION_DIR/screen-$screen.env" && { "$WINESERVER" -p >/dev/null 2>&1 || true; } &&
      qv_hold_desktop) &
    jobs+=($!)
  done
  for job in "${jobs[@]}"; do wait "$job" || failed=1; done
  [ -z "$failed" ] || { qv_session_stop; return 1; }
}

# The test programs' desktop, kept for the whole session by tests/session/desktop_holder.cpp (when the build has
# it): without it every test program that makes a window waits for Wine to start the desktop anew. When the
# desktop's start outlasts Wine's wait for it (several screens' desktops starting at once on a busy machine, most
# of all in the emulated system), the holder gets no window and ends; the one started next finds the desktop that
# the first started (three holders at most).
qv_hold_desktop() {
  local arch holder state said= pid try
  arch=$(uname -m)
  [ "$arch" = x86_64 ] || arch=i686
  holder=${QV_DESKTOP_HOLDER:-$QV_ROOT/build/$arch/tests/qv-desktop-holder.exe}
  [ -f "$holder" ] || return 0
  for try in 1 2 3; do
    state=$(mktemp -d)
    "$WINE" "$holder" >"$state/said" 2>/dev/null &
    pid=$!
    for _ in $(seq 3000); do
      said=$(head -n 1 "$state/said" 2>/dev/null | tr -d "\r" || true)
      [ -n "$said" ] && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    rm -rf "$state"
    [ "$said" = ready ] && return 0
    [[ $said == "no window can be made"* ]] || break
  done
  echo "The test session's desktop did not start: ${said:-the holder ended without a word}." >&2
  echo "No program can make a window in this session." >&2
  return 1
}

qv_session_stop() {
  local prefix pid
  for prefix in "$WINEPREFIX" ${QV_SCREEN_PREFIXES:-}; do
    WINEPREFIX=$prefix "$WINESERVER" -k >/dev/null 2>&1 || true
    WINEPREFIX=$prefix "$WINESERVER" -w >/dev/null 2>&1 || true
  done
  for prefix in ${QV_SCREEN_PREFIXES:-}; do
    rm -rf "$prefix"
  done
  for pid in ${QV_XVFB_PIDS:-}; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  [ -z "${QV_SESSION_DIR:-}" ] || rm -rf "$QV_SESSION_DIR"
  QV_XVFB_PIDS=
  QV_SCREEN_PREFIXES=
}
