#!/usr/bin/env bash
# The merge of four mono 16-bit 44.1 kHz recordings against `sox -m` on the same inputs (best of three
# runs each, as whole processes), and the merge's peak memory for 1- and 10-minute inputs.
set -euo pipefail
shopt -s inherit_errexit
bench=${BUILD_DIR:?}/bench/merge/bench_merge
[ -x "$bench" ] || { echo "no $bench: build the target bench_merge first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

inputs() { # minutes -> the four input names, generated once
  local minutes=$1 names=() i=0
  for hz in 220 440 880 1760; do
    i=$((i + 1))
    local f=$work/${minutes}min_$i.wav
    [ -e "$f" ] || sox -n -r 44100 -b 16 -c 1 "$f" synth "$((minutes * 60))" sine "$hz" vol 0.4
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

read -r -a ten <<<"$(inputs 10)"
read -r -a one <<<"$(inputs 1)"

merge=$(best "$bench" "$work/merged.wav" "${ten[@]}")
sox_args=()
for f in "${ten[@]}"; do sox_args+=(-v1 "$f"); done
sox=$(best sox -q -m "${sox_args[@]}" "$work/sox.wav")

echo "four 10-minute mono 16-bit 44.1 kHz inputs"
echo "MergeFiles: $merge s"
echo "sox -m -v1: $sox s"
echo "merge/sox ratio: $(awk -v m="$merge" -v s="$sox" 'BEGIN { printf "%.3f (target 0.33 or less)", m / s }')"
echo "peak memory of the merge, 1-minute inputs: $("$bench" "$work/merged1.wav" "${one[@]}" | sed 's/.*peak memory //')"
echo "peak memory of the merge, 10-minute inputs: $("$bench" "$work/merged10.wav" "${ten[@]}" | sed 's/.*peak memory //')"
