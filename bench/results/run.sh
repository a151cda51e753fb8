#!/usr/bin/env bash
# "Стоп" to every result whole (the sum and its MP3) for a simulated 5-minute and 60-minute take of two
# devices into one file with MP3: made while recording against made after it; and what making them
# while recording costs per device.
set -euo pipefail
bench=${BUILD_DIR:?}/bench/results/bench_results
[ -x "$bench" ] || { echo "no $bench: build the target bench_results first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for minutes in 5 60; do
  "$bench" "$minutes" "$work"
  rm -f "$work"/*
done
