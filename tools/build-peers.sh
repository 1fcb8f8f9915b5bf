#!/usr/bin/env bash
# Builds the open-source peers that bench_compare measures the own decoders against, from Debian's source
# packages of the system's release (their newest versions there), with the project's cross compiler and release
# flags: libdeflate (inflate) and libspng with Debian's MinGW zlib (PNG decode). They are built for the benchmark
# only and never linked into the product; the benchmark builds without them too and then leaves those comparisons
# out.
#
#   tools/build-peers.sh [x86_64|i686]      -> build/peers/ARCH/{include,lib}
#
# Then reconfigure and build the benchmark: tools/build.sh x86_64 && tools/wine-run.sh build/x86_64/bench_compare.exe
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
arch=${1:-x86_64}
cc=$arch-w64-mingw32-gcc-posix
ar=$arch-w64-mingw32-ar
# The flags of the project's release build (CMake's Release configuration).
cflags=(-O3 -DNDEBUG)
[ "$arch" = i686 ] && cflags+=(-msse2 -mfpmath=sse)

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

# apt-get source needs a deb-src entry for the archive the binary packages come from: the system's own release.
# An entry added here is removed again when the script ends.
added_sources=/etc/apt/sources.list.d/quorvel-peers-src.sources
remove_sources() {
  "${sudo_cmd[@]}" rm -f "$added_sources"
  "${sudo_cmd[@]}" apt-get update -qq || true
}
if [ -z "$(apt-cache showsrc libdeflate 2>/dev/null)" ]; then
  suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  [ -n "$suite" ] || { echo "build-peers.sh: the system's release has no code name in /etc/os-release" >&2; exit 1; }
  uris=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n1)
  uris=${uris:-http://deb.debian.org/debian}
  printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$uris" "$suite" | "${sudo_cmd[@]}" tee "$added_sources" >/dev/null
  trap remove_sources EXIT
  "${sudo_cmd[@]}" apt-get update -qq
fi
# The newest version of a source package the archive offers, and that version without epoch and Debian
# revision (the name of the folder apt-get source unpacks it into).
source_version() {
  local newest="" v
  for v in $(apt-cache showsrc "$1" | sed -n 's/^Version: *//p'); do
    if [ -z "$newest" ] || dpkg --compare-versions "$v" gt "$newest"; then newest=$v; fi
  done
  [ -n "$newest" ] || { echo "build-peers.sh: no source package $1" >&2; exit 1; }
  echo "$newest"
}
upstream() { local v=${1#*:}; echo "${v%-*}"; }
# dpkg-dev unpacks the source packages; libz-mingw-w64-dev is the zlib that libspng is built against.
missing=()
for p in dpkg-dev libz-mingw-w64-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

src=$root/build/peers/src
out=$root/build/peers/$arch
mkdir -p "$src"
cd "$src"
fetch() {  # apt-get warns when its sandbox user cannot write here; only a failure matters
  apt-get source -qq "$1" >"$src/apt-source.log" 2>&1 || { cat "$src/apt-source.log" >&2; exit 1; }
}
deflate_version=$(source_version libdeflate)
spng_version=$(source_version libspng)
deflate=libdeflate-$(upstream "$deflate_version")
spng=libspng-$(upstream "$spng_version")
[ -d "$deflate" ] || fetch "libdeflate=$deflate_version"
[ -d "$spng" ] || fetch "libspng=$spng_version"

rm -rf "$out"
mkdir -p "$out/include" "$out/lib" "$out/obj/libdeflate" "$out/obj/libspng"

# libdeflate: the library's C files, as its Makefile builds them (the x86 code picks its CPU features at run
# time).
for f in "$deflate"/lib/*.c "$deflate"/lib/x86/*.c; do
  "$cc" "${cflags[@]}" -std=c99 -Wall -I"$deflate" -c "$f" \
    -o "$out/obj/libdeflate/$(basename "${f%.c}").o"
done
"$ar" rcs "$out/lib/libdeflate.a" "$out"/obj/libdeflate/*.o
cp "$deflate"/libdeflate.h "$out/include/"

# libspng: one C file, static, with its default SSE2 filter code (MinGW has no ifunc, so no target clones).
"$cc" "${cflags[@]}" -std=c99 -DSPNG_STATIC -c "$spng"/spng/spng.c -o "$out/obj/libspng/spng.o"
"$ar" rcs "$out/lib/libspng.a" "$out/obj/libspng/spng.o"
cp "$spng"/spng/spng.h "$out/include/"
cp "/usr/$arch-w64-mingw32/lib/libz.a" "$out/lib/libspng-zlib.a"

rm -rf "$out/obj"
echo "peers built in build/peers/$arch: $deflate, $spng (with Debian's MinGW zlib)"
