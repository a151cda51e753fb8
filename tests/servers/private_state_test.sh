#!/usr/bin/env bash
# The private sound servers keep to their own folders: each kind is started, recorded from and stopped
# as the tests do, by a user whose home and runtime folders hold settings of their own (a PulseAudio
# daemon.conf and client.conf, PipeWire configuration, WirePlumber state). Afterwards those folders
# hold exactly what they held before, and the user's settings changed nothing in the servers.
#
#   private_state_test.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source_dir=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
user_home=$work/user-home
user_runtime=$work/user-runtime
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# The user's own settings, each of which would show if a server or a client read it.
mkdir -p "$user_home/.config/pulse" "$user_home/.config/pipewire/pipewire.conf.d" \
         "$user_home/.local/state/wireplumber" "$user_runtime"
chmod 700 "$user_runtime"
printf 'default-sample-rate = 32000\ndefault-sample-channels = 1\n' >"$user_home/.config/pulse/daemon.conf"
printf 'default-source = users_own_microphone\n' >"$user_home/.config/pulse/client.conf"
printf 'context.properties = { default.clock.rate = 32000 }\n' \
  >"$user_home/.config/pipewire/pipewire.conf.d/rate.conf"
printf '[default-nodes]\ndefault.configured.audio.source=users_own_microphone\n' \
  >"$user_home/.local/state/wireplumber/default-nodes"

# Every file and folder with its contents' checksum.
snapshot() {
  (cd "$1" && find . -printf '%y %p\n' | sort && find . -type f -print0 | sort -z | xargs -0r md5sum)
}
before_home=$(snapshot "$user_home")
before_runtime=$(snapshot "$user_runtime")

# As the user: only what a desktop session sets.
as_user() { env -i PATH="$PATH" HOME="$user_home" XDG_RUNTIME_DIR="$user_runtime" "$@"; }

for server in pulseaudio pipewire; do
  dir=$work/$server
  client_env=$(as_user "$source_dir/scripts/sound-server" start "$dir" "$server")
  mapfile -t client_env <<<"$client_env"
  info=$(as_user env "${client_env[@]}" pactl info)
  grep -q '32000Hz' <<<"$info" && fail "$server took the user's sample rate: $(grep '32000Hz' <<<"$info")"
  grep -q '^Default Source: tone440$' <<<"$info" || fail "$server: the default source is not tone440"
  # Six seconds of the default source (PipeWire delivers the first after about two).
  as_user env "${client_env[@]}" timeout 6 pacat --record --raw --rate=44100 --channels=1 --format=s16le \
    >"$dir/default.raw" || true
  peak=$(sox -t raw -r 44100 -e signed-integer -b 16 -c 1 "$dir/default.raw" -n stat 2>&1 |
         awk '/Maximum amplitude/ { print $3 }')
  awk -v p="${peak:-0}" 'BEGIN { exit !(p > 0.3) }' || fail "$server: the default source gave no tone (peak ${peak:-none})"
  as_user "$source_dir/scripts/sound-server" stop "$dir"
done

[ "$(snapshot "$user_home")" = "$before_home" ] || {
  fail "the user's home folder changed:"
  diff <(echo "$before_home") <(snapshot "$user_home") >&2 || true
}
[ "$(snapshot "$user_runtime")" = "$before_runtime" ] || {
  fail "the user's runtime folder changed:"
  diff <(echo "$before_runtime") <(snapshot "$user_runtime") >&2 || true
}
exit "$failed"
