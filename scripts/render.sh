#!/usr/bin/env bash
# Sets up, builds the off-line renderer and renders a demo through the plug-in's processor.
# Usage: scripts/render.sh [tarvolo-render arguments...]   (default: a chord through the default patch)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"

build="$root/build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target TarvoloRender -j "$(nproc)"

mkdir -p "$root/out"
if [ $# -eq 0 ]; then
  set -- -s chord -d 6 -o "$root/out/tarvolo-demo.wav"
fi
"$build/bin/tarvolo-render" "$@"
