#!/usr/bin/env bash
# Makes the emulated 32-bit Debian that runs the i686 build (see tools/i686-run.sh) from Debian's packages, once
# per machine, and prints its folder: a kernel, its initramfs and a raw ext4 image holding an i386 bookworm with
# 32-bit Wine, a virtual display, the fonts and a ready Wine prefix.
#
# The system is kept outside the build tree (QV_I686_CACHE, default /var/cache/quorvel-i386) in a folder named
# after a hash of this recipe (this script and the Wine prefix scripts), so a changed recipe makes a new one.
# Needs root (debootstrap, chroot, the binfmt handler) and the host packages of tools/install-deps.sh --i686.
set -euo pipefail
tools=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cache=${QV_I686_CACHE:-/var/cache/quorvel-i386}
recipe=$(cat "$tools/make-i686-system.sh" "$tools/setup-wineprefix.sh" "$tools/wine-env.sh" | sha256sum | cut -c1-16)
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

work=$cache/$recipe.tmp
root=$work/root
rm -rf "$work"
mkdir -p "$root"

# i386 programs run on this amd64 kernel only through qemu-user: a handler of our own, registered with flag F
# (the interpreter is opened now, so it works inside the chroot) and removed again when the root is done.
binfmt=/proc/sys/fs/binfmt_misc
handler=$binfmt/quorvel-i386
mounted_binfmt=
cleanup() {
  for m in dev/pts dev proc sys; do
    mountpoint -q "$root/$m" 2>/dev/null && umount -l "$root/$m"
  done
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

# The host's Debian mirrors (bookworm suites only), for debootstrap and for apt inside the root.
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

say "debootstrap (i386, minbase) from $mirror"
debootstrap --arch=i386 --variant=minbase --keyring=/usr/share/keyrings/debian-archive-keyring.gpg \
  bookworm "$root" "$mirror" >"$work/debootstrap.log" 2>&1 || { tail -20 "$work/debootstrap.log" >&2; exit 1; }
lap "debootstrap"

if [ -n "$sources" ]; then
  awk '{print "deb " $1 " " $2 " main"}' <<<"$sources" >"$root/etc/apt/sources.list"
fi
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
# No daemons started in the chroot, no fsync for every unpacked file, no documentation.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod +x "$root/usr/sbin/policy-rc.d"
echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/quorvel-unsafe-io"
printf 'path-exclude /usr/share/doc/*\npath-exclude /usr/share/man/*\npath-exclude /usr/share/info/*\n' \
  >"$root/etc/dpkg/dpkg.cfg.d/quorvel-nodoc"
# The initramfs holds only what finds the root disk and the shared folders: building it with every module
# crawls under qemu-user.
mkdir -p "$root/etc/initramfs-tools/conf.d" "$root/usr/share/initramfs-tools/modules.d"
echo MODULES=list >"$root/etc/initramfs-tools/conf.d/quorvel"
printf '%s\n' virtio_pci virtio_blk ext4 9p 9pnet 9pnet_virtio >"$root/usr/share/initramfs-tools/modules.d/quorvel"

mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
mount -t sysfs sysfs "$root/sys"
in_root() { LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive chroot "$root" "$@"; }
in_root apt-get update -qq -o Acquire::Retries=3 >"$work/apt.log" 2>&1 || { tail -20 "$work/apt.log" >&2; exit 1; }
# cmake for ctest, python3-png for the test that decodes the PNG writer's files independently.
in_root apt-get install -y -qq --no-install-recommends -o Acquire::Retries=3 -o Dpkg::Options::=--force-confold \
  linux-image-686 wine wine32 xvfb xauth x11-apps xdotool fonts-wqy-zenhei fonts-wine busybox kmod \
  cmake python3 python3-png >>"$work/apt.log" 2>&1 || { tail -30 "$work/apt.log" >&2; exit 1; }
in_root apt-get clean
lap "packages"
cleanup
trap - EXIT
rm -f "$root/usr/sbin/policy-rc.d" "$root/etc/dpkg/dpkg.cfg.d/quorvel-unsafe-io"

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
cp -L "$root/boot/vmlinuz" "$work/vmlinuz" 2>/dev/null || cp "$root"/boot/vmlinuz-* "$work/vmlinuz"
cp -L "$root/boot/initrd.img" "$work/initrd.img" 2>/dev/null || cp "$root"/boot/initrd.img-* "$work/initrd.img"
mkfs.ext4 -q -F -L quorvel -d "$root" "$work/root.img" 6G >/dev/null
rm -rf "$root"
lap "disk image"

# The Wine prefix, made once inside the emulated system with the same scripts as the host's.
"$tools/i686-run.sh" --system "$work" --writable --no-session tools/setup-wineprefix.sh
lap "Wine prefix"

touch "$work/ready"
rm -rf "$dir"
mv "$work" "$dir"
# Systems of earlier recipes are not needed any more.
for old in "$cache"/*; do
  [ "$old" = "$dir" ] || [ ! -d "$old" ] || rm -rf "$old"
done
say "ready in $((SECONDS - started)) s: $dir"
echo "$dir"
