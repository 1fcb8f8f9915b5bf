#!/usr/bin/env bash
# Runs one command inside the emulated 32-bit Debian (tools/make-i686-system.sh makes it on first use) and
# returns its exit status; its output appears here as it runs.
#
#   tools/i686-run.sh [--timeout SECONDS] [--no-session | --screens N] [--once] COMMAND [ARGUMENT...]
#
# The command runs in the repository's folder, which the system shares at the same path (so build/ and
# everything the command writes there is the host's), with 32-bit Wine in a prefix of the system's own and,
# unless --no-session, a virtual display and a warm wineserver (tools/session.sh; --screens N: N test screens,
# each with a display and a prefix of its own, for CTest's resources file $QV_SCREEN_RESOURCES). The system's
# disk is not changed. One run boots the system (about 10 s) and powers it off again.
#
# A watchdog boots the system a second time (once, and says so) when the first boot shows no sign of life
# within QV_I686_BOOT_LIMIT seconds (default 300), when the running system stops answering for
# QV_I686_STALL_LIMIT seconds (default 300), when the command has not finished after --timeout seconds
# (default 3600), or when the system ends before the command (its kernel, under emulation on a busy machine,
# rarely fails). A command that finishes, whatever its exit status, is never run again. With --once there is no
# second boot: a command the system did not finish ends with status 125 at once (for callers that resume it).
#
# QV_I686_CPUS (default: this machine's cores, at most 8) and QV_I686_MEMORY (MiB, default 3072) size it.
set -euo pipefail
tools=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$tools/.." && pwd)

timeout_s=3600
session=1
screens=1
boots=2
system=
writable=
while [ $# -gt 0 ]; do
  case $1 in
    --timeout) timeout_s=$2; shift 2 ;;
    --no-session) session=; shift ;;
    --screens) screens=$2; shift 2 ;;
    --once) boots=1; shift ;;
    # Used by make-i686-system.sh: boot a system that is being made, and keep what the command changes.
    --system) system=$2; shift 2 ;;
    --writable) writable=1; shift ;;
    --) shift; break ;;
    *) break ;;
  esac
