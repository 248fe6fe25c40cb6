#!/usr/bin/env bash
# make-icon, run afresh, writes exactly the committed icons: they are the title's letter as the
# program draws it today, and a change to the scene shows here (make icons makes them again).
#   icons-reproduced.sh MAKE_ICON FONT_FILE ICONS_DIR
set -euo pipefail
make_icon=${1:?usage: icons-reproduced.sh MAKE_ICON FONT_FILE ICONS_DIR}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/logs" "$scratch/icons"
DXTEST_LOG_DIR="$scratch/logs" "$make_icon" --font "$2" --out "$scratch/icons"
diff <(cd "$3" && ls) <(cd "$scratch/icons" && ls)
for icon in "$3"/*; do
  cmp "$icon" "$scratch/icons/${icon##*/}"
done
echo "icons reproduced: $(ls "$3" | wc -l) files"
