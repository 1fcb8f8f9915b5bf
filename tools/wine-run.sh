#!/usr/bin/env bash
# Runs one Windows program of the x86_64 build under Wine in the project's prefix.
# QV_HIDE_GDIPLUS=1 hides GDI+ from it.
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
if [ "${QV_HIDE_GDIPLUS:-}" = 1 ]; then
  export WINEDLLOVERRIDES="$QV_WINE_OVERRIDES;gdiplus=d"
fi
exec "$WINE" "$@"
