#!/usr/bin/env bash
# Builds everything and runs every test suite.
# In CI (CI=true) a failed test runs once more; one that then passes is listed as flaky in the
# log and in the build directory's flaky-tests.txt, and the run still passes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${WT_BUILD_DIR:-$root/build}
"$root/scripts/setup.sh"
# Test processes do not share Mesa's shader cache in the home directory.
export MESA_SHADER_CACHE_DISABLE=true
if ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)" "$@"; then
  exit 0
fi
failed_list="$build_dir/Testing/Temporary/LastTestsFailed.log"
if [ "${CI:-}" != true ] || [ ! -s "$failed_list" ]; then
  exit 1
fi
cp "$failed_list" "$build_dir/flaky-tests.txt"
echo "test.sh: running the failed tests once more:" >&2
sed 's/^/  /' "$failed_list" >&2
ctest --test-dir "$build_dir" --output-on-failure --rerun-failed
echo "test.sh: FLAKY - failed once, passed on the second run (see $build_dir/flaky-tests.txt):" >&2
sed 's/^/  /' "$build_dir/flaky-tests.txt" >&2
