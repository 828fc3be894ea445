#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each for a bounded time.
# usage: scripts/fuzz.sh [SECONDS]   (per target; default 60)
# Exits non-zero when a target finds a crash, a leak or a timeout; the reproducer is written to
# build-fuzz/artifacts/. New corpus entries stay in build-fuzz/corpus/, the seeds in
# tests/fuzz/corpus/<name>/ (fuzz_<name>_... -> <name>) are only read.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${WT_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${1:-60}

if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: $0 [SECONDS]" >&2
  exit 2
fi
if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ not found (scripts/setup.sh installs it)" >&2
  exit 1
fi

CC=clang CXX=clang++ cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DWT_FUZZ=ON -DWT_BUILD_BENCH=OFF >/dev/null
mapfile -t targets < <(ninja -C "$build_dir" -t targets all | sed -n 's/^\(fuzz_[A-Za-z0-9_]*\): phony$/\1/p' | sort -u)
if ((${#targets[@]} == 0)); then
  echo "fuzz: no fuzz targets configured" >&2
  exit 1
fi
ninja -C "$build_dir" "${targets[@]}"

status=0
mkdir -p "$build_dir/artifacts"
for target in "${targets[@]}"; do
  name=${target#fuzz_}
  name=${name%%_*}
  work="$build_dir/corpus/$target"
  mkdir -p "$work"
  seeds=()
  [ -d "$root/tests/fuzz/corpus/$name" ] && seeds=("$root/tests/fuzz/corpus/$name")
  echo "fuzz: $target for ${seconds}s"
  if ! "$build_dir/bin/$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build_dir/artifacts/$target-" \
      "$work" "${seeds[@]}"; then
    echo "fuzz: $target FAILED" >&2
    status=1
  fi
done
exit $status
