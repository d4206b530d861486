#!/usr/bin/env bash
# Builds the test suites with ThreadSanitizer and runs the tests that drive several threads at once.
# Usage: scripts/test-tsan.sh [build folder]   (TARVOLO_JOBS: parallel build jobs)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/build-env.sh"
build="${1:-$root/build-tsan}"
tarvolo_configure "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVOLO_BUILD_PLUGINS=OFF \
  -DTARVOLO_BUILD_BENCH=OFF -DTARVOLO_SANITIZE=thread
cmake --build "$build" --target TarvoloTests TarvoloUiTests -j "$TARVOLO_JOBS"
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" \
  "$build/bin/TarvoloTests" --gtest_filter='*ThreadSafety*:*Concurrent*'
# The editor monkey and the window closing under a parameter-moving thread, briefly.
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" TARVOLO_MONKEY_EVENTS=150 TARVOLO_MONKEY_SECONDS=150 \
  xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bin/TarvoloUiTests" \
  --gtest_filter='EditorMonkey.*:EditorLifecycle.OpeningAndClosingWhileAnotherThreadMovesParameters'
