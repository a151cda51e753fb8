#!/usr/bin/env bash
# The portable copy as a user meets it, under Wine: the zip unpacked into a folder of its own, the
# program started from there, one tone device ticked and "Запись" pressed with the file name box left
# empty. The recording must land in the Records folder beside the program (which the zip does not
# hold: the program makes it), named by the time of the start and holding the device's tone; the
# settings are written beside the program when the window closes.
#   portable_zip_test.sh ZIP KEEP_DIR
# WINEPREFIX: a fresh prefix whose wineserver is up; DISPLAY: a display of its own (in_own_wine.sh
# gives both); PULSE_SERVER: the sound server.
set -euo pipefail
zip=$(realpath "$1")
source "$(dirname "$0")/program_session.sh"
begin_session "$2"

copy="$WINEPREFIX/drive_c/Portable Norvane"
mkdir -p "$copy"
(cd "$copy" && unzip -q "$zip")
[ ! -e "$copy/Records" ] || fail "the zip holds a Records folder: the program is to make its own"
# The window at the screen's corner, where its controls are at their designed places.
printf '[Settings]\r\nLeft=0\r\nTop=0\r\nLanguage=ru\r\n' >"$copy/Settings.ini"

start_program "$copy"
records="$copy/Records"
click 14 177 # "Tone 440 Hz", the third panel of the list
idle_now
record
wavs=("$records"/*.wav)
[ -f "${wavs[0]}" ] || fail "no recording in the copy's Records folder: $(ls -R "$copy")"
[ ${#wavs[@]} = 1 ] || fail "one file was to be recorded: $(ls "$records")"
[[ "$(basename "${wavs[0]}")" =~ ^[0-9]{6}_[0-9]{6}\.wav$ ]] || fail "not named by the time: ${wavs[0]}"
holds "${wavs[0]}" 440 || fail "the recording holds $("$support/tone_shares.py" "${wavs[0]}")"

close_program
grep -q '^Width=540' "$copy/Settings.ini" || fail "settings not written beside the copy: $(cat "$copy/Settings.ini")"
[ ! -s "$copy/Error.log" ] || fail "errors were logged: $(cat "$copy/Error.log")"
echo "portable copy: recorded Records\\$(basename "${wavs[0]}") beside itself"
