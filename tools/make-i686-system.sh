#!/usr/bin/env bash
# Makes the emulated 32-bit Debian that runs the i686 build (see tools/i686-run.sh) from Debian's packages, once
# per machine, and prints its folder: a kernel, its initramfs and a raw ext4 image holding an i386 bookworm with
# 32-bit Wine, a virtual display, the fonts and a ready Wine prefix.
#
# The system is kept outside the build tree (QV_I686_CACHE, default /var/cache/quorvel-i386) in a folder named
# after a hash of this recipe (this script, the initramfs writer and the Wine prefix scripts), so a changed recipe
# makes a new one; the folders of other recipes stay (other checkouts may use them): delete them by hand.
# Needs root (mmdebstrap, the binfmt handler) and the host packages of tools/install-deps.sh --i686.
set -euo pipefail
tools=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cache=${QV_I686_CACHE:-/var/cache/quorvel-i386}
recipe=$(cat "$tools/make-i686-system.sh" "$tools/make-i686-initramfs.py" "$tools/setup-wineprefix.sh" "$tools/wine-env.sh" |
  sha256sum | cut -c1-16)
dir=$cache/$recipe
[ -f "$dir/ready" ] && { echo "$dir"; exit 0; }

[ "$(id -u)" -eq 0 ] || { echo "make-i686-system.sh: run as root" >&2; exit 1; }
mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9
[ -f "$dir/ready" ] && { echo "$dir"; exit 0; }

say() { echo "make-i686-system: $*" >&2; }
started=$SECONDS
step=$SECONDS
lap() { say "$1: $((SECONDS - step)) s"; step=$SECONDS; }

