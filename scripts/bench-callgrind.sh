#!/usr/bin/env bash
# Instructions per stereo frame of the audio callback under callgrind, for the default, heavy and
# full patches at 512-sample blocks. Builds nothing: pass a Release build folder holding
# bin/TarvoloBench (built with -DTARVOLO_BUILD_BENCH=ON).
# Usage: scripts/bench-callgrind.sh [build-folder]   (default: build-release)
# TARVOLO_BENCH_MIN_TIME: seconds each patch runs under the benchmark's clock (default 0.1).
set -euo pipefail
build="${1:-build-release}"
bench="$build/bin/TarvoloBench"
[ -x "$bench" ] || { echo "no $bench: build TarvoloBench in Release first" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }

blockSize=512
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

for patch in 0 1 2; do
  cg="$out/$patch.cg"
  valgrind --tool=callgrind --callgrind-out-file="$cg" --toggle-collect='*timedProcessBlock*' \
    "$bench" --benchmark_filter="processBlockBench/$patch/$blockSize\$" --benchmark_min_time="${TARVOLO_BENCH_MIN_TIME:-0.1}" \
    >"$out/$patch.log" 2>&1 || { cat "$out/$patch.log" >&2; exit 1; }
  # Every timed block counts, the benchmark's trial rounds too: count the calls into the processor
  # (only the timed function makes them while collecting). Names are compressed: "(id) name" at
  # first, "(id)" later.
  awk -v patch="$patch" -v blockSize="$blockSize" '
    function named(s,   id) {
      id = s; sub (/^c?fn=/, "", id); sub (/ .*/, "", id)
      if (s ~ / /) { sub (/^[^ ]* /, "", s); names[id] = s }
      return names[id]
    }
    /^fn=/ { named($0); next }
    /^cfn=/ { toProcess = (named($0) ~ /^TarvoloAudioProcessor::processBlock\(/); next }
    /^calls=/ { if (toProcess) { split ($1, c, "="); blocks += c[2] } toProcess = 0; next }
    /^(summary|totals):/ { total = $2 }
    END {
      split ("default heavy full", patchNames, " ")
      if (blocks == 0) { print patchNames[patch + 1] ": no timed blocks found" > "/dev/stderr"; exit 1 }
      printf "%-8s %4d blocks %12d instr %7.0f instr/frame\n", patchNames[patch + 1], blocks, total,
             total / (blocks * blockSize)
    }' "$cg"
done
