#!/usr/bin/env bash
# Builds the game and its tests with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/, runs the test suite under them, then flies autopilot sorties of mission 1.
# Any report fails the run (UBSan does not recover; ASan stops at the first error; leaks fail at
# exit). Leaks are suppressed only in the GL driver and fontconfig (scripts/lsan.supp).
#
# usage: scripts/sanitize.sh [--quick] [CTEST_ARGS...]
#   --quick      only the decoders' and the sortie tests and one sortie (what CI runs)
#   CTEST_ARGS   passed to ctest (e.g. -R PrefStore)
# Environment: WT_ASAN_BUILD_DIR (default build-asan), WT_JOBS (default: all cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${WT_ASAN_BUILD_DIR:-$root/build-asan}
jobs=${WT_JOBS:-$(nproc)}

quick=0
if [ "${1:-}" = "--quick" ]; then
  quick=1
  shift
fi

flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DWT_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
ninja -C "$build_dir" -j "$jobs"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"

# The decoders of outside input (saves, store, traces, tables, configuration, scripts, command
# line) and the whole-process sorties.
decoders='PrefStore|SqliteFile|SaveManager|User|Tracer|Trace|Param|Table|RemoteConfig|InputScript|CommandLine|HeadlessRun|Sortie'
if ((quick)); then
  ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" -R "$decoders" "$@"
else
  ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" "$@"
fi

levels=(1 2 3 4 5 6 7 8 9 10)
((quick)) && levels=(1)
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
for level in "${levels[@]}"; do
  echo "sanitize: autopilot sortie, mission 1 level $level"
  "$build_dir/bin/wingtrace" --headless --mute --mission 1 --level "$level" --autopilot \
    --fixed-dt 0.0166667 --seed 7 --frames 30000 --data-dir "$data/$level" >"$data/out" 2>&1 || {
    cat "$data/out" >&2
    echo "sanitize: sortie of level $level FAILED" >&2
    exit 1
  }
  tail -n 1 "$data/out"
done
echo "sanitize: clean"
