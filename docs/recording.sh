#!/usr/bin/env bash
# Makes docs/recording.png: the window recording from the two tone devices of the private sound server.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target record_screenshot
dir=$(mktemp -d)
trap '"$root/scripts/sound-server" stop "$dir"; rm -rf "$dir"' EXIT
"$root/scripts/sound-server" start "$dir" >/dev/null
PULSE_SERVER="unix:$dir/native" QT_QPA_PLATFORM=offscreen QT_MEDIA_BACKEND=ffmpeg \
  "$build/tests/record/record_screenshot" "$root/docs/recording.png" "Tone 440 Hz" "Tone 1000 Hz"
echo "docs/recording.png written"
