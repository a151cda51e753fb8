#!/usr/bin/env bash
# A device with two inputs in the Windows program as a user meets it, under Wine: the sound server
# has a two-channel source, "Monitor of NvPair", whose left channel carries 440 Hz and whose right
# carries 1000 Hz; the installed program, its settings keeping that device split, records it alone
# (its files "-L" and "-R", each with its own tone), then, its link clicked on to "стерео", as one
# two-channel file; beside the mono "Tone 440 Hz" in one file (a two-channel sum, the mono device on
# both sides); and split again beside it into separate files (numbered in panel order). Every file
# is whole, and the settings keep the device's last choice when the window closes. On a failure the
# screen's picture and the recordings are kept in KEEP_DIR.
#   installed_channels_test.sh SETUP_EXE KEEP_DIR
# WINEPREFIX: a fresh prefix whose wineserver is up; DISPLAY: a display of its own (in_own_wine.sh
# gives both); PULSE_SERVER: the sound server, which the test has alone (its source comes and goes).
set -euo pipefail
setup=$(realpath "$1")
source "$(dirname "$0")/program_session.sh"
begin_session "$2"

# The source, before the program lists its devices (Wine lists them once): a null sink of two
# channels fed in real time, and its monitor.
pair=NvPair
module=$(pactl load-module module-null-sink sink_name=nv_pair rate=44100 channels=2 format=float32le \
  sink_properties=device.description=$pair) || fail "the two-channel sink was not made"
setsid bash -c "sox -q -n -r 44100 -c 2 -b 32 -e floating-point -t raw - synth 600 sine 440 sine 1000 vol 0.5 |
  pacat --playback --raw --rate=44100 --channels=2 --format=float32le --latency-msec=100 --device=nv_pair" \
  </dev/null >/dev/null 2>&1 &
player=$!
end_pair() {
  kill -TERM -- "-$player" 2>/dev/null || true
  pactl unload-module "$module" || true
  rm -rf "$work"
}
trap end_pair EXIT

install_program "$setup"
printf '[Settings]\r\nLeft=0\r\nTop=0\r\nLanguage=ru\r\n[Channels]\r\nMonitor of %s=split\r\n' "$pair" >"$settings"
start_program "$program_dir"

# The panels' list scrolled to its end, as far as the wheel takes it, where the pair's panel is the
# last: its box (and the picture of it ticked), its link at the right of its name (and the
# link's picture), and the box of "Tone 440 Hz" above it. The list stays so while its panels are
# built anew.
for _ in $(seq 10); do xdotool mousemove --window "$window" 200 250 click 5; done
tone_box=(14 142)
pair_box=(14 319)
pair_box_picture=14x14+7+312
pair_link=(225 319)
link_picture=64x17+180+311
# A click on the pair's link: the link shows the next choice (its picture in FILE), where it was.
click_link() { # file
  click "${pair_link[@]}"
  picture "$pair_box_picture" "$work/pair-now.png"
  same_picture "$work/pair.png" "$work/pair-now.png" || fail "the list moved when the pair's link was clicked"
  picture "$link_picture" "$1"
}

# The files a take adds to the records folder, by name. A capture error the window reports (its link
# "Есть ошибки" comes) fails the test with the errors window open on the screen's picture.
errors_picture=130x20+400+230
picture "$errors_picture" "$work/no-errors.png"
taken=()
take() {
  local before
  before=$(ls "$records" 2>/dev/null || true)
  record
  mapfile -t taken < <(comm -13 <(echo "$before") <(ls "$records"))
  picture "$errors_picture" "$work/errors.png"
  if ! same_picture "$work/no-errors.png" "$work/errors.png"; then
    click 430 238
    fail "the window reports errors after the take of ${taken[*]}"
  fi
}
# Whether the take made exactly these files: the take's name (the name in the file name box, which
# holds the last take's after a take) with each suffix; sets `stem` to that name.
stem=
made() { # suffix...
  local f want=()
  stem=
  for f in "${taken[@]}"; do [[ $f == *"$1" ]] && stem=${f%"$1"} && break; done
  [ -n "$stem" ] || return 1
  for f in "$@"; do want+=("$stem$f"); done
  [ "$(printf '%s\n' "${taken[@]}" | sort)" = "$(printf '%s\n' "${want[@]}" | sort)" ]
}
# Checks one file of the last take: its channels, each channel's tones, and that it is whole (a sum
# of several devices may end in silence up to its whole seconds).
check() { # [--sum] suffix, tones of the first channel, [tones of the second]
  local tail=4 channel=0
  [ "$1" != --sum ] || { tail=44099; shift; }
  local f="$records/$stem$1"
  shift
  [ "$(channels_of "$f")" = $# ] || fail "$(basename "$f") has $(channels_of "$f") channels, not $#"
  for tones in "$@"; do
    channel=$((channel + 1))
    holds "$f" "$tones" $channel ||
      fail "channel $channel of $(basename "$f") is to hold $tones: $("$support/tone_shares.py" "$f")"
  done
  gapless "$f" $tail || fail "$(basename "$f") has a silent stretch: $("$support/tone_shares.py" "$f")"
}

picture "$link_picture" "$work/link-split.png"
click "${pair_box[@]}"
picture "$pair_box_picture" "$work/pair.png"
idle_now
take
made -L.wav -R.wav || fail "split, the pair alone was to give -L and -R: ${taken[*]}"
check -L.wav 440
check -R.wav 1000

# The link goes on to "моно", then to "стерео".
click_link "$work/link-mono.png"
click_link "$work/link-stereo.png"
same_picture "$work/link-split.png" "$work/link-mono.png" && fail "the link did not change on a click"
same_picture "$work/link-mono.png" "$work/link-stereo.png" && fail "the link did not change on a second click"
take
made .wav || fail "stereo, the pair alone was to give one file: ${taken[*]}"
check .wav 440 1000

# Beside "Tone 440 Hz", in one file: its 440 Hz on both sides of the pair's.
click "${tone_box[@]}"
take
made .wav || fail "stereo beside a mono device was to give one file: ${taken[*]}"
check --sum .wav 440 both

# Split again ("раздельно" after "стерео"), beside it, in separate files ("В разные файлы").
click_link "$work/link-split-again.png"
same_picture "$work/link-split.png" "$work/link-split-again.png" || fail "the link does not say split again"
click 174 407
take
made _1.wav _2-L.wav _2-R.wav || fail "split beside a mono device, apart, was to give _1, _2-L and _2-R: ${taken[*]}"
check _1.wav 440
check _2-L.wav 440
check _2-R.wav 1000

close_program
grep -q "^Monitor of $pair=split" "$settings" || fail "the device's channels not kept: $(cat "$settings")"
[ ! -s "$error_log" ] || fail "errors were logged: $(cat "$error_log")"
echo "two-channel device: split, stereo, stereo beside mono, split beside mono; recorded $(ls "$records" | tr '\n' ' ')"
