#!/usr/bin/env bash
# Runs one command inside the emulated 32-bit Debian (tools/make-i686-system.sh makes it on first use) and
# returns its exit status; its output appears here as it runs.
#
#   tools/i686-run.sh [--timeout SECONDS] [--no-session] COMMAND [ARGUMENT...]
#
# The command runs in the repository's folder, which the system shares at the same path (so build/ and
# everything the command writes there is the host's), with 32-bit Wine in a prefix of the system's own and,
# unless --no-session, a virtual display and a warm wineserver (tools/session.sh). The system's disk is not
# changed. One run boots the system (about 10 s) and powers it off again.
#
# QV_I686_CPUS (default: this machine's cores, at most 8) and QV_I686_MEMORY (MiB, default 3072) size it.
set -euo pipefail
tools=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$tools/.." && pwd)

timeout_s=3600
session=1
system=
writable=
while [ $# -gt 0 ]; do
  case $1 in
    --timeout) timeout_s=$2; shift 2 ;;
    --no-session) session=; shift ;;
    # Used by make-i686-system.sh: boot a system that is being made, and keep what the command changes.
    --system) system=$2; shift 2 ;;
    --writable) writable=1; shift ;;
    --) shift; break ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--timeout SECONDS] [--no-session] COMMAND [ARGUMENT...]" >&2; exit 2; }
[ -n "$system" ] || system=$("$tools/make-i686-system.sh")

cpus=${QV_I686_CPUS:-$(nproc)}
[ "$cpus" -le 8 ] || cpus=8
memory=${QV_I686_MEMORY:-3072}

# The public test data that the tests look for beside the repository (or beside a folder above it), shared at
# its own path too.
testdata=
up=$repo
while [ "$up" != / ]; do
  up=$(dirname "$up")
  if [ -d "$up/shared/testdata" ]; then
    testdata=$up/shared/testdata
    break
  fi
done

job=$(mktemp -d /tmp/quorvel-i686-job.XXXXXX)
console=$job/console.log
qemu_pid=
# The emulated system ends with this script, however it ends.
trap '[ -z "$qemu_pid" ] || kill "$qemu_pid" 2>/dev/null; rm -rf "$job"' EXIT
trap 'exit 143' INT TERM HUP
# Lines that mark where the command's output starts and ends on the console, with its exit status.
mark=quorvel-$RANDOM$RANDOM
{
  echo 'export QV_WINEPREFIX=/var/lib/quorvel/wineprefix TERM=dumb'
  printf 'repo=%q\n' "$repo"
  # cache=loose: with the other cache modes Wine maps the programs' code from the shared folder as zeros.
  echo 'mkdir -p "$repo" && mount -t 9p -o trans=virtio,version=9p2000.L,cache=loose,msize=262144 quorvel-repo "$repo" && cd "$repo" || exit'
  if [ -n "$testdata" ]; then
    printf 'testdata=%q\n' "$testdata"
    echo 'mkdir -p "$testdata" && mount -t 9p -o trans=virtio,version=9p2000.L,cache=loose,ro quorvel-testdata "$testdata"'
  fi
  printf 'echo %q\n' "$mark BEGIN"
  [ -n "$session" ] && echo 'source tools/session.sh; qv_session_start'
  printf 'echo %q\n' "$mark READY"
  printf '%q ' "$@"
  echo
  echo 'status=$?'
  [ -n "$session" ] && echo 'qv_session_stop'
  echo 'cd /; sync'
  printf 'echo %q $status\n' "$mark END"
} >"$job/job"

disk=file=$system/root.img,format=raw,if=virtio,cache=unsafe
[ -n "$writable" ] || disk+=,snapshot=on
# -smap off: with it, every Wine process crashes the guest kernel under QEMU 7.2's TCG.
qemu=(qemu-system-i386 -nodefaults -no-user-config -machine pc -accel tcg,thread=multi -cpu max,-smap
  -smp "$cpus" -m "$memory" -display none -monitor none -serial stdio -no-reboot -nic none
  -kernel "$system/vmlinuz" -initrd "$system/initrd.img"
  -append "root=/dev/vda rw console=ttyS0 quiet loglevel=3 panic=-1 mitigations=off init=/usr/local/sbin/quorvel-init"
  -drive "$disk"
  -fsdev "local,id=job,path=$job,security_model=none" -device virtio-9p-pci,fsdev=job,mount_tag=quorvel-job
  -fsdev "local,id=repo,path=$repo,security_model=none,multidevs=remap"
  -device virtio-9p-pci,fsdev=repo,mount_tag=quorvel-repo)
[ -z "$testdata" ] || qemu+=(-fsdev "local,id=testdata,path=$testdata,security_model=none,readonly=on"
  -device virtio-9p-pci,fsdev=testdata,mount_tag=quorvel-testdata)

status=
inside=
t0=$SECONDS
mkfifo "$job/.qemu-output"
timeout --kill-after=10 "$timeout_s" "${qemu[@]}" </dev/null >"$job/.qemu-output" 2>&1 &
qemu_pid=$!
while IFS= read -r line; do
  line=${line%$'\r'}
  case $line in
    "$mark BEGIN")
      inside=1
      echo "i686-run.sh: booted in $((SECONDS - t0)) s" >&2
      ;;
    "$mark READY") echo "i686-run.sh: ready to run after $((SECONDS - t0)) s" >&2 ;;
    *"$mark END "*)
      # The command's last line may lack its line end.
      [ -n "${line%%"$mark END "*}" ] && printf '%s\n' "${line%%"$mark END "*}"
      status=${line##* }
      inside=
      ;;
    *) if [ -n "$inside" ]; then printf '%s\n' "$line"; else printf '%s\n' "$line" >>"$console"; fi ;;
  esac
done <"$job/.qemu-output"
wait "$qemu_pid" || true
qemu_pid=

echo "i686-run.sh: finished after $((SECONDS - t0)) s" >&2
if [ -z "$status" ]; then
  echo "i686-run.sh: the emulated system ended without finishing the command (timeout ${timeout_s} s?)" >&2
  tail -n 30 "$console" >&2 2>/dev/null || true
  exit 125
fi
exit "$status"