# A system being made is a folder NAME.tmp; under the lock, any such folder is left over from a run that was
# stopped (perhaps with the root's file systems still mounted).
for stale in "$cache"/*.tmp; do
  [ -d "$stale" ] || continue
  awk -v d="$stale/" 'index($2, d) == 1 {print $2}' /proc/mounts | sort -r | while read -r m; do
    umount "$m" 2>/dev/null || umount -l "$m"
  done
  rm -rf --one-file-system "$stale"
done
work=$cache/$recipe.tmp
root=$work/root
mkdir -p "$root"

# i386 programs run on this amd64 kernel only through qemu-user: a handler of our own, registered with flag F
# (the interpreter is opened now, so it works inside the chroot) and removed again when the root is done.
binfmt=/proc/sys/fs/binfmt_misc
handler=$binfmt/quorvel-i386
mounted_binfmt=
cleanup() {
  [ -e "$handler" ] && echo -1 >"$handler"
  [ -n "$mounted_binfmt" ] && umount "$binfmt"
  return 0
}
trap cleanup EXIT
if ! mountpoint -q "$binfmt"; then
  mount -t binfmt_misc binfmt_misc "$binfmt"
  mounted_binfmt=1
fi
[ -e "$handler" ] && echo -1 >"$handler"
printf '%s' ':quorvel-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F' \
  >"$binfmt/register"

# The host's Debian mirrors (bookworm suites only).
sources=$(
  {
    cat /etc/apt/sources.list 2>/dev/null | sed -n 's/^deb \(\[[^]]*\] \)\?\([^ ]*\) \(bookworm[^ ]*\) .*/\2 \3/p'
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] || continue
      awk '/^URIs:/ {u=$2} /^Suites:/ {for (i = 2; i <= NF; i++) s = s " " $i}
           /^$/ {for (n = split(s, a, " "); n > 0; n--) if (a[n] ~ /^bookworm/) print u, a[n]; u = s = ""}
           END {for (n = split(s, a, " "); n > 0; n--) if (a[n] ~ /^bookworm/) print u, a[n]}' "$f"
    done
    for f in /etc/apt/sources.list.d/*.list; do
      [ ! -f "$f" ] || sed -n 's/^deb \(\[[^]]*\] \)\?\([^ ]*\) \(bookworm[^ ]*\) .*/\2 \3/p' "$f"
    done
  } | sort -u
)
mirror=$(awk '$2 == "bookworm" {print $1; exit}' <<<"$sources")
mirror=${mirror:-http://deb.debian.org/debian}

# The root: apt runs here (natively) on the i386 package lists, and every package is unpacked here too, without
# dpkg or any maintainer script running under emulation (their configuring under qemu-user took most of an hour on
# a busy machine). The few things those scripts do that the tests need are done by hand below. Only what the
# system runs: the essential set, 32-bit Wine, a virtual display and its tools, the fonts, cmake for ctest,
# python3-png for the tests that check written files with an independent decoder, x11-apps for screenshots,
# busybox for the initramfs and the few commands the first program needs; no documentation, no recommended
# packages. The kernel package is not installed: the kernel and its modules are unpacked beside the root and
# tools/make-i686-initramfs.py writes a small initramfs natively.
say "root (i386) from $mirror"
mirrors=()
while read -r uri suite; do
  [ -n "$uri" ] && mirrors+=("deb $uri $suite main")
done <<<"$sources"
[ ${#mirrors[@]} -gt 0 ] || mirrors=("deb $mirror bookworm main")
export QV_KERNEL_DIR=$work/kernel
# --skip=check/qemu: the few i386 programs run below go through the handler registered above.
mmdebstrap --mode=root --variant=extract --arch=i386 --skip=check/qemu \
  --hook-dir=/usr/share/mmdebstrap/hooks/merged-usr \
  --keyring=/usr/share/keyrings/debian-archive-keyring.gpg \
  --aptopt='Acquire::Retries "3"' --aptopt='APT::Install-Recommends "false"' --aptopt='Acquire::Languages "none"' \
  --include='?essential' --include='mawk,mount,busybox-static,wine,wine32,xvfb,xdotool,x11-apps,fonts-wqy-zenhei,fonts-wine,cmake,python3-png' \
  --extract-hook='mkdir -p "$QV_KERNEL_DIR" && cd "$QV_KERNEL_DIR" &&
    kernel=$(APT_CONFIG=$MMDEBSTRAP_APT_CONFIG apt-cache depends linux-image-686 | sed -n "s/^ *Depends: \(linux-image-[^ ]*\)$/\1/p" | head -1) &&
    APT_CONFIG=$MMDEBSTRAP_APT_CONFIG apt-get download -q -o APT::Sandbox::User=root "$kernel" &&
    dpkg-deb -x linux-image-*.deb . && rm linux-image-*.deb' \
  bookworm "$root" "${mirrors[@]}" >"$work/mmdebstrap.log" 2>&1 || { tail -30 "$work/mmdebstrap.log" >&2; exit 1; }

# No documentation or translations (removed afterwards: mmdebstrap's filter while unpacking is many times slower).
rm -rf "$root"/usr/share/{doc,man,info,locale}
# What the maintainer scripts would have done and the system needs: the users and groups, the name service's
# table, the shell and awk links, Wine's zlib, the libraries' cache and the fonts' cache.
mkdir -p "$root/usr/local/sbin" "$root/usr/local/bin"
cp "$root/usr/share/base-passwd/passwd.master" "$root/etc/passwd"
cp "$root/usr/share/base-passwd/group.master" "$root/etc/group"
[ -e "$root/etc/nsswitch.conf" ] || cp "$root/usr/share/libc-bin/nsswitch.conf" "$root/etc/nsswitch.conf"
[ -e "$root/usr/bin/sh" ] || ln -s dash "$root/usr/bin/sh"
[ -e "$root/usr/bin/awk" ] || ln -s mawk "$root/usr/bin/awk"
# Wine's zlib1.dll (its user32 needs it), made from MinGW's as Wine's library package does when it is configured.
zlib_in=$root/usr/i686-w64-mingw32/lib/zlib1.dll
{ head -c 64 "$zlib_in"; printf 'Wine builtin DLL\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0'; tail -c +97 "$zlib_in"; } \
  >"$root/usr/lib/i386-linux-gnu/wine/i386-windows/zlib1.dll"
chroot "$root" /sbin/ldconfig
chroot "$root" /usr/bin/fc-cache -s >/dev/null 2>&1 || true
cleanup
trap - EXIT
lap "root"

# PID 1 of the emulated system: mounts what programs need, runs the job that tools/i686-run.sh shares with it,
# and powers off.
cat >"$root/usr/local/sbin/quorvel-init" <<'EOF'
#!/bin/sh
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8
mountpoint -q /proc || mount -t proc proc /proc
mountpoint -q /sys || mount -t sysfs sysfs /sys
mountpoint -q /dev || mount -t devtmpfs devtmpfs /dev
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm
mount -t tmpfs tmpfs /run
mount -t tmpfs tmpfs /tmp
busybox hostname quorvel-i386
busybox ifconfig lo 127.0.0.1 up
mkdir -p /run/quorvel
if mount -t 9p -o trans=virtio,version=9p2000.L,cache=loose quorvel-job /run/quorvel; then
  bash /run/quorvel/job
else
  echo "quorvel-init: the job's folder is not shared"
fi
sync
umount -a -t 9p 2>/dev/null
mount -o remount,ro /
busybox poweroff -f
EOF
chmod +x "$root/usr/local/sbin/quorvel-init"
mkdir -p "$root/var/lib/quorvel"
cp "$QV_KERNEL_DIR"/boot/vmlinuz-* "$work/vmlinuz"
/usr/bin/python3 "$tools/make-i686-initramfs.py" "$(echo "$QV_KERNEL_DIR"/lib/modules/*)" "$root/bin/busybox" \
  "$work/initrd.img" virtio_pci virtio_blk crc32c_generic ext4 9p 9pnet_virtio >>"$work/mmdebstrap.log"
rm -rf "$QV_KERNEL_DIR"
mkfs.ext4 -q -F -L quorvel -d "$root" "$work/root.img" 6G >/dev/null
rm -rf "$root"
lap "disk image"

# The Wine prefix, made once inside the emulated system with the same scripts as the host's.
"$tools/i686-run.sh" --system "$work" --writable --no-session tools/setup-wineprefix.sh
lap "Wine prefix"

touch "$work/ready"
rm -rf "$dir"
mv "$work" "$dir"
say "ready in $((SECONDS - started)) s: $dir"
echo "$dir"
