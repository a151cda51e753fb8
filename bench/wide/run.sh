#!/usr/bin/env bash
# What recording an interface of 32 inputs costs: a source of 32 aux channels at 48 kHz, each input a
# tone of its own, recorded first by parecord into one 24-bit file, then by the window "раздельно"
# at 48 kHz / 24 bits into 32 files, for the same time (target: the recording at most three times
# what parecord costs, beyond what the window costs with its devices idle).
set -euo pipefail
bench=${BUILD_DIR:?}/bench/wide/bench_wide
[ -x "$bench" ] || { echo "no $bench: build the target bench_wide first" >&2; exit 1; }
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${SECONDS_RECORDED:-30}
dir=$(mktemp -d)
trap '[ -z "${player:-}" ] || kill -- "-$player" 2>/dev/null; "$root/scripts/sound-server" stop "$dir" >/dev/null; rm -rf "$dir"' EXIT
"$root/scripts/sound-server" start "$dir" >/dev/null
export PULSE_SERVER=unix:$dir/native

map=$(seq -s, -f 'aux%g' 0 31)
tones=$(for k in $(seq 0 31); do printf ' sine %d' $((300 + 97 * k)); done)
pactl load-module module-null-sink sink_name=wide32 rate=48000 channels=32 format=float32le channel_map="$map" \
  sink_properties=device.description=Wide32 >/dev/null
setsid bash -c "sox -q -n -r 48000 -c 32 -b 32 -e floating-point -t raw - synth 3600 $tones vol 0.5 |
  pacat --playback --raw --rate=48000 --channels=32 --format=float32le --channel-map=$map --latency-msec=100 \
  --device=wide32" </dev/null >/dev/null 2>&1 &
player=$!
sleep 1

# parecord's share of one core over the same time, from /proc (utime + stime).
cpu() { awk -v t="$(getconf CLK_TCK)" '{ print ($14 + $15) / t }' "/proc/$1/stat"; }
parecord --device=wide32.monitor --rate=48000 --channels=32 --channel-map="$map" --format=s24le \
  --file-format=wav "$dir/parecord.wav" &
recorder=$!
sleep 2
before=$(cpu "$recorder")
sleep "$seconds"
after=$(cpu "$recorder")
kill -INT "$recorder"
wait "$recorder" || true
share=$(awk -v a="$after" -v b="$before" -v s="$seconds" 'BEGIN { printf "%.2f", 100 * (a - b) / s }')

mkdir "$dir/program"
cp "$bench" "$dir/program/"
printf '[Settings]\nSampleRate=48000\nBits=24\n[Channels]\nMonitor of Wide32=split\n' >"$dir/program/Settings.ini"
QT_QPA_PLATFORM=offscreen "$dir/program/bench_wide" "$seconds" "$share"
