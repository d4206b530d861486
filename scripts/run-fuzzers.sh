#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz and runs each for a bounded time.
# Usage: scripts/run-fuzzers.sh [seconds per target, default 60] [build folder]
# (TARVOLO_JOBS: parallel build jobs)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/build-env.sh"
seconds="${1:-60}"
build="${2:-$root/build-fuzz}"

if command -v clang++-14 >/dev/null; then
  cc=clang-14 cxx=clang++-14 extra=""
else
  # Newer clang needs template bodies parsed at instantiation for this JUCE's headers.
  cc=clang-22 cxx=clang++-22 extra="-fdelayed-template-parsing"
fi

CC=$cc CXX=$cxx tarvolo_configure "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="$extra" -DTARVOLO_FUZZ=ON \
  -DTARVOLO_BUILD_TESTS=OFF -DTARVOLO_BUILD_BENCH=OFF
cmake --build "$build" --target PresetLoadFuzzer StateChunkFuzzer -j "$TARVOLO_JOBS"

# Seed corpus: the shipped factory presets and a few hand-made odd cases.
corpus="$build/corpus/preset-load"
mkdir -p "$corpus" "$build/artifacts"
i=0
while IFS= read -r -d '' preset; do
  cp "$preset" "$corpus/factory-$i.olv"
  i=$((i + 1))
done < <(find "$root/resources/presets" -name '*.olv' -print0 | sort -z)
cp "$root"/fuzz/seeds/*.olv "$corpus/"

# Host state chunks: the seeds are real chunks that the fuzzer writes on its first start.
chunks="$build/corpus/state-chunk"
mkdir -p "$chunks"
TARVOLO_FUZZ_WRITE_SEEDS="$chunks" "$build/bin/StateChunkFuzzer" -runs=0 "$chunks" >/dev/null 2>&1

# Both fuzzers run side by side (one core each); each log is shown when both are done.
logs="$build/logs"
mkdir -p "$logs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
"$build/bin/PresetLoadFuzzer" \
  -max_total_time="$seconds" -max_len=8192 -rss_limit_mb=2048 -timeout=10 \
  -dict="$root/fuzz/preset.dict" -artifact_prefix="$build/artifacts/" \
  -print_final_stats=1 "$corpus" > "$logs/preset-load.log" 2>&1 &
preset_pid=$!
"$build/bin/StateChunkFuzzer" \
  -max_total_time="$seconds" -max_len=16384 -rss_limit_mb=2048 -timeout=10 \
  -dict="$root/fuzz/state-chunk.dict" -artifact_prefix="$build/artifacts/state-" \
  -print_final_stats=1 "$chunks" > "$logs/state-chunk.log" 2>&1 &
chunk_pid=$!
trap 'kill "$preset_pid" "$chunk_pid" 2>/dev/null; exit 130' INT TERM

status=0
for run in "preset-load $preset_pid" "state-chunk $chunk_pid"; do
  set -- $run
  if wait "$2"; then result=passed; else result=FAILED; status=1; fi
  echo "--- $1 fuzzer: $result"
  tail -n 20 "$logs/$1.log"
done
exit $status
