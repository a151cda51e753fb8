#!/usr/bin/env bash
# The mixer's reads and writes on a private sound server (started here, stopped afterwards).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bench=${BUILD_DIR:?}/bench/mixer/bench_mixer
[ -x "$bench" ] || { echo "no $bench: build the target bench_mixer first" >&2; exit 1; }
dir=$(mktemp -d)
trap '"$root/scripts/sound-server" stop "$dir" >/dev/null; rm -rf "$dir"' EXIT
"$root/scripts/sound-server" start "$dir" >/dev/null
PULSE_SERVER="unix:$dir/native" "$bench"
