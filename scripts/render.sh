#!/usr/bin/env bash
# Sets up, builds the off-line renderer (Release, in build-release/) and renders a demo through
# the plug-in's processor.
# Usage: scripts/render.sh [tarvolo-render arguments...]   (default: a chord through the default patch)
# TARVOLO_JOBS: parallel build jobs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
source "$root/scripts/build-env.sh"

# The same configuration as the Release stage of scripts/test.sh, which also builds the
# benchmarks here; the test builds live in other folders.
build="${TARVOLO_BUILD_ROOT:-$root}/build-release"
tarvolo_configure "$build" -DCMAKE_BUILD_TYPE=Release -DTARVOLO_BUILD_TESTS=OFF \
  -DTARVOLO_BUILD_PLUGINS=OFF -DTARVOLO_BUILD_BENCH=ON
cmake --build "$build" --target TarvoloRender -j "$TARVOLO_JOBS"

mkdir -p "$root/out"
if [ $# -eq 0 ]; then
  set -- -s chord -d 6 -o "$root/out/tarvolo-demo.wav"
fi
"$build/bin/tarvolo-render" "$@"
