#!/usr/bin/env bash
# Makes the README's pictures on the private sound server, both tone devices ticked:
# docs/screenshot.png (the window) and docs/recording.png (three seconds into a recording).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target window_screenshot
dir=$(mktemp -d)
trap '"$root/scripts/sound-server" stop "$dir"; rm -rf "$dir"' EXIT
"$root/scripts/sound-server" start "$dir" >/dev/null
shoot() {
  PULSE_SERVER="unix:$dir/native" QT_QPA_PLATFORM=offscreen QT_MEDIA_BACKEND=ffmpeg \
    "$build/tests/app/window_screenshot" "$@" "Tone 440 Hz" "Tone 1000 Hz"
}
shoot "$root/docs/screenshot.png"
shoot --recording "$root/docs/recording.png"
echo "docs/screenshot.png and docs/recording.png written"
