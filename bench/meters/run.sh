#!/usr/bin/env bash
# What the meters cost: the window shown on an X server of its own (Xvfb: drawing is part of the
# cost), on a private sound server with 32 sources that all deliver sound (a 32-input interface of
# tones and 31 sources made of its inputs), first idle (target: the whole process under 3 % of one
# core), then with all 32 ticked, idle and recording into separate files (target: recording at most
# 1 % of one core more than them ticked and idle).
set -euo pipefail
bench=${BUILD_DIR:?}/bench/meters/bench_meters
[ -x "$bench" ] || { echo "no $bench: build the target bench_meters first" >&2; exit 1; }
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${SECONDS_MEASURED:-20}
dir=$(mktemp -d)
display=:$((90 + RANDOM % 100))
trap '[ -z "${player:-}" ] || kill -- "-$player" 2>/dev/null; [ -z "${xvfb:-}" ] || kill "$xvfb";
  "$root/scripts/sound-server" stop "$dir" >/dev/null; rm -rf "$dir"' EXIT
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
"$root/scripts/sound-server" start "$dir" >/dev/null
export PULSE_SERVER=unix:$dir/native

# Only the interface and its inputs: the server's own tone devices and playback sink go.
for module in $(pactl list short modules | awk '/module-remap-source|module-null-sink/ { print $1 }'); do
  pactl unload-module "$module" 2>/dev/null || true # a source goes with its master
done
map=$(seq -s, -f 'aux%g' 0 31)
tones=$(for k in $(seq 0 31); do printf ' sine %d' $((300 + 97 * k)); done)
pactl load-module module-null-sink sink_name=wide32 rate=48000 channels=32 format=float32le channel_map="$map" \
  sink_properties=device.description=Interface >/dev/null
for k in $(seq 1 31); do
  pactl load-module module-remap-source source_name=tone$k master=wide32.monitor channels=1 \
    master_channel_map=aux$k channel_map=mono source_properties=device.description=Tone_$k >/dev/null
done
setsid bash -c "sox -q -n -r 48000 -c 32 -b 32 -e floating-point -t raw - synth 3600 $tones vol 0.5 |
  pacat --playback --raw --rate=48000 --channels=32 --format=float32le --channel-map=$map --latency-msec=100 \
  --device=wide32" </dev/null >/dev/null 2>&1 &
player=$!
sleep 1
echo "$(pactl list short sources | wc -l) sources"

mkdir "$dir/program"
cp "$bench" "$dir/program/"
DISPLAY=$display QT_QPA_PLATFORM=xcb "$dir/program/bench_meters" "$seconds"
