#!/usr/bin/env bash
# The same headless run of dxtest-render (seed, frames, outputs) natively and in WebAssembly under
# node, in one run, alternating so that both meet the same load. A frame's cost is the difference
# between a run of FRAMES frames and one of none, divided by FRAMES: start-up (node compiling the
# wasm, the glyph file, the scene) and the outputs written at the end cancel out. The best of
# ROUNDS runs counts for each. With PAGE_SITE set (a built site), the page's own frame in Chromium
# (web/test/page-speed.mjs, full speed and the CPU throttled 12x, the program in its worker, on the
# page's thread and in its worker on a 2D canvas) is timed too, and set against two native frames
# of the same run: the one above, back to back, and one at the display's pace (--fps 60, frames 30
# to 270 as the page's, in CPU time): a frame that comes after 16 ms of sleep finds the caches
# cold, as every frame of the page does, and costs natively twice or more what a frame straight
# after the one before costs. Ends with `web/native per frame: R`.
#   [PAGE_SITE=SITE] web-vs-native.sh NATIVE_RENDER WASM_RENDER_JS FONT [FRAMES [ROUNDS]]
set -euo pipefail

readonly native=$1 wasm=$2 font=$3 frames=${4:-1000} rounds=${5:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export DXTEST_LOG_DIR=$work

# Nanoseconds of one run of the given side with N frames.
run_ns() {
  local side=$1 count=$2 started
  local command=("$native")
  [[ $side == web ]] && command=(node "$wasm")
  started=$(date +%s%N)
  "${command[@]}" --font "$font" --seed 42 --frames "$count" --png "$work/last.png" >/dev/null
  echo $(($(date +%s%N) - started))
}

declare -A best
for ((round = 0; round < rounds; round++)); do
  for side in native web; do
    for count in 0 "$frames"; do
      ns=$(run_ns "$side" "$count")
      key=$side-$count
      if [[ -z ${best[$key]:-} ]] || ((ns < best[$key])); then
        best[$key]=$ns
      fi
    done
  done
done

per_frame() { echo $(((best[$1-$frames] - best[$1-0]) / frames)); }
native_ns=$(per_frame native)
web_ns=$(per_frame web)
echo "start-up: native $((best[native-0] / 1000000)) ms, web $((best[web-0] / 1000000)) ms"
echo "per frame ($frames frames, seed 42, best of $rounds): native $native_ns ns, web $web_ns ns"
if [[ -n ${PAGE_SITE:-} ]]; then
  # CPU seconds (user and system) of one native run of N frames at 60 frames a second.
  paced_cpu() {
    local TIMEFORMAT='%3U %3S'
    { time "$native" --font "$font" --seed 42 --frames "$1" --fps 60 --png "$work/last.png" >/dev/null; } 2>&1 |
      awk '{ print $1 + $2 }'
  }
  paced_best=()
  for count in 30 270; do
    best_cpu=
    for ((round = 0; round < rounds; round++)); do
      cpu=$(paced_cpu "$count")
      if [[ -z $best_cpu ]] || awk -v a="$cpu" -v b="$best_cpu" 'BEGIN { exit !(a < b) }'; then
        best_cpu=$cpu
      fi
    done
    paced_best+=("$best_cpu")
  done
  paced_ns=$(awk -v a="${paced_best[0]}" -v b="${paced_best[1]}" 'BEGIN { printf "%d", (b - a) * 1e9 / 240 }')
  echo "native per frame at the display's pace (frames 30 to 270, --fps 60, CPU time, best of $rounds): $paced_ns ns"
  page=$(node "$(dirname "$0")/../web/test/page-speed.mjs" "$PAGE_SITE" 1,12)
  echo "$page"
  # The picture's showing is told apart: in a browser that composites in software (as headless here)
  # its draw waits on the browser's own copy of the canvas, which a GPU's compositing does not.
  for way in worker 'page thread' '2d canvas'; do
    read -r page_ms showing_ms < <(sed -n "s/^page at 1x ($way): .*, \([0-9.]*\) ms of work a frame (\([0-9.]*\) ms of it showing the picture)\$/\1 \2/p" <<<"$page")
    awk -v page="$page_ms" -v showing="$showing_ms" -v native="$native_ns" -v paced="$paced_ns" -v way="$way" \
        'BEGIN { printf "page/native per frame (%s): %.2f back to back, %.2f at the display'"'"'s pace (%.2f without showing the picture)\n",
                 way, page * 1e6 / native, page * 1e6 / paced, (page - showing) * 1e6 / paced }'
  done
fi
awk -v web="$web_ns" -v native="$native_ns" 'BEGIN { printf "web/native per frame: %.2f\n", web / native }'
