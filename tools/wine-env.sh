# Sourced by the tools: where Wine is and which prefix the project uses.
QV_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX=${QV_WINEPREFIX:-$QV_ROOT/build/wineprefix}
export WINEARCH=win64
export WINEDEBUG=-all
QV_WINE_OVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEDLLOVERRIDES=$QV_WINE_OVERRIDES
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
[ -x "$WINE" ] || WINE=$(command -v wine64 || echo wine64)
[ -x "$WINESERVER" ] || WINESERVER=$(command -v wineserver || echo wineserver)
