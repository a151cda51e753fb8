#!/usr/bin/env bash
# Makes the README's pictures on the private sound server: docs/screenshot.png (the window, with a
# two-input interface recorded in stereo: 440 Hz loud on the left input, 1000 Hz quiet on the right)
# and docs/recording.png (three seconds into a recording of "Tone 440 Hz" and the interface, whose
# left input is now driven past full scale: its meter's clip mark is lit), in Russian;
# docs/screenshot-en.png and docs/recording-en.png, the same in English.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target window_screenshot
dir=$(mktemp -d)
trap '"$root/scripts/sound-server" stop "$dir"; rm -rf "$dir"' EXIT
"$root/scripts/sound-server" start "$dir" >/dev/null
export PULSE_SERVER="unix:$dir/native"
shoot() { # language, window_screenshot's arguments
  local language=$1
  shift
  env LC_ALL= LC_MESSAGES= LANGUAGE= LANG="$language" QT_QPA_PLATFORM=offscreen QT_MEDIA_BACKEND=ffmpeg \
    "$build/tests/app/window_screenshot" "$@"
}
pactl load-module module-null-sink sink_name=interface rate=44100 channels=2 \
  sink_properties=device.description=Interface >/dev/null
sox -q -n -r 44100 -c 2 -b 16 -e signed-integer -t raw - synth 60 sine 440 sine 1000 remix 1v0.8 2v0.15 |
  pacat --playback --raw --rate=44100 --channels=2 --format=s16le --latency-msec=100 --device=interface &
player=$!
shoot ru_RU.UTF-8 "$root/docs/screenshot.png" "Tone 440 Hz" "Monitor of Interface=stereo"
shoot en_US.UTF-8 "$root/docs/screenshot-en.png" "Tone 440 Hz" "Monitor of Interface=stereo"
kill "$player"
sox -q -n -r 44100 -c 2 -b 16 -e signed-integer -t raw - synth 60 sine 440 sine 1000 remix 1v1.2 2v0.15 |
  pacat --playback --raw --rate=44100 --channels=2 --format=s16le --latency-msec=100 --device=interface &
player=$!
shoot ru_RU.UTF-8 --recording "$root/docs/recording.png" "Tone 440 Hz" "Monitor of Interface"
shoot en_US.UTF-8 --recording "$root/docs/recording-en.png" "Tone 440 Hz" "Monitor of Interface"
kill "$player"
echo "docs/screenshot.png, docs/recording.png, docs/screenshot-en.png and docs/recording-en.png written"
