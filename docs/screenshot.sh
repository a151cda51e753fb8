#!/usr/bin/env bash
# Makes docs/screenshot.png: the window on the private sound server, both tone devices ticked.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target window_screenshot
dir=$(mktemp -d)
trap '"$root/scripts/sound-server" stop "$dir"; rm -rf "$dir"' EXIT
"$root/scripts/sound-server" start "$dir" >/dev/null
PULSE_SERVER="unix:$dir/native" QT_QPA_PLATFORM=offscreen \
  "$build/tests/app/window_screenshot" "$root/docs/screenshot.png" "Tone 440 Hz" "Tone 1000 Hz"
echo "docs/screenshot.png written"
