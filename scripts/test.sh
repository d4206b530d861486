#!/usr/bin/env bash
# Sets up, builds and runs every test: the main suite with the plug-in formats in real hosts,
# then the suite again under AddressSanitizer + UndefinedBehaviorSanitizer, the thread-safety
# tests under ThreadSanitizer, the real-time check under RealtimeSanitizer and the fuzzers.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"

jobs="$(nproc)"
out="${TARVOLO_BUILD_ROOT:-$root}"

step() { printf '\n=== %s ===\n' "$*"; }

step "main build and tests"
cmake -S "$root" -B "$out/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$out/build" -j "$jobs"
ctest --test-dir "$out/build" --output-on-failure -j "$jobs"

step "Ardour: VST3 and LV2 sessions"
bash "$root/scripts/host-ardour.sh" "$out/build"

step "AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S "$root" -B "$out/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVOLO_BUILD_PLUGINS=OFF \
  -DTARVOLO_BUILD_BENCH=OFF -DTARVOLO_SANITIZE=address,undefined >/dev/null
cmake --build "$out/build-asan" --target TarvoloTests TarvoloUiTests -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$out/build-asan" --output-on-failure -j "$jobs"

if [ -x "$root/scripts/test-tsan.sh" ]; then
  step "ThreadSanitizer"
  bash "$root/scripts/test-tsan.sh" "$out/build-tsan"
fi

step "RealtimeSanitizer"
bash "$root/scripts/test-rtsan.sh" "$out/build-rtsan"

if [ -x "$root/scripts/run-fuzzers.sh" ]; then
  step "fuzzers (bounded)"
  bash "$root/scripts/run-fuzzers.sh" 60 "$out/build-fuzz"
fi

step "all test stages passed"
