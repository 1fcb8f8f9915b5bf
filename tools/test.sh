#!/usr/bin/env bash
# Installs what is missing, builds both targets and runs every test: the x86_64 build's under Wine here, then
# the i686 build's under 32-bit Wine in the emulated 32-bit Debian (made on first use, in the background while
# the builds run, and kept outside the build tree). Arguments other than --host go to CTest.
#   --host: only the x86_64 build and its tests (no hardened build, no i686 build, no emulated system).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
started=$SECONDS
host_only=
if [ "${1:-}" = --host ]; then
  host_only=1
  shift
fi
timings=()
timed() {
  local name=$1 t0=$SECONDS status=0
  shift
  "$@" || status=$?
  timings+=("$(printf '%-34s %5d s%s' "$name" $((SECONDS - t0)) "$([ $status -eq 0 ] || echo "  (failed: $status)")")")
  return $status
}
system_pid=
report() {
  # A system still being made is left to finish: the next run uses it.
  [ -z "$system_pid" ] || wait "$system_pid" 2>/dev/null || true
  echo
  echo "Timings:"
  printf '  %s\n' "${timings[@]}"
  printf '  %-34s %5d s\n' "total" $((SECONDS - started))
}
trap report EXIT

if [ -n "$host_only" ]; then
  timed "install packages" "$root/tools/install-deps.sh"
  timed "build x86_64" "$root/tools/build.sh" x86_64
else
  timed "install packages" "$root/tools/install-deps.sh" --i686
  # The emulated 32-bit system, made in the background when this machine has none yet (it prints its own steps'
  # timings when it finishes).
  system_log=$(mktemp)
  "$root/tools/make-i686-system.sh" >/dev/null 2>"$system_log" &
  system_pid=$!
  # The i686 build runs its tests only: no benchmarks.
  timed "build i686" "$root/tools/build.sh" i686 -DQV_BUILD_BENCH=OFF
  timed "build x86_64" "$root/tools/build.sh" x86_64
  # The libraries and every test again with library assertions and trapping undefined-behaviour checks (not the
  # benchmarks or the designer program).
  QV_BUILD_TARGET=qv_tests timed "build x86_64-hardened" "$root/tools/build.sh" x86_64 hardened \
    -DQV_HARDENED=ON -DQV_BUILD_BENCH=OFF
fi

# The product is a 32-bit Windows GUI program.
check_product() {
header=$(i686-w64-mingw32-objdump -f "$root/build/i686/QuorvelSetup.exe")
grep -q 'file format pei-i386' <<<"$header" || { echo "QuorvelSetup.exe is not a 32-bit PE file"; exit 1; }
private=$(i686-w64-mingw32-objdump -p "$root/build/i686/QuorvelSetup.exe")
grep -q 'Subsystem.*(Windows GUI)' <<<"$private" ||
  { echo "QuorvelSetup.exe is not a GUI program"; exit 1; }
echo "build/i686/QuorvelSetup.exe: 32-bit PE, Windows GUI subsystem"
}
[ -n "$host_only" ] || check_product

failed=0
host_tests() {
  source "$root/tools/session.sh"
  qv_session_start || return 1
  local status=0
  (cd "$root/build" &&
    ctest --test-dir x86_64 --output-on-failure --timeout 900 -j "$(nproc)" "$@" &&
    { [ -n "$host_only" ] ||
      ctest --test-dir x86_64-hardened --output-on-failure --timeout 900 -j "$(nproc)" "$@"; }) ||
    status=$?
  qv_session_stop
  return $status
}
timed "tests x86_64 (+ hardened)" host_tests "$@" || failed=1
[ -z "$host_only" ] || exit $failed

# The i686 suites, all in one boot of the emulated system.
echo
echo "The i686 build's tests in the emulated 32-bit Debian:"
wait_for_system() {
  local status=0
  wait "$system_pid" || status=$?
  system_pid=
  cat "$system_log"
  rm -f "$system_log"
  return $status
}
timed "wait for the emulated system" wait_for_system
# Programs run several times slower under emulation: the mutation tests try every fourth of their inputs there
# (QV_TEST_SAMPLE; every input in the x86_64 builds above).
timed "tests i686 (emulated)" "$root/tools/i686-run.sh" --timeout 2400 bash -c \
  'QV_TEST_SAMPLE=4 ctest --test-dir build/i686 --output-on-failure --timeout 1500 -j "$(nproc)" "$@"' ctest "$@" ||
  failed=1
exit $failed
