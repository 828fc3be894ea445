# Sourced by scripts/sanitize.sh and scripts/fuzz.sh: configures the one clang build they share,
# with AddressSanitizer and UndefinedBehaviorSanitizer on all code and the libFuzzer targets
# configured too, so that CI builds the game a second time, not a third.
# Sets sanitize_build_dir. Environment: WT_SANITIZE_BUILD_DIR (default build-sanitize),
# WT_SANITIZE_CMAKE_ARGS (more cmake arguments, e.g. a compiler launcher).
# -O1 with line tables: reports name file and line, and the build costs less than -O2 -g.
# -fsanitize=function is left out: clang 14 cannot compile coroutines with it (and gcc has no
# such check).
sanitize_build_dir=${WT_SANITIZE_BUILD_DIR:-$root/build-sanitize}
if ! command -v clang++ >/dev/null 2>&1; then
  echo "sanitize: clang++ not found (scripts/setup.sh installs it)" >&2
  exit 1
fi
sanitize_flags="-O1 -gline-tables-only -fsanitize=address,undefined -fno-sanitize=function"
sanitize_flags+=" -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S "$root" -B "$sanitize_build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Sanitize \
  -DWT_BUILD_BENCH=OFF -DWT_FUZZ=ON \
  -DCMAKE_CXX_FLAGS_SANITIZE="$sanitize_flags" -DCMAKE_C_FLAGS_SANITIZE="$sanitize_flags" \
  -DCMAKE_EXE_LINKER_FLAGS_SANITIZE="-fsanitize=address,undefined" \
  ${WT_SANITIZE_CMAKE_ARGS:-} >/dev/null
