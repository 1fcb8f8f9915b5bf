#!/usr/bin/env python3
"""Writes the initramfs of the emulated 32-bit Debian (tools/make-i686-system.sh): a static busybox, the kernel
modules that reach the system's disk and shared folders (with the modules they depend on, in loading order) and
an /init that loads them, mounts the disk and hands over to the system's own first program.

    make-i686-initramfs.py MODULES_DIR BUSYBOX OUTPUT MODULE...

MODULES_DIR is the kernel package's lib/modules/VERSION. The kernel's own initramfs tools would do the same in
minutes of emulated shell scripts; this runs natively in a second."""
import os
import struct
import sys

INIT = """#!/bin/busybox sh
b=/bin/busybox
$b mount -t devtmpfs devtmpfs /dev
exec </dev/console >/dev/console 2>&1
for m in %(modules)s; do
  $b insmod /lib/modules/$m.ko || echo "initramfs: module $m did not load"
done
n=0
while [ ! -b /dev/vda ] && [ $n -lt 300 ]; do
  $b usleep 100000
  n=$((n + 1))
done
if ! $b mount -t ext4 -o rw /dev/vda /root; then
  echo "initramfs: the system's disk cannot be mounted"
  $b poweroff -f
fi
$b mount --move /dev /root/dev
exec $b switch_root /root /usr/local/sbin/quorvel-init
"""


def modinfo(path):
    """The strings of a module's .modinfo section (a 32-bit little-endian ELF file)."""
    with open(path, 'rb') as f:
        data = f.read()
    if data[:6] != b'\x7fELF\x01\x01':
        sys.exit('make-i686-initramfs: %s is not a 32-bit little-endian ELF file' % path)
    shoff, = struct.unpack_from('<I', data, 0x20)
    shentsize, shnum, shstrndx = struct.unpack_from('<HHH', data, 0x2E)
    names_offset = struct.unpack_from('<6I', data, shoff + shstrndx * shentsize)[4]
    for i in range(shnum):
        name, _, _, _, offset, size = struct.unpack_from('<6I', data, shoff + i * shentsize)
        start = names_offset + name
        if data[start:data.index(b'\0', start)] == b'.modinfo':
            return [s.decode('utf-8', 'replace') for s in data[offset:offset + size].split(b'\0') if s]
    return []


def load_order(modules_dir, wanted):
    paths = {}
    for folder, _, files in os.walk(modules_dir):
        for f in files:
            if f.endswith('.ko'):
                paths[f[:-3].replace('-', '_')] = os.path.join(folder, f)
    order, seen = [], set()

    def visit(name):
        name = name.replace('-', '_')
        if name in seen:
            return
        seen.add(name)
        if name not in paths:
            sys.exit('make-i686-initramfs: no module %s in %s' % (name, modules_dir))
        for entry in modinfo(paths[name]):
            if entry.startswith('depends='):
                for dep in filter(None, entry[len('depends='):].split(',')):
                    visit(dep)
        order.append(name)

    for name in wanted:
        visit(name)
    return [(name, paths[name]) for name in order]


class Cpio:
    """An archive in the kernel's "newc" format."""

    def __init__(self):
        self.out = bytearray()
        self.inode = 0

    def add(self, name, mode, data=b'', rdev=(0, 0)):
        self.inode += 1
        encoded = name.encode() + b'\0'
        fields = (self.inode, mode, 0, 0, 2 if mode & 0o040000 else 1, 0, len(data), 0, 0, rdev[0], rdev[1],
                  len(encoded), 0)
        self.out += b'070701' + b''.join(b'%08X' % v for v in fields) + encoded
        self.out += b'\0' * (-len(self.out) % 4) + data
        self.out += b'\0' * (-len(self.out) % 4)


def main(modules_dir, busybox, output, *wanted):
    modules = load_order(modules_dir, wanted)
    archive = Cpio()
    for folder in ('bin', 'dev', 'lib', 'lib/modules', 'proc', 'root'):
        archive.add(folder, 0o040755)
    # The kernel gives /init this console as its standard input and output.
    archive.add('dev/console', 0o020600, rdev=(5, 1))
    with open(busybox, 'rb') as f:
        archive.add('bin/busybox', 0o100755, f.read())
    for name, path in modules:
        with open(path, 'rb') as f:
            archive.add('lib/modules/%s.ko' % name, 0o100644, f.read())
    archive.add('init', 0o100755, (INIT % {'modules': ' '.join(name for name, _ in modules)}).encode())
    archive.add('TRAILER!!!', 0)
    with open(output, 'wb') as f:
        f.write(archive.out)
    print('initramfs: ' + ' '.join(name for name, _ in modules))


if __name__ == '__main__':
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    main(*sys.argv[1:])
