#!/usr/bin/env bash
# Starts the built Standalone under its own Xvfb server with a temporary HOME, lets it run for a
# few seconds and checks that it is still running, that its window is mapped and large enough
# for the editor, and that it wrote nothing to its error output.
#
#   scripts/standalone-smoke.sh <build-dir> [seconds]
set -euo pipefail

usage() { echo "usage: $0 <build-dir> [seconds]" >&2; exit 2; }
[ $# -ge 1 ] && [ $# -le 2 ] || usage
build="$(cd "$1" && pwd)" || usage
seconds="${2:-4}"

app=""
for candidate in "$build"/Tarvolo_artefacts/*/Standalone/Tarvolo; do
  if [ -x "$candidate" ]; then app="$candidate"; break; fi
done
[ -n "$app" ] || { echo "standalone-smoke: FAILED: no built Standalone under $build" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/tarvolo-standalone-XXXXXX")"
trap '[ -n "${TARVOLO_KEEP_STANDALONE_FILES:-}" ] || rm -rf "$work"' EXIT

# The part that runs inside the X server: start, wait, look, stop.
cat > "$work/inside.sh" <<'INNER'
set -u
app="$1"; seconds="$2"; work="$3"
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" "$app" > "$work/stdout.log" 2> "$work/stderr.log" &
pid=$!
sleep "$seconds"
if ! kill -0 "$pid" 2> /dev/null; then
  wait "$pid"; echo "standalone-smoke: FAILED: the Standalone exited early (status $?)" >&2; exit 1
fi
xwininfo -root -tree > "$work/windows.txt" 2>&1 || true
kill -TERM "$pid"; wait "$pid" 2> /dev/null || true
# The Standalone's window holds the editor below its own title and options bar.
size="$(grep -m1 '"Tarvolo": (' "$work/windows.txt" | grep -Eo '[0-9]+x[0-9]+\+' | head -1 | tr -d '+')"
[ -n "$size" ] || { echo "standalone-smoke: FAILED: no window named Tarvolo" >&2; exit 1; }
width="${size%x*}"; height="${size#*x}"
if [ "$width" -lt 848 ] || [ "$height" -lt 640 ]; then
  echo "standalone-smoke: FAILED: window of ${size} cannot hold the 848x640 editor" >&2; exit 1
fi
if [ -s "$work/stderr.log" ]; then
  echo "standalone-smoke: FAILED: error output:" >&2; cat "$work/stderr.log" >&2; exit 1
fi
echo "standalone-smoke: ran ${seconds} s in a ${size} window"
INNER

mkdir -p "$work/home"
xvfb-run -a -s "-screen 0 1280x1024x24" bash "$work/inside.sh" "$app" "$seconds" "$work"
