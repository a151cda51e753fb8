#!/usr/bin/env bash
# The program of the staging install, started by its menu entry's command under a virtual X display
# with a fresh home folder and no XDG variables, on the private sound server: a user ticks the first
# device, records two seconds, stops (the recording is converted to MP3), plays it and closes the
# window. The recording must land in ~/Music/Norvane/, the settings in ~/.config/norvane/ and the
# error log in ~/.local/state/norvane/; the media library prints nothing on the terminal. (In the
# sanitizer build the X libraries' caches are not counted as leaks here: the window tests, offscreen,
# cover the program's own memory.)
#   installed_program_test.sh STAGE_DIR      (PULSE_SERVER names the sound server)
set -euo pipefail
stage=$(cd "$1" && pwd)
source "$(dirname "$0")/program_session.sh"

# The window at the screen's corner, MP3 conversion on: its controls are then where the design has them.
mkdir -p "$home/.config/norvane"
printf '[Settings]\nLeft=0\nTop=0\nmp3=1\n' >"$home/.config/norvane/Settings.ini"

start_display

exec_line=$(sed -n 's/^Exec=//p' "$stage"/usr/share/applications/*.desktop)
env -i PATH="$stage/usr/bin:/usr/bin:/bin" HOME="$home" DISPLAY="$DISPLAY" PULSE_SERVER="$PULSE_SERVER" \
  ${ASAN_OPTIONS:+ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0} ${UBSAN_OPTIONS:+UBSAN_OPTIONS=$UBSAN_OPTIONS} \
  $exec_line >"$work/program.log" 2>&1 &
program=$!
pids+=($program)

find_window
click 14 89                 # the first device's box
click 52 492                # "Запись"
sleep 2
click 52 492                # "Стоп"
for _ in $(seq 100); do compgen -G "$home/Music/Norvane/*.mp3" >/dev/null && break; sleep 0.2; done
sleep 1
click 148 492               # "Проиграть"
sleep 2

close_program

wavs=("$home"/Music/Norvane/*.wav)
mp3s=("$home"/Music/Norvane/*.mp3)
[ -s "${wavs[0]}" ] || fail "no recording in ~/Music/Norvane: $(ls -R "$home")"
[ -s "${mp3s[0]}" ] || fail "no MP3 in ~/Music/Norvane: $(ls -R "$home")"
# Two seconds of sound at least (44 data bytes of header aside).
[ "$(stat -c %s "${wavs[0]}")" -gt 100000 ] || fail "a short recording: $(stat -c %s "${wavs[0]}") bytes"
grep -q '^Width=540' "$home/.config/norvane/Settings.ini" || fail "settings not written: $(cat "$home/.config/norvane/Settings.ini")"
[ -f "$home/.local/state/norvane/Error.log" ] || fail "no error log under ~/.local/state/norvane"
[ ! -e "$stage/usr/bin/Records" ] && [ ! -e "$stage/usr/bin/Settings.ini" ] || fail "files beside the installed program"
if grep -E 'listing codecs|@ 0x' "$work/program.log"; then fail "the media library printed on the terminal"; fi
echo "installed program: recorded ${wavs[0]#$home/} and ${mp3s[0]#$home/}; settings and log in the XDG folders"
