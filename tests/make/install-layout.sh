#!/usr/bin/env bash
# `cmake --install` puts the programs in bin/, the glyph file in share/dxtest/ and the desktop's
# files (manual pages, desktop entry, icons, completion) in share/, and the installed
# renderer, started from an empty folder elsewhere, finds that glyph file by itself.
#   install-layout.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: install-layout.sh BUILD_DIR}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
for file in bin/dxtest bin/dxtest-render share/dxtest/font.mtx share/man/man6/dxtest.6.gz \
            share/man/man1/dxtest-render.1.gz share/applications/dxtest.desktop \
            share/icons/hicolor/48x48/apps/dxtest.png share/icons/hicolor/scalable/apps/dxtest.svg \
            share/bash-completion/completions/dxtest share/bash-completion/completions/dxtest-render; do
  [[ -f "$scratch/prefix/$file" ]] || { echo "not installed: $file" >&2; exit 1; }
done
[[ -x "$scratch/prefix/bin/dxtest" && -x "$scratch/prefix/bin/dxtest-render" ]]
cmp "$scratch/prefix/share/dxtest/font.mtx" "$(dirname "$0")/../../data/font.mtx"

mkdir "$scratch/elsewhere" "$scratch/logs"
cd "$scratch/elsewhere"
DXTEST_LOG_DIR="$scratch/logs" "$scratch/prefix/bin/dxtest-render" --seed 3 --frames 1 --png out.png
[[ -s out.png ]] || { echo "the installed renderer wrote no picture" >&2; exit 1; }
echo "install layout: ok"
