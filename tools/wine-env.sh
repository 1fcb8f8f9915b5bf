# Sourced by the tools: where Wine is and which prefix the project uses.
QV_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX=${QV_WINEPREFIX:-$QV_ROOT/build/wineprefix}
if [ "$(uname -m)" = x86_64 ]; then
  export WINEARCH=win64
  WINE=/usr/lib/wine/wine64
else
  # The emulated 32-bit system of tools/i686-run.sh: 32-bit Wine.
  export WINEARCH=win32
  WINE=/usr/lib/wine/wine
fi
export WINEDEBUG=-all
# Wine names host files in the locale's character set: only a UTF-8 locale can hold every file name.
case "${LC_ALL:-${LC_CTYPE:-${LANG:-}}}" in
  *UTF-8* | *utf8* | *UTF8* | *utf-8*) ;;
  *) export LC_ALL=C.UTF-8 ;;
esac
# winedbg off: a crashing program ends at once instead of waiting in the debugger.
QV_WINE_OVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
export WINEDLLOVERRIDES=$QV_WINE_OVERRIDES
WINESERVER=/usr/lib/wine/wineserver
[ -x "$WINE" ] || WINE=$(command -v "${WINE##*/}" || echo "${WINE##*/}")
[ -x "$WINESERVER" ] || WINESERVER=$(command -v wineserver || echo wineserver)
