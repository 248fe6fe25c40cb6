#!/usr/bin/env bash
# One end-to-end case of the Windows program under wine, inside an X server of its own (xvfb-run):
#   wine-e2e.sh CASE DXTEST_EXE FONT_FILE
# Cases: esc (the window, a screenshot, Esc, the log), second-instance, no-font.
# The program runs from a folder whose name is not ASCII and logs into another such folder, so
# every path it uses goes through the wide-character calls. Each wait polls for its sign and has a
# deadline. The cases share the wine prefix (and so the per-user instance lock): run them one at a
# time. The work folder is kept when a case fails and its path printed.

set -uo pipefail

readonly CASE=${1:?usage: wine-e2e.sh CASE DXTEST_EXE FONT_FILE}
readonly DXTEST_EXE=${2:?usage: wine-e2e.sh CASE DXTEST_EXE FONT_FILE}
readonly FONT_FILE=${3:?usage: wine-e2e.sh CASE DXTEST_EXE FONT_FILE}
readonly WINE_RUN=$(cd "$(dirname "$0")/../../scripts" && pwd)/wine-run

readonly WINDOW_TITLE="DirectX - Test"
# The background 10714 (red 10, green 14, blue 26 in five bits) widened to eight bits.
readonly BACKGROUND_RGB="82 115 214"

started_pids=()
case_passed=false

WORK_ROOT=$(mktemp -d "${TMPDIR:-/tmp}/dxtest-wine-${CASE}.XXXXXX") || exit 1
readonly WORK_ROOT
readonly PROGRAM_DIR="$WORK_ROOT/Programm Größe Ω"
readonly LOG_DIR="$WORK_ROOT/Protokoll äöü"
readonly LOG_FILE=$LOG_DIR/fehler.txt

say() { echo "[$CASE] $*"; }

# shellcheck source=../e2e/harness.sh
source "$(dirname "$0")/../e2e/harness.sh"

on_exit() {
    local pid
    for pid in "${started_pids[@]}"; do
        process_running "$pid" && kill -TERM "$pid" 2>/dev/null
    done
    for pid in "${started_pids[@]}"; do
        for _ in 1 2 3 4 5 6 7 8 9 10; do process_running "$pid" || break; sleep 0.2; done
        process_running "$pid" && kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    # The prefix's server would otherwise keep the programs' windows on the ending display.
    WINEPREFIX=$DXTEST_WINEPREFIX wineserver -k 2>/dev/null
    if $case_passed; then
        rm -rf "$WORK_ROOT"
    else
        echo "[$CASE] files kept in $WORK_ROOT" >&2
    fi
}
trap on_exit EXIT
trap 'exit 1' INT TERM HUP

fail() {
    echo "FAIL [$CASE]: $*" >&2
    if [[ -e $LOG_FILE ]]; then
        echo "--- fehler.txt (control characters shown by cat -A):" >&2
        cat -A "$LOG_FILE" >&2
    fi
    exit 1
}

