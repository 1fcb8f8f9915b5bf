#!/usr/bin/env bash
# Creates the project's 64-bit Wine prefix (inside the build tree) once: no window manager, Chinese font
# substitutes, Wine's own fonts copied in.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"

[ -f "$WINEPREFIX/.qv-ready-2" ] && exit 0
mkdir -p "$WINEPREFIX"
# A prefix that Wine could not make is never marked ready: the next run tries again, and this one says why.
log=$(mktemp)
status=0
DISPLAY= "$WINE" wineboot -i >"$log" 2>&1 || status=$?
"$WINESERVER" -w >/dev/null 2>&1 || true
if [ $status -ne 0 ] || [ ! -f "$WINEPREFIX/system.reg" ] || [ ! -d "$WINEPREFIX/drive_c/windows/system32" ]; then
  if [ $status -ne 0 ]; then
    echo "Making the Wine prefix $WINEPREFIX failed: wineboot -i exited with $status. Wine said:" >&2
  else
    echo "Making the Wine prefix $WINEPREFIX failed: wineboot -i left no system registry or system folder." \
      "Wine said:" >&2
  fi
  sed 's/^/  /' "$log" >&2
  rm -f "$log"
  exit 1
fi
# Wine links Desktop, Documents and the other shell folders to the user's home, which every prefix on the
# machine shares: shortcuts made by one checkout's tests would land in another's. Real folders inside the prefix.
for folder in "$WINEPREFIX"/drive_c/users/*/*; do
  if [ -L "$folder" ]; then
    rm "$folder"
    mkdir "$folder"
  fi
done

reg=$(mktemp --suffix=.reg)
# Wine links CJK glyphs into its UI fonts by file: point the links at the installed Chinese font (a list of
# strings, written as its UTF-16 bytes).
link=$(printf 'wqy-zenhei.ttc,WenQuanYi Zen Hei\0\0' | iconv -f UTF-8 -t UTF-16LE | od -An -v -tx1 |
  tr -s ' \n' ' ' | sed 's/^ //; s/ $//; s/ /,/g')
{
  echo 'Windows Registry Editor Version 5.00'
  echo
  echo '[HKEY_CURRENT_USER\Software\Wine\X11 Driver]'
  echo '"Managed"="N"'
  echo '"Decorated"="Y"'
  echo
  echo '[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes]'
  for face in 'Microsoft YaHei' '微软雅黑' 'SimSun' '宋体'; do echo "\"$face\"=\"WenQuanYi Zen Hei\""; done
  echo
  echo '[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink]'
  for face in 'Tahoma' 'Tahoma Bold' 'MS Shell Dlg' 'MS Shell Dlg 2'; do echo "\"$face\"=hex(7):$link"; done
  echo
} | sed 's/$/\r/' | { printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE; } >"$reg"
status=0
DISPLAY= "$WINE" regedit /S "Z:${reg//\//\\}" >"$log" 2>&1 || status=$?
rm -f "$reg"
if [ $status -ne 0 ]; then
  echo "Setting up the Wine prefix $WINEPREFIX failed: regedit could not import its settings (exit $status):" >&2
  sed 's/^/  /' "$log" >&2
  rm -f "$log"
  exit 1
fi
rm -f "$log"

mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
cp -n /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
"$WINESERVER" -w
touch "$WINEPREFIX/.qv-ready-2"
