#!/usr/bin/env bash
# Builds the libFuzzer targets (in the sanitized clang build of scripts/sanitized_build.sh,
# build-sanitize/) and runs each for a bounded time.
# usage: scripts/fuzz.sh [SECONDS]   (per target; default 60)
# Exits non-zero when a target finds a crash, a leak or a timeout; the reproducer is written to
# build-sanitize/artifacts/. New corpus entries stay in build-sanitize/corpus/, the seeds in
# tests/fuzz/corpus/<name>/ (fuzz_<name>_... -> <name>) are only read.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}

if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: $0 [SECONDS]" >&2
  exit 2
fi

source "$root/scripts/sanitized_build.sh"
build_dir=$sanitize_build_dir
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
