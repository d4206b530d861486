#!/usr/bin/env bash
# Builds the test suite with ThreadSanitizer and runs the tests that drive several threads at once.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-tsan}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVOLO_BUILD_PLUGINS=OFF \
  -DTARVOLO_BUILD_BENCH=OFF -DTARVOLO_SANITIZE=thread >/dev/null
cmake --build "$build" --target TarvoloTests -j "$(nproc)"
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" \
  "$build/bin/TarvoloTests" --gtest_filter='*ThreadSafety*:*Concurrent*'
