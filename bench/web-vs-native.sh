#!/usr/bin/env bash
# The same headless run of dxtest-render (seed, frames, outputs) natively and in WebAssembly under
# node, in one run, alternating so that both meet the same load. A frame's cost is the difference
# between a run of FRAMES frames and one of none, divided by FRAMES: start-up (node compiling the
# wasm, the glyph file, the scene) and the outputs written at the end cancel out. The best of
# ROUNDS runs counts for each. With PAGE_SITE set (a built site), the page's own frame in Chromium
# (web/test/page-speed.mjs, full speed and the CPU throttled 12x, the program in its worker and on
# the page's thread) is timed too, and set against the native frame of the same run. Ends with
# `web/native per frame: R`.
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
  page=$(node "$(dirname "$0")/../web/test/page-speed.mjs" "$PAGE_SITE" 1,12)
  echo "$page"
  for way in worker 'page thread'; do
    page_ms=$(sed -n "s/^page at 1x ($way): .*, \([0-9.]*\) ms of work a frame\$/\1/p" <<<"$page")
    awk -v page="$page_ms" -v native="$native_ns" -v way="$way" \
        'BEGIN { printf "page/native per frame (%s): %.2f\n", way, page * 1e6 / native }'
  done
fi
awk -v web="$web_ns" -v native="$native_ns" 'BEGIN { printf "web/native per frame: %.2f\n", web / native }'
