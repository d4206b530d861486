#!/usr/bin/env bash
# Runs the built LV2 bundle in jalv on a private JACK dummy server and compares what jalv's
# instance plays with the off-line renderer's output for the same input and settings.
#
#   scripts/host-lv2-jalv.sh <build-dir>
#
# 1. lv2info describes the plug-in (name, maker and its mailto: address, ports) and the bundle
#    lists its 39 parameters.
# 2. Settings whose sound does not depend on the LFO start phases (which each instance draws at
#    random): mix 0 and level -6 dB, loaded into jalv as an LV2 state file (jalv's console cannot
#    set LV2 parameters). The recording must match the renderer sample for sample.
# 3. Default settings: the chorus differs from run to run, so level and octave-band spectrum per
#    channel must match the renderer's within a tolerance, and the recording must differ from the
#    effect's dry path by as much as the renderer's output does.
#
# Every step has a timeout; every process started here is stopped on exit. Exit status 0 when
# everything matched. TARVOLO_KEEP_HOST_FILES=1 keeps the work folder (WAV files, logs).
set -euo pipefail

usage() { echo "usage: $0 <build-dir>" >&2; exit 2; }
[ $# -eq 1 ] || usage
build="$(cd "$1" && pwd)" || usage

uri="https://olvrin.audio/plugins/tarvolo"
rate=48000
period=512
seconds=3

bundle=""
for candidate in "$build"/Tarvolo_artefacts/*/LV2/Tarvolo.lv2; do
  if [ -f "$candidate/manifest.ttl" ] && [ -f "$candidate/dsp.ttl" ]; then bundle="$candidate"; break; fi
done
render="$build/bin/tarvolo-render"
wavtool="$build/bin/tarvolo-wavtool"
make_state="$build/bin/tarvolo-lv2-state"

fail() { echo "host-lv2-jalv: FAILED: $*" >&2; exit 1; }

[ -n "$bundle" ] || fail "no built LV2 bundle under $build/Tarvolo_artefacts"
for tool in "$render" "$wavtool" "$make_state"; do
  [ -x "$tool" ] || fail "missing $tool (build the project first)"
done
for tool in jackd jack_wait jack_lsp jalv jack_capture sndfile-jackplay lv2info timeout; do
  command -v "$tool" >/dev/null || fail "missing $tool (scripts/setup.sh installs it)"
done

work="$(mktemp -d "${TMPDIR:-/tmp}/tarvolo-jalv.XXXXXX")"
pids=()

stop_processes() {
  local pid
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 1 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  pids=()
}

cleanup() {
  local status=$?
  exec 7>&- 8>&-
  stop_processes
  if [ "${TARVOLO_KEEP_HOST_FILES:-0}" = 1 ] || [ $status -ne 0 ]; then
    echo "host-lv2-jalv: files kept in $work" >&2
  else
    rm -rf "$work"
  fi
  exit $status
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The plug-in creates its preset folders below HOME; JACK keeps its sockets below the temp folder.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
mkdir -p "$HOME"
export LV2_PATH="$(dirname "$bundle")"
export JACK_DEFAULT_SERVER="tarvolo-jalv-$$"
export JACK_NO_AUDIO_RESERVATION=1
export JACK_NO_START_SERVER=1

timings=()
step_start=0
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
step() { step_start=$(now_ms); echo "--- $*"; }
step_done() {
  local ms=$(( $(now_ms) - step_start ))
  timings+=("$(printf '%4d.%02d s  %s' $(( ms / 1000 )) $(( ms % 1000 / 10 )) "$1")")
}

wait_for_port() { # port, seconds
  local deadline=$(( $(date +%s) + $2 ))
  until timeout 5 jack_lsp 2>/dev/null | grep -qx "$1"; do
    [ "$(date +%s)" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

wait_for_connection() { # port, peer, seconds
  local deadline=$(( $(date +%s) + $3 ))
  until timeout 5 jack_lsp -c "$1" 2>/dev/null | grep -qx "   $2"; do
    [ "$(date +%s)" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

wait_for_exit() { # pid, seconds; fails only when the process is still running at the end
  local deadline=$(( $(date +%s) + $2 ))
  while kill -0 "$1" 2>/dev/null; do
    [ "$(date +%s)" -lt "$deadline" ] || return 1
    sleep 0.1
  done
  wait "$1" 2>/dev/null || true
}

#---------------------------------------------------------------------------------------------
step "lv2info $uri"
timeout 60 lv2info "$uri" > "$work/lv2info.txt" 2>&1 || { cat "$work/lv2info.txt" >&2; fail "lv2info could not describe $uri"; }
grep -Eq '^\s+Name:\s+Tarvolo$' "$work/lv2info.txt" || fail "lv2info shows no name Tarvolo"
grep -Eq '^\s+Author:\s+Olvrin$' "$work/lv2info.txt" || fail "lv2info shows no author Olvrin"
for port in audio_in_1 audio_in_2 audio_out_1 audio_out_2 in out latency freeWheeling enabled; do
  grep -Eq "^\s+Symbol:\s+$port$" "$work/lv2info.txt" || fail "lv2info shows no port $port"
done
grep -Eq '^\s+Author Email:\s+mailto:support@olvrin\.audio$' "$work/lv2info.txt" \
  || fail "lv2info shows no author e-mail mailto:support@olvrin.audio"
parameters=$(grep -c 'a lv2:Parameter' "$bundle/dsp.ttl" || true)
[ "$parameters" -eq 39 ] || fail "the bundle describes $parameters parameters instead of 39"
step_done "lv2info and bundle description"

#---------------------------------------------------------------------------------------------
step "test signal and reference renders"
(
  cd "$work"
  # Noise after half a second of silence: in the renderer as in jalv the effect has settled from
  # its start-up before the signal arrives.
  timeout 60 "$render" -s noise -r "$rate" -d "$seconds" -o noise.wav bypassOn=1
  timeout 60 "$wavtool" pad noise.wav input.wav --lead 0.5
  timeout 60 "$render" -i input.wav -b "$period" --stopped -o fixed-reference.wav mix=0 level=-6
  timeout 60 "$render" -i input.wav -b "$period" --stopped -o default-reference.wav
  timeout 60 "$render" -i input.wav -b "$period" --stopped -o dry-path.wav mix=0
  timeout 60 "$make_state" -o fixed-state.ttl mix=0 level=-6
) > "$work/render.log" 2>&1 || { cat "$work/render.log" >&2; fail "could not render the references"; }
step_done "test signal, references and state file"

#---------------------------------------------------------------------------------------------
step "JACK dummy server $JACK_DEFAULT_SERVER at $rate Hz, $period frames"
# Synchronous mode: the server waits for every client in each cycle, so no client misses one.
timeout 600 jackd -r -S -t 5000 -n "$JACK_DEFAULT_SERVER" -d dummy -r "$rate" -p "$period" \
  > "$work/jackd.log" 2>&1 &
pids+=($!)
timeout 20 jack_wait -w -t 15 > /dev/null 2>&1 || { cat "$work/jackd.log" >&2; fail "the JACK server did not start"; }
step_done "JACK dummy server start"

# Runs jalv (optionally with a state file), records its outputs while playing input.wav into it.
run_in_jalv() { # name, recording, [state file]
  local name="$1" recording="$2" state="${3:-}"
  local client="tarvolo-$name"
  local jalv_args=(-n "$client" -x)
  [ -n "$state" ] && jalv_args+=(-l "$state")

  # jalv's console reads commands from stdin and quits at its end: keep a pipe open.
  rm -f "$work/jalv.in" "$work/play.in"
  mkfifo "$work/jalv.in" "$work/play.in"
  timeout 120 jalv "${jalv_args[@]}" "$uri" < "$work/jalv.in" > "$work/jalv-$name.log" 2>&1 &
  local jalv_pid=$!
  pids+=("$jalv_pid")
  exec 7> "$work/jalv.in"
  wait_for_port "$client:audio_out_2" 30 || { cat "$work/jalv-$name.log" >&2; fail "jalv did not bring up its ports"; }
  ! grep -qi "failed\|error" "$work/jalv-$name.log" || { cat "$work/jalv-$name.log" >&2; fail "jalv reported an error"; }

  # The capture starts first and is stopped (SIGINT, which jack_capture handles by finishing its
  # file) half a second after the player is done; the comparison finds the offset.
  timeout 120 jack_capture -d 100 -dc \
    -p "$client:audio_out_1" -p "$client:audio_out_2" "$work/$recording" > "$work/capture-$name.log" 2>&1 &
  local capture_pid=$!
  pids+=("$capture_pid")
  wait_for_connection "$client:audio_out_2" "jack_capture:input2" 20 || fail "jack_capture did not connect"

  # The player connects itself and waits for a line on stdin before it starts.
  timeout $(( seconds + 60 )) sndfile-jackplay --wait="$client:audio_in_%d" "$work/input.wav" \
    < "$work/play.in" > "$work/play-$name.log" 2>&1 &
  local play_pid=$!
  pids+=("$play_pid")
  exec 8> "$work/play.in"
  wait_for_connection "$client:audio_in_2" "jackplay:out_2" 20 || fail "the player did not connect"
  echo >&8
  exec 8>&-

  wait_for_exit "$play_pid" $(( seconds + 30 )) || fail "the player did not finish"
  sleep 0.5
  kill -INT "$capture_pid" 2>/dev/null || true # the timeout wrapper passes it on
  wait_for_exit "$capture_pid" 30 || { cat "$work/capture-$name.log" >&2; fail "jack_capture did not finish"; }
  [ -s "$work/$recording" ] || fail "jack_capture wrote no recording"

  exec 7>&-
  wait_for_exit "$jalv_pid" 20 || fail "jalv did not quit at the end of its input"
  pids=("${pids[0]}") # only the server is left
}

#---------------------------------------------------------------------------------------------
step "jalv with mix 0, level -6 dB (from a state file)"
run_in_jalv fixed fixed-recording.wav "$work/fixed-state.ttl"
step_done "jalv run, fixed settings"
( cd "$work" && timeout 60 "$wavtool" exact fixed-reference.wav fixed-recording.wav --tolerance 1e-5 ) \
  || fail "jalv's output with mix 0 and level -6 dB differs from the renderer's"

#---------------------------------------------------------------------------------------------
step "jalv with default settings"
run_in_jalv default default-recording.wav
step_done "jalv run, default settings"
( cd "$work" && timeout 60 "$wavtool" spectrum default-reference.wav default-recording.wav \
    --level-tolerance-db 0.5 --band-tolerance-db 2 --residual-against dry-path.wav --residual-tolerance-db 1.5 ) \
  || fail "jalv's output with default settings does not sound like the renderer's"

echo "--- timings"
printf '%s\n' "${timings[@]}"
echo "host-lv2-jalv: passed"
