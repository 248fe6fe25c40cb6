#!/usr/bin/env bash
# One end-to-end case of the Windows program under wine, inside an X server of its own (xvfb-run):
#   wine-e2e.sh CASE DXTEST_EXE FONT_FILE BOX_TEXT_EXE
# Cases: esc (the window, a screenshot, Esc, the log), second-instance, no-font, text (a title text
# outside the ANSI code page), fps-box and help-box (the answer to the command line in a message
# box when the program has no console), keep (Ctrl+S and F12 into the Pictures known folder).
# The program runs from a folder whose name is not ASCII and logs into another such folder, so
# every path it uses goes through the wide-character calls. Each wait polls for its sign and has a
# deadline. The cases share the wine prefix (and so the per-user instance lock): run them one at a
# time. The work folder is kept when a case fails and its path printed.

set -uo pipefail

readonly CASE=${1:?usage: wine-e2e.sh CASE DXTEST_EXE FONT_FILE BOX_TEXT_EXE}
readonly DXTEST_EXE=${2:?usage: wine-e2e.sh CASE DXTEST_EXE FONT_FILE BOX_TEXT_EXE}
readonly FONT_FILE=${3:?usage: wine-e2e.sh CASE DXTEST_EXE FONT_FILE BOX_TEXT_EXE}
readonly BOX_TEXT_EXE=${4:?usage: wine-e2e.sh CASE DXTEST_EXE FONT_FILE BOX_TEXT_EXE}
readonly WINE_RUN=$(cd "$(dirname "$0")/../../scripts" && pwd)/wine-run
# wine reads the command line in the terminal's encoding (--text "Grüße").
export LC_ALL=C.UTF-8

# The background 10714 (red 10, green 14, blue 26 in five bits) widened to eight bits, and the
# HUD's yellow text.
readonly BACKGROUND_RGB="82 115 214"
readonly YELLOW_RGB="255 255 0"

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

# The arguments launch hands to dxtest.exe.
program_arguments=()

# launch NAME [FOLDER]: starts dxtest.exe with program_arguments in the background from FOLDER
# (default: its own); sets launched_pid.
launch() {
    local folder=${2:-$PROGRAM_DIR}
    (
        cd "$folder" || exit 99
        export DXTEST_LOG_DIR
        DXTEST_LOG_DIR=$(windows_path "$LOG_DIR")
        exec "$WINE_RUN" "$(windows_path "$PROGRAM_DIR/dxtest.exe")" "${program_arguments[@]}"
    ) >"$WORK_ROOT/$1.stdout" 2>"$WORK_ROOT/$1.stderr" &
    launched_pid=$!
    started_pids+=("$launched_pid")
}

# launch_without_console NAME: as launch, but through "start /wait", as from Explorer: the program
# gets no standard streams and finds no console; start passes its exit code on.
launch_without_console() {
    (
        cd "$PROGRAM_DIR" || exit 99
        export DXTEST_LOG_DIR
        DXTEST_LOG_DIR=$(windows_path "$LOG_DIR")
        exec "$WINE_RUN" start /wait "$(windows_path "$PROGRAM_DIR/dxtest.exe")" "${program_arguments[@]}"
    ) >"$WORK_ROOT/$1.stdout" 2>"$WORK_ROOT/$1.stderr" &
    launched_pid=$!
    started_pids+=("$launched_pid")
}

