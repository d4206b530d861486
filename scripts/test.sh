#!/usr/bin/env bash
# Sets up, builds and runs the tests.
#
#   scripts/test.sh           every stage, in order (what CI runs):
#                               1. main build (GCC) and every CTest entry: unit, golden, slow, the
#                                  editor-side ui binary and the plug-ins in real hosts
#                               2. the unit suite built with clang and floating-point contraction
#                               3. the unit and ui suites under AddressSanitizer + UBSan
#                               4. the thread-safety tests under ThreadSanitizer
#                               5. the real-time check under RealtimeSanitizer
#                               6. the fuzzers, bounded
#                               7. the Release build of the renderer and the benchmarks
#   scripts/test.sh --quick   the main build of the unit suite and its unit and golden tests only
#
# Environment: TARVOLO_JOBS (parallel jobs, default: the number of processors), TARVOLO_BUILD_ROOT
# (where the build folders go, default: the repository), TARVOLO_PRUNE_BUILDS=1 (remove each
# build folder once the last stage that uses it has passed; CI sets it, since all of them together
# take about 5.5 GB). The compiler cache (ccache) is used whenever it is installed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

quick=0
case "${1:-}" in
  "") ;;
  --quick) quick=1 ;;
  *) echo "usage: $0 [--quick]" >&2; exit 2 ;;
esac

bash "$root/scripts/setup.sh"
source "$root/scripts/build-env.sh"

out="${TARVOLO_BUILD_ROOT:-$root}"
started=$(date +%s)
timings=()

# Free space where the build folders go, in MB.
free_mb() {
  mkdir -p "$out"
  df -Pm "$out" | awk 'NR == 2 { print $4 }'
}
# prune <build folder>: with TARVOLO_PRUNE_BUILDS=1, the folder of a passed stage goes.
prune() {
  if [ "${TARVOLO_PRUNE_BUILDS:-0}" = 1 ]; then
    rm -rf "$1"
  fi
}

step_name=""
step_start=0
step() {
  finish_step
  step_name="$*"
  step_start=$(date +%s)
  printf '\n=== %s ===\n' "$step_name"
}
finish_step() {
  if [ -n "$step_name" ]; then
    timings+=("$(printf '%5d s  %s (%s MB free after)' $(( $(date +%s) - step_start )) "$step_name" "$(free_mb)")")
  fi
  step_name=""
}
report() {
  finish_step
  printf '\n=== timings ===\n'
  printf '%s\n' "${timings[@]}"
  printf '%5d s  total\n' $(( $(date +%s) - started ))
}

# The main build: GCC, RelWithDebInfo, without the benchmarks (they are built in Release below).
configure_main() {
  tarvolo_configure "$out/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVOLO_BUILD_BENCH=OFF
}

if [ "$quick" = 1 ]; then
  step "main build: unit suite"
  configure_main
  cmake --build "$out/build" --target TarvoloTests -j "$TARVOLO_JOBS"
  step "unit and golden tests"
  ctest --test-dir "$out/build" -L '^(unit|golden)$' --output-on-failure -j "$TARVOLO_JOBS"
  report
  echo "quick run passed (the full run is: scripts/test.sh)"
  exit 0
fi

# A full run writes about 5.5 GB of build folders (at most about 2 GB at once with pruning) and the compiler
# cache; a full disk shows up as a compiler failing in a late stage, so say so at the start.
if [ "$(free_mb)" -lt 8000 ]; then
  echo "warning: only $(free_mb) MB free under $out; a full run needs about 6 GB (2.5 GB with TARVOLO_PRUNE_BUILDS=1)" >&2
fi

step "main build"
configure_main
cmake --build "$out/build" -j "$TARVOLO_JOBS"

step "main tests: unit, golden, slow, ui, hosts"
ctest --test-dir "$out/build" --output-on-failure -j "$TARVOLO_JOBS"

step "clang with floating-point contraction"
# Contraction only changes the arithmetic where the target has fused multiply-add.
contraction="-ffp-contract=fast"
if grep -qw fma /proc/cpuinfo 2>/dev/null; then
  contraction="$contraction -march=x86-64-v3"
else
  echo "note: this processor has no fused multiply-add; building with $contraction only" >&2
fi
CC=clang-22 CXX=clang++-22 tarvolo_configure "$out/build-clang" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fdelayed-template-parsing $contraction" \
  -DTARVOLO_BUILD_PLUGINS=OFF -DTARVOLO_BUILD_BENCH=OFF
cmake --build "$out/build-clang" --target TarvoloTests -j "$TARVOLO_JOBS"
ctest --test-dir "$out/build-clang" -L '^(unit|golden|slow)$' --output-on-failure -j "$TARVOLO_JOBS"
prune "$out/build-clang"

step "Ardour: VST3 and LV2 sessions"
bash "$root/scripts/host-ardour.sh" "$out/build"
prune "$out/build"

step "AddressSanitizer + UndefinedBehaviorSanitizer"
tarvolo_configure "$out/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVOLO_BUILD_PLUGINS=OFF \
  -DTARVOLO_BUILD_BENCH=OFF -DTARVOLO_SANITIZE=address,undefined
cmake --build "$out/build-asan" --target TarvoloTests TarvoloUiTests -j "$TARVOLO_JOBS"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$out/build-asan" -L '^(unit|golden|slow|ui)$' --output-on-failure -j "$TARVOLO_JOBS"
prune "$out/build-asan"

step "ThreadSanitizer"
bash "$root/scripts/test-tsan.sh" "$out/build-tsan"
prune "$out/build-tsan"

step "RealtimeSanitizer"
bash "$root/scripts/test-rtsan.sh" "$out/build-rtsan"
prune "$out/build-rtsan"

step "fuzzers (bounded)"
bash "$root/scripts/run-fuzzers.sh" 60 "$out/build-fuzz"
prune "$out/build-fuzz"

step "Release build: renderer and benchmarks"
tarvolo_configure "$out/build-release" -DCMAKE_BUILD_TYPE=Release -DTARVOLO_BUILD_TESTS=OFF \
  -DTARVOLO_BUILD_PLUGINS=OFF -DTARVOLO_BUILD_BENCH=ON
cmake --build "$out/build-release" --target TarvoloRender TarvoloBench -j "$TARVOLO_JOBS"
demo="$(mktemp -d "${TMPDIR:-/tmp}/tarvolo-demo.XXXXXX")"
trap 'rm -rf "$demo"' EXIT
"$out/build-release/bin/tarvolo-render" -s chord -d 2 -o "$demo/demo.wav"
[ -s "$demo/demo.wav" ] || { echo "the renderer wrote no demo" >&2; exit 1; }
"$out/build-release/bin/TarvoloBench" --benchmark_min_time=0.01 > "$demo/bench.txt"
grep -q realtime_x "$demo/bench.txt" || { cat "$demo/bench.txt" >&2; echo "the benchmarks reported nothing" >&2; exit 1; }

report
echo "all test stages passed"