# A Windows path for wine's Z: drive, which is the Unix root.
windows_path() {
    local path=${1//\//\\}
    echo "Z:$path"
}

prepare() {
    mkdir -p "$PROGRAM_DIR" "$LOG_DIR" || fail "cannot create the case's folders"
    cp "$DXTEST_EXE" "$PROGRAM_DIR/dxtest.exe" || fail "cannot copy $DXTEST_EXE"
    start_window_manager
}

# launch NAME [FOLDER]: starts dxtest.exe in the background from FOLDER (default: its own);
# sets launched_pid.
launch() {
    local folder=${2:-$PROGRAM_DIR}
    (
        cd "$folder" || exit 99
        export DXTEST_LOG_DIR
        DXTEST_LOG_DIR=$(windows_path "$LOG_DIR")
        exec "$WINE_RUN" "$(windows_path "$PROGRAM_DIR/dxtest.exe")"
    ) >"$WORK_ROOT/$1.stdout" 2>"$WORK_ROOT/$1.stderr" &
    launched_pid=$!
    started_pids+=("$launched_pid")
}

# wait_for_exit PID SECONDS NAME: sets exit_code.
wait_for_exit() {
    wait_until "$2" "$3 has ended" process_ended "$1"
    wait "$1"
    exit_code=$?
}

find_program_window() {
    program_window=$(timeout 5 xdotool search --onlyvisible --name "^${WINDOW_TITLE}\$" 2>/dev/null | head -n 1)
    [[ -n $program_window ]]
}

window_is_active() {
    [[ $(timeout 5 xdotool getactivewindow 2>/dev/null) == "$program_window" ]]
}

start_program() {
    launch first "$@"
    program_pid=$launched_pid
    wait_until 60 "a window titled \"$WINDOW_TITLE\" is visible" find_program_window
    wait_until 15 "the program's window is active" window_is_active
}

press_escape() {
    timeout 5 xdotool keydown Escape || fail "xdotool could not press Escape"
    sleep 0.2
    timeout 5 xdotool keyup Escape || fail "xdotool could not release Escape"
}

# expect_log DESCRIPTION GROUP_FUNCTION...: fehler.txt holds exactly these groups, byte for byte.
expect_log() {
    local description=$1 group
    shift
    for group in "$@"; do "$group"; done >"$WORK_ROOT/expected-fehler.txt"
    cmp -s "$WORK_ROOT/expected-fehler.txt" "$LOG_FILE" || fail "fehler.txt is not $description"
}

# The screenshot's histogram: lines "count red green blue".
screenshot_histogram() {
    timeout 30 convert "$WORK_ROOT/shot.png" -alpha off -depth 8 -format %c histogram:info:- |
        sed -nE 's/^ *([0-9]+): *\( *([0-9]+), *([0-9]+), *([0-9]+).*/\1 \2 \3 \4/p'
}

# The scene paints its background at once and the HUD over it in every frame; the first frames may
# still be on the way, so the screenshot is taken again until both show. The HUD is found by every
# shade of its yellow (red = green, no blue): the number of pure yellow pixels follows the figures
# it shows. Its fixed parts, " FPS; " and "Zeit: ", ink over 240 pixels.
picture_shows_scene() {
    timeout 30 import -window root "$WORK_ROOT/shot.png" 2>/dev/null || return 1
    local histogram
    histogram=$(screenshot_histogram)
    background=$(awk -v colour="$BACKGROUND_RGB" '$2 " " $3 " " $4 == colour { n += $1 } END { print n + 0 }' <<<"$histogram")
    yellow=$(awk '$2 == $3 && $2 > 0 && $4 == 0 { n += $1 } END { print n + 0 }' <<<"$histogram")
    ((background > 100000 && yellow > 200))
}

case_esc() {
    prepare
    cp "$FONT_FILE" "$PROGRAM_DIR/font.mtx" || fail "cannot copy $FONT_FILE"
    start_program
    wait_until 30 "a screenshot shows the background colour and the yellow HUD" picture_shows_scene
    say "screenshot: $background background pixels, $yellow yellow ones"
    press_escape
    wait_for_exit "$program_pid" 20 "the program (after Esc)"
    expect_exit_code 0 "the program (after Esc)"
    expect_log "the nine lines of a clean run" start_group init_group end_group
    [[ ! -e $LOG_DIR/dxerror.txt ]] || fail "dxerror.txt was written although no call failed"
}

# Started from another folder, which has no font.mtx: the program finds the one beside it.
case_second_instance() {
    prepare
    cp "$FONT_FILE" "$PROGRAM_DIR/font.mtx" || fail "cannot copy $FONT_FILE"
    start_program "$WORK_ROOT"
    expect_log "the start and InitAll groups of the running program" start_group init_group

    launch second
    wait_for_exit "$launched_pid" 20 "the second instance"
    expect_exit_code 0 "the second instance"
    expect_log "the first instance's groups, then the second's start and end groups" \
        start_group init_group start_group end_group
    process_running "$program_pid" || fail "the first instance ended when the second one started"

    timeout 5 xdotool windowactivate --sync "$program_window" >/dev/null 2>&1
    wait_until 15 "the first instance's window is active again" window_is_active
    press_escape
    wait_for_exit "$program_pid" 20 "the first instance (after Esc)"
    expect_exit_code 0 "the first instance (after Esc)"
    expect_log "both instances' groups with the first's end group last" \
        start_group init_group start_group end_group end_group
}

error_box_shown() { [[ -n $(window_ids_titled "Error") ]]; }

# Without font.mtx in the current folder or beside the program: run-time error 217 in a box titled
# "Error", which Return dismisses.
case_no_font() {
    prepare
    launch program
    program_pid=$launched_pid
    local deadline=$((SECONDS + 60))
    until error_box_shown; do
        process_running "$program_pid" || fail "the program ended without showing an error box titled \"Error\""
        ((SECONDS < deadline)) || fail "no error box titled \"Error\" within 60 s"
        sleep 0.2
    done
    [[ -z $(window_ids_titled "$WINDOW_TITLE") ]] || fail "a window titled \"$WINDOW_TITLE\" appeared"
    expect_log "the start and end groups (written before the error box)" start_group end_group

    local box
    for _ in 1 2 3 4 5; do
        box=$(window_ids_titled "Error" | head -n 1)
        [[ -n $box ]] || break
        timeout 5 xdotool windowactivate --sync "$box" >/dev/null 2>&1
        timeout 5 xdotool key Return >/dev/null 2>&1
        deadline=$((SECONDS + 3))
        while process_running "$program_pid" && ((SECONDS < deadline)); do sleep 0.2; done
        process_running "$program_pid" || break
    done
    wait_for_exit "$program_pid" 10 "the program (after its error box was dismissed)"
    expect_exit_code 217 "the program without font.mtx"
    expect_log "exactly the start and end groups" start_group end_group
}

: "${DXTEST_WINEPREFIX:?set DXTEST_WINEPREFIX to the wine prefix folder}"
case $CASE in
esc) case_esc ;;
second-instance) case_second_instance ;;
no-font) case_no_font ;;
*) fail "unknown case $CASE" ;;
esac
case_passed=true
say "passed"