# run_in_console NAME: "start /wait" from a console (wine in a pseudo-terminal): the program finds
# its parent's console and writes into it; what the console showed lands in NAME.typescript. Sets
# exit_code.
run_in_console() {
    local command
    printf -v command '%q ' "$WINE_RUN" start /wait "$(windows_path "$PROGRAM_DIR/dxtest.exe")" "${program_arguments[@]}"
    (
        cd "$PROGRAM_DIR" || exit 99
        export DXTEST_LOG_DIR
        DXTEST_LOG_DIR=$(windows_path "$LOG_DIR")
        SHELL=/bin/bash timeout 60 script -qec "$command" "$WORK_ROOT/$1.typescript"
    ) >/dev/null 2>&1
    exit_code=$?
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

# colour_count "R G B": how many pixels of the screenshot have that colour.
colour_count() {
    timeout 30 convert "$WORK_ROOT/shot.png" -alpha off -depth 8 -format %c histogram:info:- |
        sed -nE 's/^ *([0-9]+): *\( *([0-9]+), *([0-9]+), *([0-9]+).*/\1 \2 \3 \4/p' |
        awk -v colour="$1" '{ if ($2 " " $3 " " $4 == colour) n += $1 } END { print n + 0 }'
}

# The scene paints its background at once and the HUD over it in every frame; the first frames may
# still be on the way, so the screenshot is taken again until both show.
picture_shows_scene() {
    timeout 30 import -window root "$WORK_ROOT/shot.png" 2>/dev/null || return 1
    background=$(colour_count "$BACKGROUND_RGB")
    yellow=$(colour_count "$YELLOW_RGB")
    ((background > 100000 && yellow > 50))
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

# wait_for_box TITLE NAME: a box titled TITLE appears within 60 s while program_pid runs, and no
# program window beside it.
wait_for_box() {
    local deadline=$((SECONDS + 60))
    until [[ -n $(window_ids_titled "$1") ]]; do
        process_running "$program_pid" || fail "$2 ended without showing a box titled \"$1\""
        ((SECONDS < deadline)) || fail "$2: no box titled \"$1\" within 60 s"
        sleep 0.2
    done
    [[ -z $(window_ids_titled "$WINDOW_TITLE") ]] || fail "$2: a window titled \"$WINDOW_TITLE\" appeared"
}

# dismiss_box TITLE PID: presses Return in the box titled TITLE until its program PID has ended
# (a press may reach the box before it takes keys).
dismiss_box() {
    local box deadline
    for _ in 1 2 3 4 5; do
        box=$(window_ids_titled "$1" | head -n 1)
        [[ -n $box ]] || break
        timeout 5 xdotool windowactivate --sync "$box" >/dev/null 2>&1
        timeout 5 xdotool key Return >/dev/null 2>&1
        deadline=$((SECONDS + 3))
        while process_running "$2" && ((SECONDS < deadline)); do sleep 0.2; done
        process_running "$2" || break
    done
}

# Without font.mtx in the current folder or beside the program: run-time error 217 in a box titled
# "Error", which Return dismisses.
case_no_font() {
    prepare
    launch program
    program_pid=$launched_pid
    wait_for_box "Error" "the program"
    expect_log "the start and end groups (written before the error box)" start_group end_group

    dismiss_box "Error" "$program_pid"
    wait_for_exit "$program_pid" 10 "the program (after its error box was dismissed)"
    expect_exit_code 217 "the program without font.mtx"
    expect_log "exactly the start and end groups" start_group end_group
}

# A title text outside the ANSI code page (ü, ß, €): the program starts and ends on Esc as always.
case_text() {
    prepare
    cp "$FONT_FILE" "$PROGRAM_DIR/font.mtx" || fail "cannot copy $FONT_FILE"
    program_arguments=(--text "Grüße €")
    start_program
    wait_until 30 "a screenshot shows the background colour and the yellow HUD" picture_shows_scene
    press_escape
    wait_for_exit "$program_pid" 20 "the program with --text \"Grüße €\" (after Esc)"
    expect_exit_code 0 "the program with --text \"Grüße €\" (after Esc)"
    expect_log "the nine lines of a clean run" start_group init_group end_group
}

# expect_box_answer NAME CODE TEXT: started without a console, the program shows its answer to
# the command line in a box titled "dxtest" (its text holds TEXT) and ends with CODE once the box
# is dismissed; nothing else starts.
expect_box_answer() {
    launch_without_console "$1"
    program_pid=$launched_pid
    wait_for_box "dxtest" "$1"
    "$WINE_RUN" "$BOX_TEXT_EXE" dxtest >"$WORK_ROOT/$1.box" 2>/dev/null || fail "$1: the box's text cannot be read"
    grep -qF -- "$3" "$WORK_ROOT/$1.box" || fail "$1: the box does not say '$3': $(cat "$WORK_ROOT/$1.box")"
    dismiss_box "dxtest" "$program_pid"
    wait_for_exit "$program_pid" 10 "$1 (after its box was dismissed)"
    expect_exit_code "$2" "$1"
    [[ ! -e $LOG_FILE ]] || fail "$1: a command line answered before the start wrote fehler.txt"
}

# A refused command line: on standard error when that leads somewhere (here a file), else in a box.
case_fps_box() {
    prepare
    program_arguments=(--fps 0)
    launch redirected
    wait_for_exit "$launched_pid" 30 "the program with --fps 0 and its standard error in a file"
    expect_exit_code 2 "the program with --fps 0 and its standard error in a file"
    grep -qF -- "--fps: '0' is out of range (1 to 1000)" "$WORK_ROOT/redirected.stderr" ||
        fail "standard error does not name the problem: $(cat "$WORK_ROOT/redirected.stderr")"
    [[ -z $(window_ids_titled "dxtest") ]] || fail "a box appeared although standard error leads to a file"
    run_in_console console
    expect_exit_code 2 "the program with --fps 0 started from a console"
    grep -qF -- "--fps: '0' is out of range (1 to 1000)" "$WORK_ROOT/console.typescript" ||
        fail "the console does not show the problem: $(cat -A "$WORK_ROOT/console.typescript")"
    [[ -z $(window_ids_titled "dxtest") ]] || fail "a box appeared although the program was started from a console"
    expect_box_answer fps 2 "--fps: '0' is out of range (1 to 1000)"
    # A word that is no option is the replay to play: a second one cannot be.
    program_arguments=(one.dxreplay two.dxreplay)
    expect_box_answer two-replays 2 "unexpected argument 'two.dxreplay'"
}

case_help_box() {
    prepare
    program_arguments=(--help)
    expect_box_answer help 0 "--sandbox"
}

# The Pictures known folder as the prefix's registry names it (wine reads it from there); the case
# points it into its own folder, non-ASCII, and puts the old value back on the way out.
readonly SHELL_FOLDERS='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders'
pictures_value() {
    "$WINE_RUN" reg query "$SHELL_FOLDERS" /v "My Pictures" 2>/dev/null | tr -d '\r' |
        sed -nE 's/^ *My Pictures +REG_[A-Z_]+ +(.*)$/\1/p'
}
set_pictures_value() {
    "$WINE_RUN" reg add "$SHELL_FOLDERS" /v "My Pictures" /t REG_EXPAND_SZ /d "$1" /f >/dev/null 2>&1 ||
        fail "cannot set the Pictures folder to $1"
}
restore_pictures_value() {
    [[ -n ${old_pictures:-} ]] && set_pictures_value "$old_pictures"
    WINEPREFIX=$DXTEST_WINEPREFIX wineserver -w 2>/dev/null
}
kept_files() { ls "$PICTURES_DIR/dxtest/"*."$1" 2>/dev/null | wc -l; }
both_kept() { (($(kept_files dxreplay) == 1 && $(kept_files png) == 1)); }

# Ctrl+S and F12 under wine: a replay and a PNG land in the dxtest folder of the Pictures known
# folder, made on first use.
case_keep() {
    prepare
    cp "$FONT_FILE" "$PROGRAM_DIR/font.mtx" || fail "cannot copy $FONT_FILE"
    readonly PICTURES_DIR="$WORK_ROOT/Bilder Ω"
    mkdir -p "$PICTURES_DIR" || fail "cannot create the pictures folder"
    old_pictures=$(pictures_value)
    [[ -n $old_pictures ]] || fail "the prefix names no Pictures folder"
    trap 'restore_pictures_value; on_exit' EXIT
    set_pictures_value "$(windows_path "$PICTURES_DIR")"
    program_arguments=(--sandbox)
    start_program
    wait_until 30 "a screenshot shows the background colour and the yellow HUD" picture_shows_scene
    timeout 5 xdotool key ctrl+s F12 || fail "xdotool could not press Ctrl+S and F12"
    wait_until 20 "a replay and a screenshot in $PICTURES_DIR/dxtest" both_kept
    press_escape
    wait_for_exit "$program_pid" 20 "the program (after Esc)"
    expect_exit_code 0 "the program (after Esc)"
    local png replay
    png=$(ls "$PICTURES_DIR/dxtest/"*.png)
    replay=$(ls "$PICTURES_DIR/dxtest/"*.dxreplay)
    [[ $(basename "$png") =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}\.png$ ]] ||
        fail "the screenshot is named $(basename "$png"), not by date and time"
    [[ $(identify -format '%m %w %h' "$png" 2>/dev/null) == "PNG 640 480" ]] || fail "$png is no 640 x 480 PNG"
    python3 -c 'import sys, zlib; zlib.decompress(open(sys.argv[1], "rb").read())' "$replay" ||
        fail "$replay is no deflated replay"
    say "kept $(basename "$png") and $(basename "$replay")"
}

: "${DXTEST_WINEPREFIX:?set DXTEST_WINEPREFIX to the wine prefix folder}"
case $CASE in
keep) case_keep ;;
esc) case_esc ;;
second-instance) case_second_instance ;;
no-font) case_no_font ;;
text) case_text ;;
fps-box) case_fps_box ;;
help-box) case_help_box ;;
*) fail "unknown case $CASE" ;;
esac
case_passed=true
say "passed"
