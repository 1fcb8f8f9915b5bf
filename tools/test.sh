#!/usr/bin/env bash
# Installs what is missing, builds both targets and runs every test: the i686 build's under 32-bit Wine in the
# emulated 32-bit Debian (made on first use, meanwhile, and kept outside the build tree), in the background while
# the x86_64 build's tests run under Wine here. Arguments other than --host go to CTest.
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
# The suites that show windows run side by side, each on a screen of its own (tools/session.sh): one for every
# two cores, at most four.
screens=$(source "$root/tools/session.sh" && qv_test_screens)
timed() {
  local name=$1 t0=$SECONDS status=0
  shift
  "$@" || status=$?
  timings+=("$(printf '%-34s %5d s%s' "$name" $((SECONDS - t0)) "$([ $status -eq 0 ] || echo "  (failed: $status)")")")
  return $status
}
i686_pid=
i686_log=
report() {
  # A run that ends early still waits for the i686 tests and shows them.
  if [ -n "$i686_pid" ]; then
    wait "$i686_pid" 2>/dev/null || true
    cat "$i686_log"
  fi
  echo
  echo "Timings:"
  printf '  %s\n' "${timings[@]}"
  [ -z "$i686_log" ] || sed -n 's/^timing: /  /p' "$i686_log.timings" 2>/dev/null || true
  printf '  %-34s %5d s\n' "total" $((SECONDS - started))
  [ -z "$i686_log" ] || rm -f "$i686_log" "$i686_log.timings"
}
trap report EXIT

# The i686 suites, all in one boot of the emulated system, once it is there. Programs run several times slower
# under emulation: the mutation tests try every fourth of their inputs there (QV_TEST_SAMPLE; every input in the
# x86_64 builds). Writes its output to $i686_log and its timings to $i686_log.timings.
# The emulated system's kernel rarely fails under emulation on a busy machine: then the system is booted again
# (three boots at most) and runs only the suites that had not finished; one that failed before stays failed.
i686_tests() {
  local t0=$SECONDS status=0 boot finished failed_before=0
  "$root/tools/make-i686-system.sh" >/dev/null || status=$?
  echo "timing: $(printf '%-32s %5d s' "emulated system ready after" $((SECONDS - started)))" >>"$i686_log.timings"
  [ $status -eq 0 ] || return $status
  t0=$SECONDS
  for boot in 1 2 3; do
    # The suites CTest has reported so far ("3/22 Test #5: codecs ....   Passed").
    finished=$(sed -n 's/^ *[0-9]*\/[0-9]* Test *#[0-9]*: \([A-Za-z0-9_]*\) .*/\1/p' "$i686_log" | paste -sd '|')
    grep -q '^ *[0-9]*/[0-9]* Test *#[0-9]*: .*\*\*\*' "$i686_log" && failed_before=1
    [ "$boot" = 1 ] || echo "The emulated system ended before the tests did: booted again for the suites that had" \
      "not finished (boot $boot of 3)."
    status=0
    "$root/tools/i686-run.sh" --once --timeout 2400 --screens "$screens" bash -c \
      'QV_TEST_SAMPLE=4 ctest --test-dir build/i686 --output-on-failure --timeout 1500 -j "$(nproc)" \
         --resource-spec-file "$QV_SCREEN_RESOURCES" "$@"' ctest "$@" ${finished:+-E "^($finished)\$"} ||
      status=$?
    [ $status -eq 125 ] || break
  done
  [ $status -ne 0 ] || [ $failed_before = 0 ] || status=1
  echo "timing: $(printf '%-32s %5d s%s' "tests i686 (emulated)" $((SECONDS - t0)) \
    "$([ $status -eq 0 ] || echo "  (failed: $status)")")" >>"$i686_log.timings"
  return $status
}

if [ -n "$host_only" ]; then
  timed "install packages" "$root/tools/install-deps.sh"
else
  timed "install packages" "$root/tools/install-deps.sh" --i686
  # The emulated 32-bit system is made meanwhile when this machine has none yet (it prints its own steps'
  # timings); the i686 build runs its tests only, without benchmarks.
  i686_log=$(mktemp)
  : >"$i686_log.timings"
  "$root/tools/make-i686-system.sh" >/dev/null 2>>"$i686_log" &
  timed "build i686" "$root/tools/build.sh" i686 -DQV_BUILD_BENCH=OFF
  # The product is a 32-bit Windows GUI program.
  header=$(i686-w64-mingw32-objdump -f "$root/build/i686/QuorvelSetup.exe")
  grep -q 'file format pei-i386' <<<"$header" || { echo "QuorvelSetup.exe is not a 32-bit PE file"; exit 1; }
  private=$(i686-w64-mingw32-objdump -p "$root/build/i686/QuorvelSetup.exe")
  grep -q 'Subsystem.*(Windows GUI)' <<<"$private" || { echo "QuorvelSetup.exe is not a GUI program"; exit 1; }
  echo "build/i686/QuorvelSetup.exe: 32-bit PE, Windows GUI subsystem"
fi

timed "build x86_64" "$root/tools/build.sh" x86_64
if [ -z "$host_only" ]; then
  # The libraries and every test again with library assertions and trapping undefined-behaviour checks (not the
  # benchmarks, the designer program or the payload, which it takes from the plain build).
  QV_BUILD_TARGET=qv_tests timed "build x86_64-hardened" "$root/tools/build.sh" x86_64 hardened \
    -DQV_HARDENED=ON -DQV_BUILD_BENCH=OFF -DQV_PAYLOAD_FROM="$root/build/x86_64/payload"
  # The i686 suites start once the compilers are done (beside them the emulated system's kernel and its timers
  # starve on a busy machine), and run beside the x86_64 tests. While the system is still being made, the run
  # waits for it (the maker holds the cache's lock).
  echo "The i686 build's tests run in the emulated 32-bit Debian in the background; their output follows the"
  echo "x86_64 tests."
  i686_tests "$@" >>"$i686_log" 2>&1 &
  i686_pid=$!
fi

failed=0
host_tests() {
  source "$root/tools/session.sh"
  qv_session_start "$screens" || return 1
  local status=0 run=(--output-on-failure --timeout 900 -j "$(nproc)" --resource-spec-file "$QV_SCREEN_RESOURCES")
  (cd "$root/build" &&
    ctest --test-dir x86_64 "${run[@]}" "$@" &&
    { [ -n "$host_only" ] || ctest --test-dir x86_64-hardened "${run[@]}" "$@"; }) ||
    status=$?
  qv_session_stop
  return $status
}
timed "tests x86_64 (+ hardened)" host_tests "$@" || failed=1
[ -z "$host_only" ] || exit $failed

echo
echo "The i686 build's tests in the emulated 32-bit Debian:"
status=0
wait "$i686_pid" || status=$?
i686_pid=
cat "$i686_log"
[ $status -eq 0 ] || failed=1
exit $failed
