#!/usr/bin/env bash
# What the meters cost: the window shown on an X server of its own (Xvfb: drawing is part of the
# cost), on a private sound server with 32 sources that all deliver sound, first idle (target: the whole process under 3 % of one
# core), then with all 32 ticked, idle and recording into separate files (target: recording at most
# 1 % of one core more than them ticked and idle).
set -euo pipefail
bench=${BUILD_DIR:?}/bench/meters/bench_meters
[ -x "$bench" ] || { echo "no $bench: build the target bench_meters first" >&2; exit 1; }
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${SECONDS_MEASURED:-20}
dir=$(mktemp -d)
display=:$((90 + RANDOM % 100))
players=()
trap '[ ${#players[@]} = 0 ] || kill "${players[@]}" 2>/dev/null; [ -z "${xvfb:-}" ] || kill "$xvfb";
  "$root/scripts/sound-server" stop "$dir" >/dev/null; rm -rf "$dir"' EXIT
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
"$root/scripts/sound-server" start "$dir" >/dev/null
export PULSE_SERVER=unix:$dir/native

# 32 devices of their own, each a null sink played a tone from a file, whose monitor delivers it as
# a device does, in the server's usual chunks; the server's own tone devices and playback sink go.
for module in $(pactl list short modules | awk '/module-remap-source|module-null-sink/ { print $1 }'); do
  pactl unload-module "$module" 2>/dev/null || true # a source goes with its master
done
sox -q -n -r 48000 -c 1 -b 16 -e signed-integer -t raw "$dir/tone.raw" synth 600 sine 440 vol 0.5
for k in $(seq 1 32); do
  pactl load-module module-null-sink sink_name=tone$k rate=48000 channels=1 \
    sink_properties=device.description=Tone_$k >/dev/null
  pacat --playback --raw --rate=48000 --channels=1 --format=s16le --latency-msec=200 --device=tone$k \
    "$dir/tone.raw" >/dev/null 2>&1 &
  players+=($!)
done
sleep 2
echo "$(pactl list short sources | wc -l) sources"

mkdir "$dir/program"
cp "$bench" "$dir/program/"
DISPLAY=$display QT_QPA_PLATFORM=xcb "$dir/program/bench_meters" "$seconds"
