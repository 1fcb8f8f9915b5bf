#!/usr/bin/env bash
# Runs one Windows program of the x86_64 build under Wine in the project's prefix.
# QV_HIDE_GDIPLUS=1 hides GDI+ from it. A suite that CTest handed one of the session's screens
# (tools/session.sh) runs on that screen's display and prefix.
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
if [ -n "${CTEST_RESOURCE_GROUP_0_SCREENS:-}" ] && [ -n "${QV_SESSION_DIR:-}" ]; then
  screen=${CTEST_RESOURCE_GROUP_0_SCREENS#id:}
  source "$QV_SESSION_DIR/screen-${screen%%,*}.env"
fi
if [ "${QV_HIDE_GDIPLUS:-}" = 1 ]; then
  export WINEDLLOVERRIDES="$QV_WINE_OVERRIDES;gdiplus=d"
fi
exec "$WINE" "$@"
