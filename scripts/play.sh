#!/usr/bin/env bash
# Builds what is needed and starts the game on its title screen; arguments go
# to the game as they are. Without a display it flies a headless autopilot
# sortie, prints its result and writes a screenshot.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${WT_BUILD_DIR:-$root/build}
"$root/scripts/setup.sh" >&2
game="$build_dir/bin/wingtrace"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "play: no display found; flying a headless autopilot sortie" >&2
  if [ "$#" -eq 0 ]; then
    set -- --mission 1 --level 1 --ship 0 --autopilot --seed 1 --fixed-dt 0.0166667 \
      --screenshot "$build_dir/last_sortie.png"
  fi
  "$game" --headless "$@"
  status=$?
  for arg in "$@"; do
    if [ "$arg" = "$build_dir/last_sortie.png" ]; then
      echo "play: screenshot written to $build_dir/last_sortie.png" >&2
    fi
  done
  exit $status
fi
exec "$game" "$@"
