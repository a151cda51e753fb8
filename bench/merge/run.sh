#!/usr/bin/env bash
# The merge of four 10-minute recordings against `sox -m` on the same inputs (best of three runs each,
# as whole processes), in the default format (mono, 16 bits, 44.1 kHz) and in the largest (stereo,
# 24 bits, 48 kHz), and the merge's peak memory for 1- and 10-minute inputs.
set -euo pipefail
shopt -s inherit_errexit
bench=${BUILD_DIR:?}/bench/merge/bench_merge
[ -x "$bench" ] || { echo "no $bench: build the target bench_merge first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

inputs() { # minutes [rate bits channels] -> the four input names, generated once
  local minutes=$1 rate=${2:-44100} bits=${3:-16} channels=${4:-1} names=() i=0
  for hz in 220 440 880 1760; do
    i=$((i + 1))
    local f=$work/${minutes}min_${rate}_${bits}_${channels}_$i.wav
    [ -e "$f" ] || sox -n -r "$rate" -b "$bits" -c "$channels" "$f" synth "$((minutes * 60))" sine "$hz" vol 0.4
    names+=("$f")
  done
  echo "${names[@]}"
}

now() { date +%s.%N; }

best() { # command... -> the shortest wall time of three runs, in seconds
  local best=
  for _ in 1 2 3; do
    local t0 t1
    t0=$(now); "$@" >/dev/null; t1=$(now)
    best=$(echo "$t0 $t1 ${best:-}" | awk '{ t = $2 - $1; if ($3 != "" && $3 < t) t = $3; printf "%.3f", t }')
  done
  echo "$best"
}

compare() { # label inputs... -> the merge's time against sox's
  local label=$1
  shift
  local merge sox sox_args=()
  merge=$(best "$bench" "$work/merged.wav" "$@")
  for f in "$@"; do sox_args+=(-v1 "$f"); done
  sox=$(best sox -q -m "${sox_args[@]}" "$work/sox.wav")
  rm -f "$work/merged.wav" "$work/sox.wav"
  echo "four 10-minute $label inputs"
  echo "MergeFiles: $merge s"
  echo "sox -m -v1: $sox s"
  echo "merge/sox ratio: $(awk -v m="$merge" -v s="$sox" 'BEGIN { printf "%.3f (target 0.33 or less)", m / s }')"
}

read -r -a ten <<<"$(inputs 10)"
read -r -a one <<<"$(inputs 1)"
compare "mono 16-bit 44.1 kHz" "${ten[@]}"
echo "peak memory of the merge, 1-minute inputs: $("$bench" "$work/merged1.wav" "${one[@]}" | sed 's/.*peak memory //')"
echo "peak memory of the merge, 10-minute inputs: $("$bench" "$work/merged10.wav" "${ten[@]}" | sed 's/.*peak memory //')"
rm -f "$work"/merged*.wav "${ten[@]}"

read -r -a large <<<"$(inputs 10 48000 24 2)"
compare "stereo 24-bit 48 kHz" "${large[@]}"
