#!/usr/bin/env bash
# Installs what is missing, builds both targets and runs every test under Wine.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/tools/install-deps.sh"
"$root/tools/build.sh" i686
"$root/tools/build.sh" x86_64
# Every test again with library assertions and trapping undefined-behaviour checks.
"$root/tools/build.sh" x86_64 hardened -DQV_HARDENED=ON

# The product is a 32-bit Windows GUI program.
header=$(i686-w64-mingw32-objdump -f "$root/build/i686/QuorvelSetup.exe")
grep -q 'file format pei-i386' <<<"$header" || { echo "QuorvelSetup.exe is not a 32-bit PE file"; exit 1; }
private=$(i686-w64-mingw32-objdump -p "$root/build/i686/QuorvelSetup.exe")
grep -q 'Subsystem.*(Windows GUI)' <<<"$private" ||
  { echo "QuorvelSetup.exe is not a GUI program"; exit 1; }
echo "build/i686/QuorvelSetup.exe: 32-bit PE, Windows GUI subsystem"

source "$root/tools/session.sh"
trap qv_session_stop EXIT
qv_session_start
cd "$root/build"
ctest --test-dir x86_64 --output-on-failure --timeout 900 -j "$(nproc)" "$@"
ctest --test-dir x86_64-hardened --output-on-failure --timeout 900 -j "$(nproc)" "$@"
