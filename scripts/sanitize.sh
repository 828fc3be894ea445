#!/usr/bin/env bash
# Builds the game and its tests with AddressSanitizer and UndefinedBehaviorSanitizer (clang, in
# build-sanitize/, shared with scripts/fuzz.sh), runs the test suite under them, then flies
# autopilot sorties of mission 1.
# Any report fails the run (UBSan does not recover; ASan stops at the first error; leaks fail at
# exit). Leaks are suppressed only in the GL driver and fontconfig (scripts/lsan.supp).
#
# usage: scripts/sanitize.sh [--quick] [CTEST_ARGS...]
#   --quick      only the decoders' and the sortie tests and one sortie, building only what they
#                need (what CI runs)
#   CTEST_ARGS   passed to ctest for the whole suite (e.g. -R PrefStore)
# Environment: WT_JOBS (default: all cores), and those of scripts/sanitized_build.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${WT_JOBS:-$(nproc)}

quick=0
if [ "${1:-}" = "--quick" ]; then
  quick=1
  shift
fi

source "$root/scripts/sanitized_build.sh"
build_dir=$sanitize_build_dir
if ((quick)); then
  # Only what the decoders' and the sortie tests need.
  ninja -C "$build_dir" -j "$jobs" wingtrace tests_engine_prefs tests_engine_input tests_persistence \
    tests_online tests_resources tests_ships tests_mission tests_app
else
  ninja -C "$build_dir" -j "$jobs"
fi

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
# Mesa unloads its driver at exit, and leaks in an unloaded library cannot be named (nor
# suppressed): keep the software driver loaded for the whole process. Only the sanitized
# programs get it (and what they start), not the shell's tools.
dri=/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so
preload=${LD_PRELOAD:-}
if [ -f "$dri" ]; then
  preload="$dri${preload:+ $preload}"
fi
# Reports name functions, files and lines through LLVM's symbolizer.
symbolizer=$(command -v llvm-symbolizer || ls /usr/lib/llvm-*/bin/llvm-symbolizer 2>/dev/null | tail -n 1 || true)
if [ -n "$symbolizer" ]; then
  export ASAN_SYMBOLIZER_PATH="$symbolizer"
fi

if ((quick)); then
  # The decoders of outside input (store, saves, input scripts, configuration, text tables,
  # traces, parameter tables, command line) and the whole-process runs and sorties, binary by
  # binary, so that nothing else needs building.
  export WT_ASSET_DIR="$root/assets"
  suites=(
    "tests_engine_prefs:*"
    "tests_persistence:*"
    "tests_engine_input:*Script*:*Binding*"
    "tests_online:RemoteConfig*"
    "tests_resources:TextTables*"
    "tests_ships:Trace*:Tracer*"
    "tests_mission:Sortie*:Param*"
    "tests_app:*"
  )
  for suite in "${suites[@]}"; do
    binary=${suite%%:*}
    filter=${suite#*:}
    echo "sanitize: $binary --gtest_filter=$filter"
    (cd "$build_dir" && LD_PRELOAD="$preload" "./bin/$binary" --gtest_filter="$filter" --gtest_brief=1) || {
      echo "sanitize: $binary FAILED" >&2
      exit 1
    }
  done
else
  LD_PRELOAD="$preload" ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" "$@"
fi

levels=(1 2 3 4 5 6 7 8 9 10)
((quick)) && levels=(1)
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
for level in "${levels[@]}"; do
  echo "sanitize: autopilot sortie, mission 1 level $level"
  LD_PRELOAD="$preload" "$build_dir/bin/wingtrace" --headless --mute --mission 1 --level "$level" --autopilot \
    --fixed-dt 0.0166667 --seed 7 --frames 30000 --data-dir "$data/$level" >"$data/out" 2>&1 || {
    cat "$data/out" >&2
    echo "sanitize: sortie of level $level FAILED" >&2
    exit 1
  }
  tail -n 1 "$data/out"
done
echo "sanitize: clean"
