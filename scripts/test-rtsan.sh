#!/usr/bin/env bash
# Builds the real-time check with clang and RealtimeSanitizer and runs it.
# Usage: scripts/test-rtsan.sh [build folder]   (TARVOLO_JOBS: parallel build jobs)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/build-env.sh"
build="${1:-$root/build-rtsan}"
CC=clang-22 CXX=clang++-22 tarvolo_configure "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARVOLO_BUILD_PLUGINS=OFF -DTARVOLO_BUILD_TESTS=OFF -DTARVOLO_BUILD_BENCH=OFF -DTARVOLO_RTSAN=ON
cmake --build "$build" --target TarvoloRealtimeCheck -j "$TARVOLO_JOBS"
export RTSAN_OPTIONS=halt_on_error=1:print_stats_on_exit=0:external_symbolizer_path=/usr/bin/llvm-symbolizer
if "$build/bin/TarvoloRealtimeCheck" --self-test >/dev/null 2>&1; then
  echo "RealtimeSanitizer did not catch a deliberate allocation: the check is not live" >&2
  exit 1
fi
"$build/bin/TarvoloRealtimeCheck"
