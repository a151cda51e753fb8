#!/usr/bin/env bash
# A copy of the program outside the build tree (the program and its help pages, nothing else), started
# under a virtual X display with a fresh home folder on the private sound server: a user ticks the
# first device, records two seconds with the file name box left empty and closes the window. The
# recording must land in a Records folder the program made beside itself, named by the time of the
# start, with the settings beside it too.
#   portable_copy_test.sh PROGRAM HELP_DIR      (PULSE_SERVER names the sound server)
set -euo pipefail
source "$(dirname "$0")/program_session.sh"
copy=$work/копия

mkdir -p "$copy" "$home"
cp "$1" "$copy/norvane"
cp -r "$2" "$copy/help"
# The window at the screen's corner, where its controls are at their designed places.
printf '[Settings]\nLeft=0\nTop=0\n' >"$copy/Settings.ini"

start_display

env -i PATH=/usr/bin:/bin HOME="$home" DISPLAY="$DISPLAY" PULSE_SERVER="$PULSE_SERVER" \
  ${ASAN_OPTIONS:+ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0} ${UBSAN_OPTIONS:+UBSAN_OPTIONS=$UBSAN_OPTIONS} \
  "$copy/norvane" >"$work/program.log" 2>&1 &
program=$!
pids+=($program)

find_window
click 14 89                 # the first device's box
click 52 492                # "Запись"
sleep 2
click 52 492                # "Стоп"
sleep 1

close_program

wavs=("$copy"/Records/*.wav)
[ -f "${wavs[0]}" ] || fail "no recording in the copy's Records folder: $(ls -R "$copy")"
[ ${#wavs[@]} = 1 ] || fail "one recording was to be made: $(ls "$copy/Records")"
[[ "$(basename "${wavs[0]}")" =~ ^[0-9]{6}_[0-9]{6}\.wav$ ]] || fail "not named by the time: ${wavs[0]}"
# Two seconds of sound at least (44 data bytes of header aside).
[ "$(stat -c %s "${wavs[0]}")" -gt 100000 ] || fail "a short recording: $(stat -c %s "${wavs[0]}") bytes"
grep -q '^Width=540' "$copy/Settings.ini" || fail "settings not written beside the copy: $(cat "$copy/Settings.ini")"
[ ! -e "$home/Music/Norvane" ] && [ ! -e "$home/.config/norvane" ] || fail "the copy used the desktop's folders"
echo "portable copy: recorded Records/$(basename "${wavs[0]}") beside itself"
