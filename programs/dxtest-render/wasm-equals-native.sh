#!/usr/bin/env bash
# The WebAssembly dxtest-render under node writes the same files as the native one, byte for byte,
# for a few seeds and option sets: the last picture, the series, the animations (a GIF of quantised
# pictures too), the state dumps and the error log (each run logs into its case's folder); and each
# replay in the folder SESSIONS played through (both sides compare its stored hashes as it plays),
# its last picture.
#   wasm-equals-native.sh NATIVE_RENDER WASM_RENDER_JS FONT SESSIONS
set -euo pipefail

readonly native=$1 wasm=$2 font=$3 sessions=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One case a line: its name, then the options both renderers get (outputs are named inside the
# case's own folder, which is the current directory of both runs). A picture with the HUD shows the
# run's timings, so the HUD is only asked for where it must stay out of the dumps.
cases=(
  "seed42   --seed 42 --frames 40 --png last.png --dump-state-at 0 s0 --dump-state-at 40 s40"
  "hudless  --seed 7 --frames 25 --hud --dump-state-at 25 s25"
  "series   --seed 123456789 --frames 30 --every 10 frames --text Grüße --dump-state-at 30 s30"
  "webp     --seed 5 --frames 12 --every 3 --webp anim.webp"
  "gif      --seed 42 --frames 40 --fps-out 30 --gif anim.gif"
)

failed=0
# compare NAME [REPLAY] OPTIONS...: runs both renderers in the case's folders (the replay copied
# into each) and compares what they leave there.
compare() {
  local name=$1 replay=$2 side folder
  shift 2
  for side in native wasm; do
    folder=$work/$side/$name
    mkdir -p "$folder"
    [[ -z $replay ]] || cp "$replay" "$folder/"
    if [[ $side == native ]]; then
      (cd "$folder" && DXTEST_LOG_DIR=$folder "$native" --font "$font" "$@")
    else
      (cd "$folder" && DXTEST_LOG_DIR=$folder node "$wasm" --font "$font" "$@")
    fi
  done
  # The same file names on both sides, and at least one of them.
  if [[ -z $(ls -A "$work/native/$name") ]]; then
    echo "$name: the native renderer wrote nothing" >&2
    failed=1
  elif ! diff -r "$work/native/$name" "$work/wasm/$name" >&2; then
    echo "$name: the WebAssembly renderer's files differ from the native ones" >&2
    failed=1
  else
    echo "$name: $(find "$work/native/$name" -type f | wc -l) files equal"
  fi
}

for line in "${cases[@]}"; do
  read -r name options <<<"$line"
  read -r -a args <<<"$options"
  compare "$name" "" "${args[@]}"
done

played=0
for session in "$sessions"/*.dxreplay; do
  [[ -e $session ]] || break
  compare "$(basename "$session" .dxreplay)" "$session" --replay "$(basename "$session")" --png last.png
  played=$((played + 1))
done
if ((played == 0)); then
  echo "no replays in $sessions" >&2
  failed=1
fi
exit "$failed"
