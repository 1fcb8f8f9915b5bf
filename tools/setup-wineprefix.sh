#!/usr/bin/env bash
# Creates the project's 64-bit Wine prefix (inside the build tree) once: no window manager, Chinese font
# substitutes, Wine's own fonts copied in.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"

[ -f "$WINEPREFIX/.qv-ready" ] && exit 0
mkdir -p "$WINEPREFIX"
DISPLAY= "$WINE" wineboot -i >/dev/null 2>&1 || true
"$WINESERVER" -w

reg=$(mktemp --suffix=.reg)
python3 - "$reg" <<'PY'
import sys
link = ('wqy-zenhei.ttc,WenQuanYi Zen Hei\0\0').encode('utf-16-le')
multi = ','.join('%02x' % b for b in link)
lines = ['Windows Registry Editor Version 5.00', '',
         r'[HKEY_CURRENT_USER\Software\Wine\X11 Driver]', '"Managed"="N"', '"Decorated"="Y"', '',
         r'[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes]']
lines += ['"%s"="WenQuanYi Zen Hei"' % face for face in ('Microsoft YaHei', '微软雅黑', 'SimSun', '宋体')]
# Wine links CJK glyphs into its UI fonts by file: point the links at the installed Chinese font.
lines += ['', r'[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink]']
lines += ['"%s"=hex(7):%s' % (face, multi) for face in ('Tahoma', 'Tahoma Bold', 'MS Shell Dlg', 'MS Shell Dlg 2')]
with open(sys.argv[1], 'w', encoding='utf-16', newline='\r\n') as f:
    f.write('\n'.join(lines) + '\n\n')
PY
DISPLAY= "$WINE" regedit /S "Z:${reg//\//\\}" >/dev/null 2>&1
rm -f "$reg"

mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
cp -n /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
"$WINESERVER" -w
touch "$WINEPREFIX/.qv-ready"
