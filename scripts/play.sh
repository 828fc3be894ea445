#!/usr/bin/env bash
# Builds what is needed and starts the game. Without a display it runs the
# game headless and says so. Extra arguments go to the game.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" >&2
game="${WT_BUILD_DIR:-$root/build}/bin/wingtrace"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "play: no display found; running headless" >&2
  exec "$game" --headless --frames 600 "$@"
fi
exec "$game" "$@"
