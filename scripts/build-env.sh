# Sourced by the build and test scripts: the job count and a CMake configure step that uses the
# compiler cache. Not a script of its own.
#
#   TARVOLO_JOBS   parallel build and test jobs (default: the number of processors)

TARVOLO_JOBS="${TARVOLO_JOBS:-$(nproc)}"
case "$TARVOLO_JOBS" in
  ''|*[!0-9]*|0) echo "TARVOLO_JOBS must be a positive whole number, not '$TARVOLO_JOBS'" >&2; exit 2 ;;
esac
export TARVOLO_JOBS

# Paths below the repository are hashed relative to it, so that clones in other folders share
# the cache; the build folder does not enter the hash either.
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
  export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
fi

# tarvolo_configure <build folder> [cmake arguments...]: Ninja, and ccache when it is installed.
# The source folder is the repository that holds this file. CC and CXX choose the compiler.
tarvolo_configure() {
  local build="$1"
  shift
  local source
  source="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  local launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$source" -B "$build" -G Ninja "${launcher[@]}" "$@" >/dev/null
}
