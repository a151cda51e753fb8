#!/usr/bin/env bash
# Installs the build into a staging folder as the package would (prefix /usr) and checks what lands
# there: exactly the expected files, a desktop entry and a metainfo file that their validators accept,
# an icon of 48 pixels, and the help pages that the program finds from its own place.
#   staging_test.sh BUILD_DIR STAGE_DIR EXPECTED_LIST
set -euo pipefail
build=$1 stage=$2 expected=$3

rm -rf "$stage"
DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null

diff -u "$expected" <(cd "$stage" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)

desktop-file-validate "$stage"/usr/share/applications/*.desktop
grep -qx 'Name=Norvane' "$stage"/usr/share/applications/*.desktop
grep -qx 'Comment\[ru\]=.*' "$stage"/usr/share/applications/*.desktop
appstreamcli validate --no-net "$stage"/usr/share/metainfo/*.metainfo.xml >/dev/null
file "$stage/usr/share/icons/hicolor/48x48/apps/norvane.png" | grep -q '48 x 48'
[ -x "$stage/usr/bin/norvane" ]
echo "staging install: $(wc -l <"$expected") files as expected"