done
usage="usage: $0 [--timeout SECONDS] [--no-session | --screens N] [--once] COMMAND [ARGUMENT...]"
[ $# -gt 0 ] || { echo "$usage" >&2; exit 2; }
[[ $screens =~ ^[1-8]$ ]] || { echo "$0: --screens takes 1 to 8" >&2; exit 2; }
[ -n "$system" ] || system=$("$tools/make-i686-system.sh")

cpus=${QV_I686_CPUS:-$(nproc)}
[ "$cpus" -le 8 ] || cpus=8
memory=${QV_I686_MEMORY:-3072}
boot_limit=${QV_I686_BOOT_LIMIT:-300}
stall_limit=${QV_I686_STALL_LIMIT:-300}

job=$(mktemp -d /tmp/quorvel-i686-job.XXXXXX)
qemu_pid=
stop_qemu() {
  [ -n "$qemu_pid" ] || return 0
  kill "$qemu_pid" 2>/dev/null || true
  for _ in $(seq 20); do
    kill -0 "$qemu_pid" 2>/dev/null || break
    sleep 0.5
  done
  kill -9 "$qemu_pid" 2>/dev/null || true
  wait "$qemu_pid" 2>/dev/null || true
  qemu_pid=
}
# The emulated system ends with this script, however it ends.
trap 'stop_qemu; rm -rf "$job"' EXIT
trap 'exit 143' INT TERM HUP
# Lines that mark where the command's output starts and ends on the console, with its exit status.
mark=quorvel-$RANDOM$RANDOM
{
  # The system's sign of life: a line every 5 s on its second serial port, which the watchdog below reads.
  echo '(while :; do echo; sleep 5; done) >/dev/ttyS1 2>/dev/null &'
  echo 'export QV_WINEPREFIX=/var/lib/quorvel/wineprefix TERM=dumb'
  printf 'repo=%q\n' "$repo"
  # cache=loose: with the other cache modes Wine maps the programs' code from the shared folder as zeros.
  echo 'mkdir -p "$repo" && mount -t 9p -o trans=virtio,version=9p2000.L,cache=loose,msize=262144 quorvel-repo "$repo" && cd "$repo" || exit'
  printf 'echo %q\n' "$mark BEGIN"
  # A session that cannot start fails the command with its own message.
  [ -n "$session" ] && echo "source tools/session.sh; if qv_session_start $screens; then"
  printf 'echo %q\n' "$mark READY"
  printf '%q ' "$@"
  echo
  echo 'status=$?'
  [ -n "$session" ] && echo 'else status=1; fi'
  [ -n "$session" ] && echo 'qv_session_stop'
  echo 'cd /; sync'
  printf 'echo %q $status\n' "$mark END"
} >"$job/job"

disk=file=$system/root.img,format=raw,if=virtio,cache=unsafe
[ -n "$writable" ] || disk+=,snapshot=on
# -smap off: with it, every Wine process crashes the guest kernel under QEMU 7.2's TCG.
qemu=(qemu-system-i386 -nodefaults -no-user-config -machine pc -accel tcg,thread=multi -cpu max,-smap
  -smp "$cpus" -m "$memory" -display none -monitor none -serial stdio -serial "file:$job/alive" -no-reboot -nic none
  -kernel "$system/vmlinuz" -initrd "$system/initrd.img"
  -append "root=/dev/vda rw console=ttyS0 quiet loglevel=3 panic=-1 mitigations=off init=/usr/local/sbin/quorvel-init"
  -drive "$disk"
  -fsdev "local,id=job,path=$job,security_model=none" -device virtio-9p-pci,fsdev=job,mount_tag=quorvel-job
  -fsdev "local,id=repo,path=$repo,security_model=none,multidevs=remap"
  -device virtio-9p-pci,fsdev=repo,mount_tag=quorvel-repo)

# One boot: shows the command's output, keeps the rest of the console in console.log, and sets status to the
# command's exit status or, when the system did not finish it, stuck to why the watchdog stopped it (or empty).
status=
stuck=
boot() {
  local t0=$SECONDS inside= chunk pending= rc alive=0 heard=$SECONDS ended=0 next_check=0 size
  status=
  stuck=
  rm -f "$job/alive" "$job/.qemu-output" "$job/console.log"
  : >"$job/alive"
  mkfifo "$job/.qemu-output"
  "${qemu[@]}" </dev/null >"$job/.qemu-output" 2>&1 &
  qemu_pid=$!
  exec 3<"$job/.qemu-output"
  handle() {
    case $1 in
      "$mark BEGIN")
        inside=1
        echo "i686-run.sh: booted in $((SECONDS - t0)) s" >&2
        ;;
      "$mark READY") echo "i686-run.sh: ready to run after $((SECONDS - t0)) s" >&2 ;;
      *"$mark END "*)
        # The command's last line may lack its line end.
        [ -n "${1%%"$mark END "*}" ] && printf '%s\n' "${1%%"$mark END "*}"
        status=${1##* }
        ended=$SECONDS
        inside=
        ;;
      *) if [ -n "$inside" ]; then printf '%s\n' "$1"; else printf '%s\n' "$1" >>"$job/console.log"; fi ;;
    esac
  }
  while :; do
    chunk=
    if IFS= read -r -t 5 chunk <&3; then
      handle "$pending${chunk%$'\r'}"
      pending=
    else
      rc=$?
      if [ "$rc" -le 128 ]; then
        # The system powered off.
        [ -z "$pending$chunk" ] || handle "$pending${chunk%$'\r'}"
        break
      fi
      # No whole line for 5 s (read keeps what it got of one).
      pending+=$chunk
    fi
    [ "$SECONDS" -ge "$next_check" ] || continue
    next_check=$((SECONDS + 5))
    if [ -n "$status" ]; then
      # Finished: a system that does not power off within a minute is stopped, the status stands.
      [ $((SECONDS - ended)) -lt 60 ] || { stop_qemu; break; }
      continue
    fi
    size=$(stat -c %s "$job/alive" 2>/dev/null || echo 0)
    if [ "$size" != "$alive" ]; then
      alive=$size
      heard=$SECONDS
    fi
    if [ "$alive" = 0 ] && [ $((SECONDS - t0)) -ge "$boot_limit" ]; then
      stuck="no sign of life from the emulated system within $boot_limit s of starting it"
    elif [ "$alive" != 0 ] && [ $((SECONDS - heard)) -ge "$stall_limit" ]; then
      stuck="the emulated system stopped answering for $stall_limit s"
    elif [ $((SECONDS - t0)) -ge "$timeout_s" ]; then
      stuck="the command did not finish within $timeout_s s"
    fi
    [ -z "$stuck" ] || break
  done
  exec 3<&-
  if [ -n "$stuck" ]; then
    stop_qemu
  else
    wait "$qemu_pid" 2>/dev/null || true
    qemu_pid=
  fi
  echo "i686-run.sh: finished after $((SECONDS - t0)) s" >&2
}

tell_console() {
  echo "i686-run.sh: the end of the system's console:" >&2
  tail -n 30 "$job/console.log" >&2 2>/dev/null || true
}

boot
if [ -z "$status" ] && [ "$boots" -gt 1 ]; then
  if [ -n "$stuck" ]; then
    echo "i686-run.sh: $stuck: stopped it; booting it again (second and last attempt)" >&2
  else
    echo "i686-run.sh: the emulated system ended before the command did (its kernel failed?); booting it again" \
      "(second and last attempt)" >&2
  fi
  tell_console
  boot
fi
if [ -z "$status" ]; then
  echo "i686-run.sh: the emulated system ended without finishing the command${stuck:+ ($stuck)}" >&2
  tell_console
  exit 125
fi
exit "$status"
