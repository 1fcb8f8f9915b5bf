#!/usr/bin/env bash
# Installs every Debian package that building, testing and running the setup program need.
# A quick no-op when everything is already present.
#   --i686: also what makes and runs the emulated 32-bit system (tools/make-i686-system.sh, tools/i686-run.sh).
set -euo pipefail

packages=(
  g++-mingw-w64-x86-64 g++-mingw-w64-i686 binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  libz-mingw-w64
  wine64
  xvfb xauth x11-apps xdotool
  fonts-wqy-zenhei fonts-wine
  cmake ninja-build googletest libtomlplusplus-dev
  python3 python3-png python3-pil
)
if [ "${1:-}" = --i686 ]; then
  packages+=(qemu-system-x86 qemu-user-static mmdebstrap e2fsprogs)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "These Debian packages are missing: ${missing[*]}" >&2
      echo "Installing them needs root, and sudo is not installed. Run this command again as root, or have" >&2
      echo "root install them:  apt-get install --no-install-recommends ${missing[*]}" >&2
      exit 1
    fi
    sudo_cmd=(sudo)
  fi
  echo "Installing ${#missing[@]} missing Debian packages (on a fresh machine about 490 MB to download, a few minutes)..."
  # The package manager's own progress goes to a log, shown only when something fails.
  log=$(mktemp)
  export DEBIAN_FRONTEND=noninteractive
  if ! { "${sudo_cmd[@]}" apt-get update -qq && \
         "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "Installing the packages failed (the lines above are the end of apt-get's output)." >&2
    rm -f "$log"
    exit 1
  fi
  rm -f "$log"
  echo "Installed: ${missing[*]}"
fi

# The Wine prefix the build tree's programs and tests run in.
"$(dirname "${BASH_SOURCE[0]}")/setup-wineprefix.sh"
