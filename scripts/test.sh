#!/usr/bin/env bash
# Builds everything and runs every test suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${WT_BUILD_DIR:-$root/build}
"$root/scripts/setup.sh"
# Mesa's shader cache is one file set in the user's home that every test process maps; one
# process rewriting it while another reads can end the reader with a bus error.
export MESA_SHADER_CACHE_DISABLE=true
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)" "$@"
