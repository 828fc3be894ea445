#!/usr/bin/env bash
# Measures the game's sound: a recording, every key of the sound bank, or a
# recorded autopilot sortie (see docs/audio_mix.md).
#
#   scripts/audio_check.sh measure FILE.wav       peak, clipping, RMS, loudness, silence gaps
#   scripts/audio_check.sh bank [KEY...]          the same per sound key, tune and radio line
#   scripts/audio_check.sh sortie MISSION LEVEL [SEED] [OUT.wav]
#                                                 records an autopilot sortie, then measures it
#
# Builds what it needs in build/ (WT_BUILD_DIR) when that is configured, else
# runs scripts/setup.sh first. WT_JOBS limits the build's parallel jobs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${WT_BUILD_DIR:-$root/build}

usage() {
  sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

build() {
  if [ ! -f "$build_dir/build.ninja" ]; then
    "$root/scripts/setup.sh"
  fi
  cmake --build "$build_dir" --target "$@" ${WT_JOBS:+-j "$WT_JOBS"} >/dev/null
}

[ $# -ge 1 ] || usage
command=$1
shift
case "$command" in
  measure)
    [ $# -eq 1 ] || usage
    build wingtrace-audio
    exec "$build_dir/bin/wingtrace-audio" measure "$1"
    ;;
  bank)
    build wingtrace-audio
    exec "$build_dir/bin/wingtrace-audio" bank "$@"
    ;;
  sortie)
    [ $# -ge 2 ] && [ $# -le 4 ] || usage
    mission=$1 level=$2 seed=${3:-7}
    out=${4:-$build_dir/sortie_m${mission}_l${level}.wav}
    build wingtrace wingtrace-audio
    data=$(mktemp -d)
    trap 'rm -rf "$data"' EXIT
    "$build_dir/bin/wingtrace" --headless --autopilot --mission "$mission" --level "$level" \
      --seed "$seed" --fixed-dt 0.0166667 --frames 36000 --data-dir "$data" \
      --record-audio "$out" | grep -E '^\{|recorded'
    "$build_dir/bin/wingtrace-audio" measure "$out"
    ;;
  *)
    usage
    ;;
esac
