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
    stop_started_processes
    # The prefix's server would otherwise keep the programs' windows on the ending display.
    WINEPREFIX=$DXTEST_WINEPREFIX wineserver -k 2>/dev/null
    remove_or_keep_work_root
}
trap on_exit EXIT
trap 'exit 1' INT TERM HUP

fail() {
    echo "FAIL [$CASE]: $*" >&2
    [[ ! -e $LOG_FILE ]] || show_file "$LOG_FILE"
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
    start_process "$1" "${2:-$PROGRAM_DIR}" env DXTEST_LOG_DIR="$(windows_path "$LOG_DIR")" \
        "$WINE_RUN" "$(windows_path "$PROGRAM_DIR/dxtest.exe")"
}

# Wine takes its time to start a program and to end it.
start_program() {
    launch first "$@"
    program_pid=$launched_pid
    wait_for_program_window 60 15
}

# The scene paints its background at once and the HUD over it in every frame; the first frames may
# still be on the way, so the screenshot is taken again until both show. The HUD is found by every
# shade of its yellow; its fixed parts, " FPS; " and "Zeit: ", ink over 240 pixels.
picture_shows_scene() {
    timeout 30 import -window root "$WORK_ROOT/shot.png" 2>/dev/null || return 1
    local shades
    shades=$(histogram "$WORK_ROOT/shot.png")
    background=$(count_of "$BACKGROUND_RGB" <<<"$shades")
    yellow=$(yellow_shades <<<"$shades")
    ((background > 100000 && yellow > 200))
}

case_esc() {
    prepare
    cp "$FONT_FILE" "$PROGRAM_DIR/font.mtx" || fail "cannot copy $FONT_FILE"
    start_program
    wait_until 30 "a screenshot shows the background colour and the yellow HUD" picture_shows_scene
    say "screenshot: $background background pixels, $yellow yellow ones"
    press_escape "$program_pid" 20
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

    timeout 5 xdotool windowactivate --sync "$program_window_id" >/dev/null 2>&1
    wait_until 15 "the first instance's window is active again" window_is_active "$program_window_id"
    press_escape "$program_pid" 20
    wait_for_exit "$program_pid" 20 "the first instance (after Esc)"
    expect_exit_code 0 "the first instance (after Esc)"
    expect_log "both instances' groups with the first's end group last" \
        start_group init_group start_group end_group end_group
}

# Without font.mtx in the current folder or beside the program: run-time error 217 in a box titled
# "Error", which Return dismisses.
case_no_font() {
    prepare
    launch program
    program_pid=$launched_pid
    wait_for_error_box "Error" 60
    expect_no_program_window
    expect_log "the start and end groups (written before the error box)" start_group end_group
    dismiss_error_box 3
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
