#!/usr/bin/env bash
# The CPU time of correcting one device's stream to the clock master's (16-bit mono, 24-bit stereo), as a share of one core at
# real time (goal: below 1 %).
set -euo pipefail
bench=${BUILD_DIR:?}/bench/timeline/bench_timeline
[ -x "$bench" ] || { echo "no $bench: build the target bench_timeline first" >&2; exit 1; }
"$bench"
