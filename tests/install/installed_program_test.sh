#!/usr/bin/env bash
# The program of the staging install, started by its menu entry's command under a virtual X display
# with a fresh home folder and no XDG variables, on the private sound server: a user ticks the first
# device, records two seconds placing two markers with the key M (in the Latin and the Russian
# layout), stops (the recording is converted to MP3), plays it and closes the
# window. The desktop's locale is C, whose language is English, but the settings ask for Russian: the
# markers' labels are Russian, and the setting stays. The recording must land in ~/Music/Norvane/, the settings in ~/.config/norvane/ and the
# error log in ~/.local/state/norvane/; the media library prints nothing on the terminal. (In the
# sanitizer build the X libraries' caches are not counted as leaks here: the window tests, offscreen,
# cover the program's own memory.)
#   installed_program_test.sh STAGE_DIR      (PULSE_SERVER names the sound server)
set -euo pipefail
stage=$(cd "$1" && pwd)
source "$(dirname "$0")/program_session.sh"

# The window at the screen's corner, MP3 conversion on: its controls are then where the design has them.
mkdir -p "$home/.config/norvane"
printf '[Settings]\nLeft=0\nTop=0\nmp3=1\nLanguage=ru\n' >"$home/.config/norvane/Settings.ini"

start_display

exec_line=$(sed -n 's/^Exec=//p' "$stage"/usr/share/applications/*.desktop)
env -i PATH="$stage/usr/bin:/usr/bin:/bin" LANG=C.UTF-8 HOME="$home" DISPLAY="$DISPLAY" PULSE_SERVER="$PULSE_SERVER" \
  ${ASAN_OPTIONS:+ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0} ${UBSAN_OPTIONS:+UBSAN_OPTIONS=$UBSAN_OPTIONS} \
  $exec_line >"$work/program.log" 2>&1 &
program=$!
pids+=($program)

find_window
click 14 89                 # the first device's box
click 52 492                # "Запись"
sleep 1
# Two markers: the key M in the Latin layout, then the same key (Ь) in the Russian one.
xdotool key m
setxkbmap -layout ru && xdotool key Cyrillic_softsign && setxkbmap -layout us
sleep 1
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
# The markers as libsndfile reads them: two cue points with their labels, the take's time stamp, and
# the label list beside the recording.
info=$(sndfile-info "${wavs[0]}"; sndfile-info --broadcast "${wavs[0]}")
[ "$(grep -c 'Cue ID' <<<"$info")" = 2 ] && grep -q 'labl : 2 : Метка 2' <<<"$info" &&
  grep -q 'Originator *: Norvane' <<<"$info" || fail "not two markers and a time stamp: $info"
[ "$(grep -c $'\tМетка ' "${wavs[0]%.wav}.labels.txt")" = 2 ] || fail "no label list of two markers"
grep -q '^Width=540' "$home/.config/norvane/Settings.ini" && grep -q '^Language=ru$' "$home/.config/norvane/Settings.ini" || fail "settings not written: $(cat "$home/.config/norvane/Settings.ini")"
[ -f "$home/.local/state/norvane/Error.log" ] || fail "no error log under ~/.local/state/norvane"
[ ! -e "$stage/usr/bin/Records" ] && [ ! -e "$stage/usr/bin/Settings.ini" ] || fail "files beside the installed program"
if grep -E 'listing codecs|@ 0x' "$work/program.log"; then fail "the media library printed on the terminal"; fi
echo "installed program: recorded ${wavs[0]#$home/} and ${mp3s[0]#$home/}; settings and log in the XDG folders"
