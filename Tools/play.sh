#!/usr/bin/env bash
# Runs the built player: in a window when a display exists, otherwise headless
# for a bounded number of frames, saving a few of them as PNG.
set -uo pipefail
build=${1:-build}
player="$build/bundle/quarn-player"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    export QUARN_HEADLESS=1
    export QUARN_FRAMES=${QUARN_FRAMES:-300}
    export QUARN_SAVE_FRAMES=${QUARN_SAVE_FRAMES:-$build/frames}
    mkdir -p "$QUARN_SAVE_FRAMES"
    echo "No display: running headless for $QUARN_FRAMES frames; frames are saved in $QUARN_SAVE_FRAMES"
fi
exec "$player"
