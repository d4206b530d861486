#!/usr/bin/env bash
# Runs the built VST3 and LV2 plug-ins in Ardour, headless (ardour7-lua on the dummy backend), as a
# user would: for each format a session with two stereo tracks recording the same generated noise,
# Tarvolo on both, settings made through Ardour's own controls, the level of the first automated,
# then export, save, close, reopen and export again (scripts/ardour/tarvolo-session.lua).
#
#   scripts/host-ardour.sh <build-dir>
#
# The first track (mix 0, limiter off, section two off) does not depend on the LFO start phases:
# both of its exports must agree sample for sample and follow the level lane against a render of
# the dry take. The second track (a chorus) must differ from the dry take, and its two exports
# must agree in level and octave bands. After setting and after reopening, Ardour's controls must
# read the values set (the automated one its lane's value), with one exception: Ardour 7.3 keeps an
# LV2 parameter's control value host-side only and does not save it, so after reopening those
# read 0 whatever the plug-in reports; that is printed, not failed (the exports show that the
# plug-in itself kept its settings).
#
# HOME and the XDG folders point into a temporary work folder. Every step has a timeout and failures
# name the step with Ardour's own error lines. TARVOLO_KEEP_HOST_FILES=1 keeps the work folder.
set -euo pipefail

usage() { echo "usage: $0 <build-dir>" >&2; exit 2; }
[ $# -eq 1 ] || usage
build="$(cd "$1" && pwd)" || usage
here="$(cd "$(dirname "$0")" && pwd)"
session_script="$here/ardour/tarvolo-session.lua"

fail() { echo "host-ardour: FAILED: $*" >&2; exit 1; }

find_bundle() { # format folder, bundle name, file inside that marks a complete build
  local candidate
  for candidate in "$build"/Tarvolo_artefacts/*/"$1"/"$2"; do
    if [ -e "$candidate/$3" ]; then echo "$candidate"; return 0; fi
  done
  return 1
}
lv2_bundle="$(find_bundle LV2 Tarvolo.lv2 manifest.ttl)" || fail "no built LV2 bundle under $build/Tarvolo_artefacts"
vst3_bundle="$(find_bundle VST3 Tarvolo.vst3 Contents/x86_64-linux/Tarvolo.so)" || fail "no built VST3 bundle under $build/Tarvolo_artefacts"
wavtool="$build/bin/tarvolo-wavtool"
render="$build/bin/tarvolo-render"
for tool in "$wavtool" "$render"; do
  [ -x "$tool" ] || fail "missing $tool (build the project first)"
done
ardour_lib=/usr/lib/ardour7
vst3_scanner="$ardour_lib/ardour-vst3-scanner"
for tool in ardour7-lua timeout; do
  command -v "$tool" >/dev/null || fail "missing $tool (scripts/setup.sh installs Ardour)"
done
[ -x "$vst3_scanner" ] || fail "missing $vst3_scanner (scripts/setup.sh installs Ardour)"
[ -f "$session_script" ] || fail "missing $session_script"

work="$(mktemp -d "${TMPDIR:-/tmp}/tarvolo-ardour.XXXXXX")"
cleanup() {
  local status=$?
  if [ "${TARVOLO_KEEP_HOST_FILES:-0}" = 1 ] || [ $status -ne 0 ]; then
    echo "host-ardour: files kept in $work" >&2
  else
    rm -rf "$work"
  fi
  exit $status
}
trap cleanup EXIT
trap 'exit 130' INT TERM

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CACHE_HOME="$work/home/.cache"
mkdir -p "$HOME/.lv2" "$HOME/.vst3" "$XDG_CONFIG_HOME/ardour7/export"
cp -R "$lv2_bundle" "$HOME/.lv2/"
cp -R "$vst3_bundle" "$HOME/.vst3/"
# Ardour takes a VST3 scan result only when the cache file is newer than the module by the
# second: date the copy a minute back.
find "$HOME/.vst3/Tarvolo.vst3" -exec touch -h -d "@$(( $(date +%s) - 60 ))" {} +

# Ardour's export preset: the session range as a 32-bit float WAV named after the export.
preset_id="5c0f8a52-7f1e-4d0b-9a4e-3a1f2b6c7d80"
float_format_id="20b4ab09-6452-4cb3-bd66-b921cdbd2942" # Ardour's own "BWAV 32float Export"
cat > "$XDG_CONFIG_HOME/ardour7/export/tarvolo-check.preset" <<PRESET
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="$preset_id" name="Tarvolo host check">
  <ExportFormat id="$float_format_id"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="label" enabled="0"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="1"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
PRESET

timings=()
step_start=0
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
step() { step_start=$(now_ms); echo "--- $*"; }
step_done() {
  local ms=$(( $(now_ms) - step_start ))
  timings+=("$(printf '%4d.%02d s  %s' $(( ms / 1000 )) $(( ms % 1000 / 10 )) "$1")")
}

# Ardour's own complaints from a log: its error lines and the last lines before it stopped.
ardour_errors() { # log
  grep -E '^\[ERROR\]|^Error|FAILED' "$1" | grep -v 'encoder is not available' | tail -n 20 >&2 || true
  echo "  (last lines of $1:)" >&2
  grep -v 'call-slot\|^MIDI Clock\|^MTC in' "$1" | tail -n 8 >&2 || true
}

run_session() { # mode, format, log
  local status=0
  timeout 180 ardour7-lua "$session_script" "$1" "$2" "$work/$2/session" "$work/$2/export" "$preset_id" \
    > "$3" 2>&1 || status=$?
  local failure
  failure="$(grep -m 1 '^FAILED: ' "$3" || true)"
  if [ $status -ne 0 ] || [ -n "$failure" ]; then
    ardour_errors "$3"
    [ $status -eq 124 ] && fail "$2 $1: Ardour did not finish within 180 s"
    fail "$2 $1: ${failure#FAILED: }${failure:+ }(ardour7-lua exit status $status)"
  fi
}

# Compares the "check STEP TRACK ID expect=E reads=R" lines of a log; prints the mismatches.
control_mismatches() { # log, step
  awk -v step="$2" '$1 == "check" && $2 == step {
      split($5, e, "="); split($6, r, "=");
      d = e[2] - r[2]; if (d < 0) d = -d;
      if (d > 1e-3) printf "  %s %s: expected %s, Ardour reads %s\n", $3, $4, e[2], r[2] }' "$1"
}

#---------------------------------------------------------------------------------------------
step "VST3 scan"
LD_LIBRARY_PATH="$ardour_lib" timeout 60 "$vst3_scanner" -f "$HOME/.vst3/Tarvolo.vst3" > "$work/vst3-scan.log" 2>&1 \
  || { cat "$work/vst3-scan.log" >&2; fail "Ardour's VST3 scanner could not scan the bundle"; }
grep -q 'Found Plugin: Tarvolo' "$work/vst3-scan.log" || { cat "$work/vst3-scan.log" >&2; fail "Ardour's VST3 scanner found no Tarvolo in the bundle"; }
step_done "VST3 scan"

lv2_notes=()
for format in VST3 LV2; do
  dir="$work/$format"
  mkdir -p "$dir/export"

  step "$format: record, insert, set, automate, export, save"
  run_session create "$format" "$dir/create.log"
  step_done "$format session: record, set, export, save"
  mismatches="$(control_mismatches "$dir/create.log" set)"
  [ -z "$mismatches" ] || { echo "$mismatches" >&2; fail "$format: Ardour's controls do not read the values just set"; }
  grep -q '^check set ' "$dir/create.log" || fail "$format: the session script reported no control values"

  step "$format: reopen, read the controls, export again"
  run_session reopen "$format" "$dir/reopen.log"
  step_done "$format session: reopen, export"
  mismatches="$(control_mismatches "$dir/reopen.log" lane)"
  [ -z "$mismatches" ] || { echo "$mismatches" >&2; fail "$format: the reopened level lane differs from the one written"; }
  mismatches="$(control_mismatches "$dir/reopen.log" reopened)"
  if [ -n "$mismatches" ]; then
    if [ "$format" = LV2 ]; then
      lv2_notes+=("$mismatches")
    else
      echo "$mismatches" >&2; fail "$format: after reopening, Ardour's controls do not read the values set"
    fi
  fi

  step "$format: compare the exports"
  (
    cd "$dir/export"
    for f in dry fixed-1 chorus-1 fixed-2 chorus-2; do
      [ -s "$f.wav" ] || { echo "Ardour wrote no export $f.wav" >&2; exit 1; }
    done
    # The fixed track's settings (tarvolo-session.lua) at unity level, as the renderer plays them,
    # are the reference for its level lane's plateaus.
    timeout 60 "$render" -i dry.wav -o unity.wav --stopped mix=0 safeLimiterMode=0 powerTwo=0 level=0 > render.log 2>&1 \
      || { cat render.log >&2; echo "the renderer could not render the unity reference" >&2; exit 1; }
    lane=(--window 0.3 1.1 -12 --window 1.6 2.4 0 --window 3.0 3.8 -6 --level-tolerance-db 0.1)
    for take in 1 2; do
      timeout 60 "$wavtool" gain unity.wav "fixed-$take.wav" "${lane[@]}" \
        || { echo "export $take of the fixed track does not follow the level lane" >&2; exit 1; }
    done
    timeout 60 "$wavtool" exact fixed-1.wav fixed-2.wav --tolerance 1e-6 \
      || { echo "the fixed track's exports before and after reopening differ" >&2; exit 1; }
    timeout 60 "$wavtool" differs dry.wav chorus-1.wav --min-residual-db -10 \
      || { echo "the chorus track's export is the dry signal" >&2; exit 1; }
    timeout 60 "$wavtool" spectrum chorus-1.wav chorus-2.wav --level-tolerance-db 0.5 --band-tolerance-db 2 \
        --residual-against dry.wav --residual-tolerance-db 1.5 \
      || { echo "the chorus track's exports before and after reopening do not sound alike" >&2; exit 1; }
  ) || fail "$format: exports: see above"
  step_done "$format exports compared"
done

if [ ${#lv2_notes[@]} -gt 0 ]; then
  echo "--- note: Ardour 7.3 neither saves its LV2 parameter controls' values nor takes the plug-in's reports into them;"
  echo "    after reopening they read (the exports above show that the plug-in kept its settings):"
  printf '%s\n' "${lv2_notes[@]}"
fi
echo "--- timings"
printf '%s\n' "${timings[@]}"
echo "host-ardour: passed"
