#!/usr/bin/env bash
# The conversion of four 5-minute mono 16-bit 44.1 kHz recordings to MP3 at 128 kbit/s: one encoder
# per core against one after another (best of two runs each).
set -euo pipefail
shopt -s inherit_errexit
bench=${BUILD_DIR:?}/bench/convert/bench_convert
[ -x "$bench" ] || { echo "no $bench: build the target bench_convert first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

inputs=()
for hz in 220 440 880 1760; do
  f=$work/take_$hz.wav
  sox -n -r 44100 -b 16 -c 1 "$f" synth 300 sine "$hz" vol 0.4
  inputs+=("$f")
done

best() { # parallel -> the shortest wall time of two runs, in seconds
  local best=
  for _ in 1 2; do
    rm -f "$work"/*.mp3
    local t
    t=$("$bench" "$1" 128 "${inputs[@]}")
    best=$(echo "$t ${best:-}" | awk '{ t = $1; if ($2 != "" && $2 < t) t = $2; printf "%.3f", t }')
  done
  echo "$best"
}

cores=$(nproc)
sequential=$(best 1)
parallel=$(best "$cores")
echo "four 5-minute inputs, 128 kbit/s, $cores cores"
echo "one after another: $sequential s"
echo "one encoder per core: $parallel s"
echo "convert parallel/sequential ratio: $(awk -v p="$parallel" -v s="$sequential" 'BEGIN { printf "%.3f (goal on 2 cores: 0.6 or less)", p / s }')"
