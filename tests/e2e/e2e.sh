#!/usr/bin/env bash
# One end-to-end case of the real program, run inside an X server of its own (xvfb-run):
#   e2e.sh CASE DXTEST_BINARY FONT_FILE NO_RENDERER_LIBRARY DROP_TOOL
# Cases: esc, close, sigterm, sigint, sighup, display-lost, second-instance, no-font,
# no-font-sighup, box-sigterm, box-sigint, box-sighup, box-sigkill, screenshot,
# screenshot-without-window-manager, sandbox, sandbox-backspace, sandbox-pointer, alt-enter,
# alt-enter-pointer, command-line, text, fps, record-replay, record-sigterm, replay-out-of-step,
# help, typewriter, keep-and-play, keep-unwritable, drop-replay, clip, sandbox-erase.
# NO_RENDERER_LIBRARY is preloaded where start-up must fail after the window exists; DROP_TOOL
# drops a file on a window as a file manager does.
# No fixed pauses but the fps case's measuring span: every step waits for a sign (a window, a
# presented picture, a process gone), each wait with a deadline; whatever the case started is ended
# on the way out. The temporary
# directory (logs, program output, screenshot) is kept when the case fails and its path printed.

set -uo pipefail

readonly CASE=${1:?usage: e2e.sh CASE DXTEST_BINARY FONT_FILE}
readonly DXTEST=${2:?usage: e2e.sh CASE DXTEST_BINARY FONT_FILE}
readonly FONT_FILE=${3:?usage: e2e.sh CASE DXTEST_BINARY FONT_FILE}
readonly NO_RENDERER_LIBRARY=${4:-}
readonly DROP_TOOL=${5:-}

readonly PICTURE_WIDTH=640
readonly PICTURE_HEIGHT=480
# The background value 10714 is red 10, green 14, blue 26 in five bits; the display widens each
# channel to eight bits by repeating its top bits.
readonly BACKGROUND_RGB="82 115 214"
readonly BLACK_RGB="0 0 0"
readonly INVERTED_BACKGROUND_RGB="173 140 41" # the background under the sandbox's cursor mark

started_pids=()
case_passed=false

WORK_ROOT=$(mktemp -d "${TMPDIR:-/tmp}/dxtest-e2e-${CASE}.XXXXXX") || {
    echo "FAIL [$CASE]: cannot create a temporary directory" >&2
    exit 1
}
readonly WORK_ROOT
readonly RUNTIME_DIR=$WORK_ROOT/runtime
readonly LOG_DIR=$WORK_ROOT/log
readonly PROGRAM_DIR=$WORK_ROOT/program
readonly LOG_FILE=$LOG_DIR/fehler.txt
readonly DX_LOG_FILE=$LOG_DIR/dxerror.txt
readonly LOCK_FILE=$RUNTIME_DIR/dxtest-DXTest.lock

say() { echo "[$CASE] $*"; }

# shellcheck source=harness.sh
source "$(dirname "$0")/harness.sh"

on_exit() {
    stop_started_processes
    remove_or_keep_work_root
}
trap on_exit EXIT
trap 'exit 1' INT TERM HUP

fail() {
    echo "FAIL [$CASE]: $*" >&2
    show_file "$LOG_FILE"
    [[ -e $DX_LOG_FILE ]] && show_file "$DX_LOG_FILE"
    local output
    for output in "$WORK_ROOT"/*.stderr; do
        [[ -s $output ]] && show_file "$output"
    done
    exit 1
}

# --- the X session ------------------------------------------------------------------------------

screen_size() {
    timeout 5 xwininfo -root | awk '/^ *Width:/ {w = $2} /^ *Height:/ {h = $2} END {print w, h}'
}

window_is_full_screen() {
    timeout 5 xprop -id "$1" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_FULLSCREEN
}

# The window is looked up afresh each time: SDL replaces the first one it shows when the renderer
# needs a window of another kind.
program_window_is_full_screen() {
    find_program_window && window_is_full_screen "$program_window_id"
}

# --- the program --------------------------------------------------------------------------------

prepare_directories() {
    mkdir -m 0700 "$RUNTIME_DIR" "$LOG_DIR" "$PROGRAM_DIR" || fail "cannot create the case's directories"
}

# The program started by launch; the build's, unless a case starts a copy of it elsewhere.
program_binary=$DXTEST
program_arguments=()

copy_font_into_program_dir() {
    cp "$FONT_FILE" "$PROGRAM_DIR/font.mtx" || fail "cannot copy $FONT_FILE"
}

# Further variables of the program's environment a case sets (HOME, XDG_CONFIG_HOME).
program_environment=()

# launch NAME [PRELOAD]: starts the program in the background from PROGRAM_DIR, with the library
# PRELOAD loaded into it if given; sets launched_pid.
launch() {
    local name=$1 preload=${2:-}
    local environment=(XDG_RUNTIME_DIR="$RUNTIME_DIR" DXTEST_LOG_DIR="$LOG_DIR" "${program_environment[@]}")
    [[ -z $preload ]] || environment+=(LD_PRELOAD="$preload")
    start_process "$name" "$PROGRAM_DIR" env -u SDL_VIDEODRIVER "${environment[@]}" "$program_binary" "${program_arguments[@]}"
}

# --- the error log ------------------------------------------------------------------------------

end_group_with_1() { log_group "Programm wurde beendet:" 1; }
front_lost_group() { log_group "Front surface lost" 0; }

expect_no_directx_log() {
    [[ ! -e $DX_LOG_FILE ]] || fail "dxerror.txt was written although no display or input call failed"
}

expect_clean_run_log() {
    expect_log "the nine lines of a clean run" start_group init_group end_group
    expect_no_directx_log
}

# start_running_program [DESCRIPTION SIGN]: starts the program (with program_arguments) in a fresh
# session and waits until its window has the keyboard and shows a picture for which SIGN holds
# (default: the title's letters).
start_running_program() {
    local description=${1:-"a picture with the letters"} sign=${2:-picture_with_letters_shown}
    prepare_directories
    copy_font_into_program_dir
    start_window_manager
    launch first
    program_pid=$launched_pid
    wait_for_program_window
    wait_until 10 "the program's window is in the full-screen state" program_window_is_full_screen
    wait_until 10 "the program's window is active" window_is_active "$program_window_id"
    locate_picture
    wait_until 20 "the program has presented $description" "$sign"
}

# --- the cases ----------------------------------------------------------------------------------

case_esc() {
    start_running_program
    press_escape "$program_pid"
    wait_for_exit "$program_pid" 10 "the program (after Esc)"
    expect_exit_code 0 "the program (after Esc)"
    expect_clean_run_log
}

# alt+F4 is openbox's default binding for a close request to the active window.
case_close() {
    start_running_program
    timeout 5 xdotool key alt+F4 || fail "xdotool could not press alt+F4"
    wait_for_exit "$program_pid" 10 "the program (after the close request)"
    expect_exit_code 0 "the program (after the close request)"
    expect_clean_run_log
}

# case_close_signal SIGNAL: SIGTERM, SIGINT (Ctrl+C in the terminal) and SIGHUP (the terminal
# closed) ask the program to end like a close request.
case_close_signal() {
    start_running_program
    kill "-$1" "$program_pid" || fail "cannot signal the program"
    wait_for_exit "$program_pid" 10 "the program (after SIG$1)"
    expect_exit_code 0 "the program (after SIG$1)"
    expect_clean_run_log
}

# The X server drops the program's connection (xkill): the program ends as after a lost front
# surface in a frame, with its message and the end group in the log, and 0.
case_display_lost() {
    start_running_program
    timeout 5 xkill -id "$program_window_id" >/dev/null || fail "xkill could not cut the program's connection"
    wait_for_exit "$program_pid" 10 "the program (after its display connection broke)"
    expect_exit_code 0 "the program (after its display connection broke)"
    expect_log "the start and InitAll groups, the lost front surface and the end group" \
        start_group init_group front_lost_group end_group
    grep -qF "connection to the X server is lost" "$WORK_ROOT/first.stderr" ||
        fail "stderr does not say that the connection to the X server is lost"
}

case_second_instance() {
    start_running_program
    expect_log "the start and InitAll groups of the running program" start_group init_group
    # Keeps parallel cases apart: the lock must live in this case's own runtime directory.
    compgen -G "$RUNTIME_DIR/*DXTest*" >/dev/null ||
        fail "the running program holds no lock named after \"DXTest\" in its XDG_RUNTIME_DIR"

    launch second
    wait_for_exit "$launched_pid" 5 "the second instance"
    expect_exit_code 0 "the second instance"
    [[ $(wc -l <"$WORK_ROOT/second.stderr") == 1 ]] && grep -q "another instance is running" "$WORK_ROOT/second.stderr" ||
        fail "the second instance did not say in one line on stderr that another instance is running"
    expect_log "the first instance's start and InitAll groups, then the second's start and end groups" \
        start_group init_group start_group end_group
    process_running "$program_pid" || fail "the first instance ended when the second one started"

    wait_until 10 "the first instance's window is active again" window_is_active "$program_window_id"
    press_escape "$program_pid"
    wait_for_exit "$program_pid" 10 "the first instance (after Esc)"
    expect_exit_code 0 "the first instance (after Esc)"
    expect_log "both instances' groups with the first's end group last" \
        start_group init_group start_group end_group end_group
    expect_no_directx_log
}

# Without font.mtx the modules' initialisation fails: the log is finalised first, then the
# run-time error is reported in a box titled "Error" and on stderr, and the process ends with 217.
start_without_font() {
    prepare_directories
    # The build's program has font.mtx beside it, where it looks second: start a copy that has not.
    mkdir "$WORK_ROOT/bin" && cp "$DXTEST" "$WORK_ROOT/bin/" || fail "cannot copy $DXTEST"
    program_binary=$WORK_ROOT/bin/${DXTEST##*/}
    start_window_manager
    launch program
    program_pid=$launched_pid
    local deadline=$((SECONDS + 15))
    until error_box_shown "Error"; do
        expect_no_program_window
        process_running "$program_pid" || fail "the program ended without showing an error box titled \"Error\""
        ((SECONDS < deadline)) || fail "no error box titled \"Error\" within 15 s"
        sleep 0.1
    done
    expect_no_program_window
    process_running "$program_pid" || fail "the program did not wait for its error box to be dismissed"
    expect_log "the start and end groups (written before the error box)" start_group end_group
}

expect_runtime_error_217() {
    expect_exit_code 217 "the program without font.mtx"
    grep -qF "Runtime error 217 at 00000000" "$WORK_ROOT/program.stderr" ||
        fail "stderr does not report \"Runtime error 217 at 00000000\""
    expect_log "exactly the start and end groups" start_group end_group
    expect_no_directx_log
}

case_no_font() {
    start_without_font
    dismiss_error_box
    wait_for_exit "$program_pid" 5 "the program (after its error box was dismissed)"
    expect_runtime_error_217
}

# A signal under the box ends the process with the code it was about to return, and the box goes.
case_no_font_sighup() {
    start_without_font
    kill -HUP "$program_pid" || fail "cannot signal the program"
    wait_for_exit "$program_pid" 5 "the program (after SIGHUP under its error box)"
    expect_runtime_error_217
    wait_until 5 "the error box has gone with the program" no_error_box_shown "Error"
}

# expect_holds_nothing_needless PID: a process waiting under its box holds neither the instance
# lock nor a connection to the display (the box's own process opens its own).
expect_holds_nothing_needless() {
    local descriptor target
    for descriptor in /proc/"$1"/fd/*; do
        target=$(readlink "$descriptor") || continue
        [[ $target != "$LOCK_FILE" ]] || fail "process $1 holds the instance lock file under the error box"
        [[ $target != socket:* ]] || fail "process $1 holds a socket (the display connection) under the error box"
    done
}

# No renderer can be made: start-up fails after the window exists and the lock is taken. Under
# the box "Anwendungsfehler" the log is complete, the lock free, and nothing of the display held;
# a signal ends the process with 1 (SIGKILL with 137), and the box goes with it.
case_box_signal() {
    local signal=$1 expected_code=$2 child
    [[ -n $NO_RENDERER_LIBRARY && -e $NO_RENDERER_LIBRARY ]] || fail "no library to preload: $NO_RENDERER_LIBRARY"
    prepare_directories
    copy_font_into_program_dir
    start_window_manager
    launch program "$NO_RENDERER_LIBRARY"
    program_pid=$launched_pid
    wait_for_error_box "Anwendungsfehler"
    expect_log "the start, InitAll and end groups, the end with 1 (written before the error box)" \
        start_group init_group end_group_with_1
    [[ -e $LOCK_FILE ]] || fail "the program made no instance lock file"
    flock --nonblock "$LOCK_FILE" true || fail "the instance lock is still held under the error box"
    expect_holds_nothing_needless "$program_pid"
    for child in $(pgrep -P "$program_pid"); do
        local descriptor
        for descriptor in /proc/"$child"/fd/*; do
            [[ $(readlink "$descriptor") != "$LOCK_FILE" ]] || fail "the box's process $child holds the instance lock file"
        done
    done

    kill "-$signal" "$program_pid" || fail "cannot signal the program"
    wait_for_exit "$program_pid" 5 "the program (after SIG$signal under its error box)"
    expect_exit_code "$expected_code" "the program (after SIG$signal under its error box)"
    wait_until 5 "the error box has gone with the program" no_error_box_shown "Anwendungsfehler"
    grep -qF "Anwendungsfehler: " "$WORK_ROOT/program.stderr" || fail "stderr does not report the error"
    expect_log "still the start, InitAll and end groups" start_group init_group end_group_with_1
}

# --- the screenshot -----------------------------------------------------------------------------

screenshot=$WORK_ROOT/shot.png
picture_scale=0
picture_left=0
picture_top=0

# lay_out_picture LEFT TOP WIDTH HEIGHT: the 640x480 picture centred in that area of the screen and
# enlarged by the largest whole factor that fits.
lay_out_picture() {
    local left=$1 top=$2 width=$3 height=$4
    picture_scale=$((width / PICTURE_WIDTH < height / PICTURE_HEIGHT ? width / PICTURE_WIDTH : height / PICTURE_HEIGHT))
    ((picture_scale >= 1)) || fail "the area ${width}x${height} is smaller than the picture"
    picture_left=$((left + (width - PICTURE_WIDTH * picture_scale) / 2))
    picture_top=$((top + (height - PICTURE_HEIGHT * picture_scale) / 2))
    say "area ${width}x${height} at ($left,$top): picture at ($picture_left,$picture_top), scale $picture_scale"
}

# Full screen shows the picture laid out on the whole screen.
locate_picture() {
    local width height
    read -r width height < <(screen_size)
    [[ -n ${width:-} && -n ${height:-} ]] || fail "cannot read the screen size"
    lay_out_picture 0 0 "$width" "$height"
}

# picture_shown [ROW]: true once a screenshot shows the picture where locate_picture expects it:
# the black border on the left and the background right inside it, on the picture's row ROW
# (default 300). The screenshot stays for the case's checks.
picture_shown() {
    timeout 20 import -window root "$screenshot" 2>/dev/null || return 1
    local row=$((picture_top + ${1:-300} * picture_scale)) colours
    colours=$(timeout 20 convert "$screenshot" -crop "$((picture_scale + 1))x1+${picture_left}+${row}" +repage \
        -alpha off -depth 8 txt:- | sed -nE 's/^[^(]*\( *([0-9]+), *([0-9]+), *([0-9]+).*/\1 \2 \3/p')
    [[ $(head -n 1 <<<"$colours") == "$BLACK_RGB" && $(tail -n 1 <<<"$colours") == "$BACKGROUND_RGB" ]]
}

# screen_histogram X Y WIDTH HEIGHT (screen pixels) of the screenshot: lines "count red green blue".
screen_histogram() {
    histogram "$screenshot" "${3}x${4}+${1}+${2}"
}

# picture_histogram X Y WIDTH HEIGHT (picture pixels).
picture_histogram() {
    screen_histogram $((picture_left + $1 * picture_scale)) $((picture_top + $2 * picture_scale)) \
        $(($3 * picture_scale)) $(($4 * picture_scale))
}

# expect_only COLOUR DESCRIPTION HISTOGRAM_FUNCTION X Y WIDTH HEIGHT
expect_only() {
    local colour=$1 description=$2 histogram others
    shift 2
    histogram=$("$@")
    [[ -n $histogram ]] || fail "no pixels read for $description"
    others=$(awk -v colour="$colour" '$2 " " $3 " " $4 != colour' <<<"$histogram" | head -n 5)
    [[ -z $others ]] || fail "$description is not only ($colour); other colours (count r g b): ${others//$'\n'/; }"
}

expect_letterbox_black() {
    local width height
    read -r width height < <(screen_size)
    local right=$((picture_left + PICTURE_WIDTH * picture_scale))
    local bottom=$((picture_top + PICTURE_HEIGHT * picture_scale))
    if ((picture_top > 0)); then
        expect_only "$BLACK_RGB" "the screen above the picture" screen_histogram 0 0 "$width" "$picture_top"
        expect_only "$BLACK_RGB" "the screen below the picture" screen_histogram 0 "$bottom" "$width" $((height - bottom))
    fi
    if ((picture_left > 0)); then
        expect_only "$BLACK_RGB" "the screen left of the picture" screen_histogram 0 0 "$picture_left" "$height"
        expect_only "$BLACK_RGB" "the screen right of the picture" screen_histogram "$right" 0 $((width - right)) "$height"
    fi
}

# expect_picture_frame SIDE_TOP SIDE_HEIGHT: the one-pixel black border and the background right
# inside it pin the picture's place and scale: the left and right sides over those rows, the top
# right of the HUD's first line.
expect_picture_frame() {
    expect_only "$BLACK_RGB" "the picture's left border" picture_histogram 0 "$1" 1 "$2"
    expect_only "$BLACK_RGB" "the picture's right border" picture_histogram 639 "$1" 1 "$2"
    expect_only "$BLACK_RGB" "the picture's top border" picture_histogram 300 0 340 1
    expect_only "$BACKGROUND_RGB" "the column inside the left border" picture_histogram 1 "$1" 1 "$2"
    expect_only "$BACKGROUND_RGB" "the column inside the right border" picture_histogram 638 "$1" 1 "$2"
    expect_only "$BACKGROUND_RGB" "the row inside the top border" picture_histogram 300 1 338 1
}

# The whole frame of a picture whose letters are still at their rows: the spans leave out the HUD's
# corners and the rows where the letters are.
expect_picture_edges() {
    expect_picture_frame 280 160
    expect_only "$BLACK_RGB" "the picture's right border" picture_histogram 639 20 1 440
    expect_only "$BLACK_RGB" "the picture's bottom border" picture_histogram 100 479 540 1
    expect_only "$BACKGROUND_RGB" "the row inside the bottom border" picture_histogram 100 478 538 1
}

# The frame of a picture the letters have long flowed over: the sides only between the HUD's first
# line and the letters' first row.
expect_picture_upper_edges() { expect_picture_frame 20 60; }

# expect_hud_text DESCRIPTION MIN_YELLOW X Y WIDTH HEIGHT: yellow letters on opaque black cells,
# so every pixel is yellow blended with black (red = green, no blue); mostly black. The text is
# found by every shade of its yellow.
expect_hud_text() {
    local description=$1 min_yellow=$2
    shift 2
    local histogram total yellow black not_yellowish
    histogram=$(picture_histogram "$@")
    total=$(awk '{ n += $1 } END { print n + 0 }' <<<"$histogram")
    yellow=$(yellow_shades <<<"$histogram")
    black=$(count_of "$BLACK_RGB" <<<"$histogram")
    not_yellowish=$(awk '$2 != $3 || $4 != 0' <<<"$histogram" | head -n 5)
    [[ -z $not_yellowish ]] || fail "$description holds colours other than yellow on black (count r g b): ${not_yellowish//$'\n'/; }"
    ((yellow >= min_yellow * picture_scale * picture_scale)) || fail "$description has $yellow yellow pixels, expected text"
    ((black * 2 >= total)) || fail "$description has only $black of $total pixels black"
}

# The fixed parts of the lines alone ink more than the minimums: " FPS; " 117 pixels of the
# statistics line's top 14 rows, "Zeit: " 129.
expect_hud() {
    expect_hud_text "the statistics line at the top left" 100 0 0 120 14
    expect_only "$BACKGROUND_RGB" "the background under the statistics line" picture_histogram 1 24 120 10
    expect_hud_text "the \"Zeit: \" line at row 460" 100 0 460 56 14
    expect_only "$BACKGROUND_RGB" "the background above the \"Zeit: \" line" picture_histogram 1 440 56 18
}

# The letters "Das ist ein Test" start at row 100, columns 50 to 559, in random colours:
# "pixels colours" of the band besides background and black.
letter_band() {
    picture_histogram 30 80 580 200 | awk -v bg="$BACKGROUND_RGB" -v black="$BLACK_RGB" \
        '{ c = $2 " " $3 " " $4; if (c != bg && c != black) { n += $1; k++ } } END { print n + 0, k + 0 }'
}

# The sign that the scene is under way: the picture in its place, and its letters in it.
picture_with_letters_shown() {
    picture_shown || return 1
    local letter_pixels letter_colours
    read -r letter_pixels letter_colours < <(letter_band)
    ((letter_pixels >= 1000 && letter_colours >= 10))
}

expect_background_and_letters() {
    local histogram total background
    histogram=$(picture_histogram 0 240 640 240)
    total=$(awk '{ n += $1 } END { print n + 0 }' <<<"$histogram")
    background=$(count_of "$BACKGROUND_RGB" <<<"$histogram")
    ((background * 10 >= total * 9)) ||
        fail "the background ($BACKGROUND_RGB) fills only $background of $total pixels of the picture's lower half"

    local letter_pixels letter_colours
    read -r letter_pixels letter_colours < <(letter_band)
    ((letter_pixels >= 1000 && letter_colours >= 10)) ||
        fail "the letter band shows $letter_pixels pixels in $letter_colours colours besides background and black"
    say "letter band: $letter_pixels pixels in $letter_colours colours"
}

# The screenshot is the one on which start_running_program first saw the picture.
case_screenshot() {
    start_running_program
    press_escape "$program_pid"
    wait_for_exit "$program_pid" 10 "the program (after Esc)"
    expect_exit_code 0 "the program (after Esc)"
    expect_clean_run_log

    say "screenshot: $screenshot"
    expect_letterbox_black
    expect_picture_edges
    expect_hud
    expect_background_and_letters
}

window_geometry() {
    timeout 5 xwininfo -id "$1" | awk '/^ *Width:/ {w = $2} /^ *Height:/ {h = $2} END {print w "x" h}'
}

# window_area ID: "LEFT TOP WIDTH HEIGHT" of the window's inside on the screen.
window_area() {
    timeout 5 xwininfo -id "$1" | awk '/Absolute upper-left X:/ {x = $4} /Absolute upper-left Y:/ {y = $4}
        /^ *Width:/ {w = $2} /^ *Height:/ {h = $2} END {print x, y, w, h}'
}

# Nobody carries out the request for full screen: the window keeps its 640 x 480, and the picture
# fills it whole at its own size instead of being laid out for the desktop.
case_screenshot_without_window_manager() {
    prepare_directories
    copy_font_into_program_dir
    launch first
    program_pid=$launched_pid
    wait_until 15 "a window titled \"$WINDOW_TITLE\" is visible" find_program_window
    picture_left=0 picture_top=0 picture_scale=1
    wait_until 20 "the program has presented the whole picture with the letters in its window" picture_with_letters_shown
    find_program_window || fail "the program's window has gone"
    [[ $(window_geometry "$program_window_id") == 640x480 ]] ||
        fail "the window is $(window_geometry "$program_window_id"), expected it to keep 640x480"
    kill -TERM "$program_pid" || fail "cannot signal the program"
    wait_for_exit "$program_pid" 10 "the program (after SIGTERM)"
    expect_exit_code 0 "the program (after SIGTERM)"
    expect_clean_run_log

    say "screenshot: $screenshot"
    expect_picture_edges
    expect_hud
    expect_background_and_letters
}

# --- Alt+Enter and the window's size ------------------------------------------------------------

program_window_is_windowed() {
    find_program_window && ! window_is_full_screen "$program_window_id"
}

# program_window_has_size WIDTHxHEIGHT
program_window_has_size() {
    find_program_window && [[ $(window_geometry "$program_window_id") == "$1" ]]
}

# expect_picture_in_window DESCRIPTION: the picture laid out in the window as it is now, shown with
# its edges in place and black around it inside the window.
expect_picture_in_window() {
    local left top width height
    read -r left top width height < <(window_area "$program_window_id")
    lay_out_picture "$left" "$top" "$width" "$height"
    wait_until 20 "the picture is shown $1" picture_shown 50
    expect_picture_upper_edges
    local right=$((picture_left + PICTURE_WIDTH * picture_scale))
    local bottom=$((picture_top + PICTURE_HEIGHT * picture_scale))
    if ((picture_left > left)); then
        expect_only "$BLACK_RGB" "the window left of the picture ($1)" screen_histogram "$left" "$top" $((picture_left - left)) "$height"
        expect_only "$BLACK_RGB" "the window right of the picture ($1)" screen_histogram "$right" "$top" $((left + width - right)) "$height"
    fi
    if ((picture_top > top)); then
        expect_only "$BLACK_RGB" "the window above the picture ($1)" screen_histogram "$left" "$top" "$width" $((picture_top - top))
        expect_only "$BLACK_RGB" "the window below the picture ($1)" screen_histogram "$left" "$bottom" "$width" $((top + height - bottom))
    fi
}

# press_alt_enter: the program's window must have the keyboard for it.
press_alt_enter() {
    wait_until 10 "the program's window is active" window_is_active "$program_window_id"
    timeout 5 xdotool key alt+Return || fail "xdotool could not press Alt+Enter"
}

# resize_program_window WIDTH HEIGHT
resize_program_window() {
    timeout 5 xdotool windowsize "$program_window_id" "$1" "$2" || fail "xdotool could not resize the window"
    wait_until 10 "the window is $1x$2" program_window_has_size "$1x$2"
}

# Alt+Enter leaves full screen for a 640x480 window and comes back; the window can be resized, and
# the picture follows: the largest whole scale that fits, centred, black around it. The letters
# flow down over the picture meanwhile, so the checks look at the picture's upper part.
case_alt_enter() {
    start_running_program
    expect_picture_edges

    press_alt_enter
    wait_until 10 "the window has left full screen" program_window_is_windowed
    wait_until 10 "the window is 640x480" program_window_has_size 640x480
    expect_picture_in_window "in the 640x480 window"
    ((picture_scale == 1)) || fail "the picture in the 640x480 window has scale $picture_scale"

    resize_program_window 1280 960
    expect_picture_in_window "in the window resized to 1280x960"
    ((picture_scale == 2)) || fail "the picture in the 1280x960 window has scale $picture_scale"

    resize_program_window 900 700
    expect_picture_in_window "in the window resized to 900x700"
    ((picture_scale == 1 && picture_left > 0)) || fail "the picture in the 900x700 window is not centred at scale 1"

    press_alt_enter
    wait_until 10 "the window is in the full-screen state again" program_window_is_full_screen
    locate_picture
    wait_until 20 "the picture is shown full screen again" picture_shown 50
    expect_letterbox_black
    expect_picture_upper_edges

    press_escape "$program_pid"
    wait_for_exit "$program_pid" 10 "the program (after Esc)"
    expect_exit_code 0 "the program (after Esc)"
    expect_clean_run_log
}

# --- the sandbox ------------------------------------------------------------------------------

# covered_in X Y WIDTH HEIGHT (picture pixels): how many are neither background nor black, that is
# what masses (and the small cursor mark) cover there.
covered_in() {
    picture_histogram "$@" | awk -v bg="$BACKGROUND_RGB" -v black="$BLACK_RGB" \
        '{ c = $2 " " $3 " " $4; if (c != bg && c != black) n += $1 } END { print n + 0 }'
}

# The picture's inside, away from the HUD's two lines and from the sandbox's palette strip (columns
# 612 to 635 from row 24, drawn after the scene like the HUD).
readonly INSIDE_WIDTH=610
covered_pixels() { covered_in 1 20 "$INSIDE_WIDTH" 436; }

take_screenshot() { timeout 20 import -window root "$screenshot" 2>/dev/null; }

covered_pixels_exceed() {
    take_screenshot || return 1
    covered=$(covered_pixels)
    ((covered > $1))
}

# The cursor starts in the middle of the picture and follows the mouse's relative motion one to one
# (the picture is shown at scale 1 on the 1024x768 screen).
cursor_x=320
cursor_y=240

# move_cursor_to X Y
move_cursor_to() {
    timeout 5 xdotool mousemove_relative -- $(($1 - cursor_x)) $(($2 - cursor_y)) || fail "xdotool could not move the mouse"
    cursor_x=$1
    cursor_y=$2
}

# A letter drops with its 60 x 60 glyph's top-left corner at the cursor. Its box, but for the cursor
# mark's arms and the quarter of its brush ring inside it (under 60 pixels), shows what the letter covers.
letter_box_covered() { covered_in "$1" "$2" 60 60; }

# letter_box_covered_exceeds X Y COUNT
letter_box_covered_exceeds() {
    take_screenshot || return 1
    covered=$(letter_box_covered "$1" "$2")
    ((covered > $3))
}

# cursor_mark_alone_in_box X Y: the cursor has arrived at X Y, and nothing else shows in the box.
cursor_mark_alone_in_box() {
    take_screenshot || return 1
    covered=$(letter_box_covered "$1" "$2")
    ((covered < 60 * picture_scale * picture_scale))
}

# drop_letter LETTER X Y: moves the cursor to X Y, sees the box there empty but for the cursor mark,
# types the letter and waits until the box shows it (the glyphs used cover 300 cells and more).
drop_letter() {
    move_cursor_to "$2" "$3"
    wait_until 10 "the cursor mark alone shows in the box at ($2,$3) before $1 is typed" cursor_mark_alone_in_box "$2" "$3"
    timeout 5 xdotool type "$1" || fail "xdotool could not type $1"
    wait_until 10 "the letter $1 shows in its box at ($2,$3)" letter_box_covered_exceeds "$2" "$3" $((200 * picture_scale * picture_scale))
}

# Started with --sandbox the picture is empty inside the border but for the cursor mark; holding
# the mouse button pours a mass, and a letter typed elsewhere drops there, in its own box: the
# poured mass, which grows under the cursor, cannot stand in for it.
case_sandbox() {
    program_arguments=(--sandbox)
    start_running_program "the empty sandbox" picture_shown
    local empty
    empty=$(covered_pixels)
    say "empty sandbox: $empty pixels covered (the cursor mark)"
    ((empty < 100 * picture_scale * picture_scale)) || fail "the empty sandbox shows $empty covered pixels"

    timeout 5 xdotool mousedown 1 || fail "xdotool could not press the mouse button"
    wait_until 10 "a poured mass shows" covered_pixels_exceed $((empty + 80 * picture_scale * picture_scale))
    timeout 5 xdotool mouseup 1 || fail "xdotool could not release the mouse button"
    say "after pouring: $covered pixels covered"

    drop_letter H 480 320
    say "the letter H covers $covered pixels of its box"

    press_escape "$program_pid"
    wait_for_exit "$program_pid" 10 "the program (after Esc)"
    expect_exit_code 0 "the program (after Esc)"
    expect_clean_run_log
    expect_picture_edges
}

# Ten letters at ten places, then ten presses of Backspace 12 ms apart at 60 frames a second:
# several presses fall into one frame, and every one of them takes a mass away, so the sandbox is
# empty again. Letters flow downwards, so the lower row is typed first: no letter can reach a box
# that is still to be filled.
case_sandbox_backspace() {
    program_arguments=(--sandbox --fps 60)
    start_running_program "the empty sandbox" picture_shown
    local empty letter x y index=0
    empty=$(covered_pixels)
    for letter in A B C D E F G H K N; do
        x=$((40 + (index % 5) * 120))
        y=$((260 - (index / 5) * 200))
        drop_letter "$letter" "$x" "$y"
        index=$((index + 1))
    done
    take_screenshot || fail "no screenshot of the ten letters"
    say "ten letters: $(covered_pixels) pixels covered"

    timeout 10 xdotool key --delay 12 BackSpace BackSpace BackSpace BackSpace BackSpace \
        BackSpace BackSpace BackSpace BackSpace BackSpace || fail "xdotool could not press Backspace"
    # The cursor mark alone is left, where the last letter was dropped.
    wait_until 10 "all ten letters are gone" covered_pixels_at_most "$empty"
    say "after ten presses of Backspace: $covered pixels covered"

    press_escape "$program_pid"
    wait_for_exit "$program_pid" 10 "the program (after Esc)"
    expect_exit_code 0 "the program (after Esc)"
    expect_clean_run_log
}

# The distinct colours of a stretch of the picture (X Y WIDTH HEIGHT, picture pixels), one a line.
picture_colours() {
    picture_histogram "$@" | awk '{ print $2 " " $3 " " $4 }' | sort -u
}

# The cursor mark's cross at picture pixel X Y in a fresh screenshot: its arms (4 pixels each
# way) in the inverted background, the background just beyond them.
cross_at() {
    timeout 20 import -window root "$screenshot" 2>/dev/null || return 1
    [[ $(picture_colours $(($1 - 4)) "$2" 9 1) == "$INVERTED_BACKGROUND_RGB" &&
        $(picture_colours "$1" $(($2 - 4)) 1 9) == "$INVERTED_BACKGROUND_RGB" &&
        $(picture_colours $(($1 + 5)) "$2" 1 1) == "$BACKGROUND_RGB" ]]
}

covered_pixels_below() {
    timeout 20 import -window root "$screenshot" 2>/dev/null || return 1
    covered=$(covered_pixels)
    ((covered < $1))
}

# expect_cross_follows_pointer X,Y...: the pointer moved to each point of the picture in turn
# puts the cursor mark there.
expect_cross_follows_pointer() {
    local point x y
    for point in "$@"; do
        x=${point%,*} y=${point#*,}
        timeout 5 xdotool mousemove $((picture_left + x * picture_scale + picture_scale / 2)) \
            $((picture_top + y * picture_scale + picture_scale / 2)) || fail "xdotool could not move the pointer"
        wait_until 10 "the cursor mark at $x,$y" cross_at "$x" "$y"
    done
}

# The window's inside, where Alt+Enter has shown the picture at its own size.
# (The window's inside as the X server places it: xdotool's geometry of a window the window manager
# has framed can be off by the frame, and the HUD's lines would then count as covered.)
locate_picture_in_window() {
    local left top width height
    read -r left top width height < <(window_area "$program_window_id") || return 1
    [[ ${width:-} == "$PICTURE_WIDTH" && ${height:-} == "$PICTURE_HEIGHT" ]] || return 1
    picture_left=$left picture_top=$top picture_scale=1
}

window_not_full_screen() {
    find_program_window && ! window_is_full_screen "$program_window_id"
}

# The window's inside once the window manager has placed it: a window that has left full screen
# is shown first where it was made and moved to its place a moment later, so its area must be the
# same on two looks some time apart, and the picture must be seen there on the screen.
picture_settled_in_window() {
    local before after
    find_program_window || return 1
    before=$(window_area "$program_window_id") || return 1
    sleep 0.5
    after=$(window_area "$program_window_id") || return 1
    [[ $before == "$after" ]] && locate_picture_in_window && picture_shown
}

# In the sandbox the mouse is free: an absolute move of the pointer puts the cursor mark at that
# point of the picture (the scaling and the letterbox taken out), full screen and in a window. A
# typed letter drops there, and Ctrl+Z takes it back.
case_sandbox_pointer() {
    program_arguments=(--sandbox --fps 60)
    start_running_program "the empty sandbox" picture_shown
    expect_cross_follows_pointer 100,80 517,333 320,240

    timeout 5 xdotool key alt+Return || fail "xdotool could not press Alt+Enter"
    wait_until 10 "the program's window has left full screen" window_not_full_screen
    wait_until 20 "the window holds the picture at its own size, settled in its place" picture_settled_in_window
    say "window: picture at ($picture_left,$picture_top)"
    expect_cross_follows_pointer 60,400 600,30 320,240
    local empty
    empty=$(covered_pixels)
    timeout 10 xdotool type "W" || fail "xdotool could not type"
    wait_until 10 "the typed letter shows" covered_pixels_exceed $((empty + 400 * picture_scale * picture_scale))
    say "after typing: $covered pixels covered"
    timeout 5 xdotool key ctrl+z || fail "xdotool could not press Ctrl+Z"
    wait_until 10 "Ctrl+Z took the letter back" covered_pixels_below $((empty + 20 * picture_scale * picture_scale))

    press_escape "$program_pid"
    wait_for_exit "$program_pid" 10 "the program (after Esc)"
    expect_exit_code 0 "the program (after Esc)"
    expect_clean_run_log
}

# pointer_over_picture SCREEN_X SCREEN_Y: sets pointer_x and pointer_y to the picture pixel under
# that point of the screen as the picture is laid out now; false where the point is off it.
pointer_over_picture() {
    pointer_x=$((($1 - picture_left) / picture_scale))
    pointer_y=$((($2 - picture_top) / picture_scale))
    (($1 >= picture_left && $2 >= picture_top && pointer_x < PICTURE_WIDTH && pointer_y < PICTURE_HEIGHT))
}

# cross_at_pointer: true when the pointer, asked where it is now, is over the picture and the cursor
# mark is there. The pointer is asked each time: the system may move it along with the window some
# moments after the window has settled.
cross_at_pointer() {
    local X Y SCREEN WINDOW
    eval "$(timeout 5 xdotool getmouselocation --shell)" || return 1
    pointer_over_picture "$X" "$Y" && cross_at "$pointer_x" "$pointer_y"
}

# The pointer stands still while Alt+Enter switches between full screen and the window, again and
# again: the window moves and changes its size under it, and after every switch the cursor mark is
# where the pointer is over the picture. A letter typed at the end drops there.
# The system moves the pointer along with the window on some switches and leaves it on others, so
# before each switch the pointer goes to a point that stays over the picture either way, and clear
# of the HUD's lines, which would hide the mark: on this 1280x1024 screen the window's inside lies at
# (321,292) to (960,771) and the full-screen picture at (0,32) to (1279,991); (480,420) is in both,
# and so is where the window's moves take it, (159,128) into full screen and (800,692) out of it.
case_alt_enter_pointer() {
    local -r safe_x=480 safe_y=420
    local round
    program_arguments=(--sandbox --fps 60)
    start_running_program "the empty sandbox" picture_shown
    for round in 1 2 3 4 5 6; do
        timeout 5 xdotool mousemove "$safe_x" "$safe_y" || fail "xdotool could not move the pointer"
        wait_until 10 "the pointer at $safe_x,$safe_y and the cursor mark at it (before switch $round)" cross_at_pointer
        press_alt_enter
        if ((round % 2 == 1)); then
            wait_until 10 "the program's window has left full screen (switch $round)" window_not_full_screen
            wait_until 20 "the window holds the picture, settled in its place (switch $round)" picture_settled_in_window
        else
            wait_until 10 "the window is full screen again (switch $round)" program_window_is_full_screen
            locate_picture
            wait_until 20 "the picture is shown full screen again (switch $round)" picture_shown
        fi
        wait_until 10 "the pointer over the picture and the cursor mark at it (switch $round)" cross_at_pointer
    done
    timeout 10 xdotool type "W" || fail "xdotool could not type"
    wait_until 10 "the letter W shows in its box at the pointer ($pointer_x,$pointer_y)" \
        letter_box_covered_exceeds "$pointer_x" "$pointer_y" $((200 * picture_scale * picture_scale))

    press_escape "$program_pid"
    wait_for_exit "$program_pid" 10 "the program (after Esc)"
    expect_exit_code 0 "the program (after Esc)"
    expect_clean_run_log
}

covered_pixels_at_most() {
    take_screenshot || return 1
    covered=$(covered_pixels)
    ((covered <= $1))
}

# expect_usage_error DESCRIPTION MESSAGE ARGUMENT...: dxtest ends with 2 before anything starts,
# saying on stderr what is wrong and then how it is used, and writes nothing else anywhere.
expect_usage_error() {
    local description=$1 message=$2
    shift 2
    local stdout=$WORK_ROOT/usage.stdout stderr=$WORK_ROOT/usage.stderr
    (cd "$PROGRAM_DIR" && XDG_RUNTIME_DIR=$RUNTIME_DIR DXTEST_LOG_DIR=$LOG_DIR exec "$DXTEST" "$@") >"$stdout" 2>"$stderr"
    exit_code=$?
    expect_exit_code 2 "dxtest $description"
    [[ ! -s $stdout ]] || fail "dxtest $description wrote to stdout: $(cat "$stdout")"
    [[ $(head -n 1 "$stderr") == "dxtest: $message" ]] ||
        fail "dxtest $description did not say \"dxtest: $message\" first: $(cat "$stderr")"
    [[ $(tail -n +2 "$stderr") == "usage: dxtest [--text TEXT] [--sandbox] [--fps N] [--record FILE] [--replay FILE] [--help] [--version]
       dxtest [--fps N] [--record FILE] FILE.dxreplay" ]] ||
        fail "dxtest $description did not show the usage after its message: $(cat "$stderr")"
    [[ -z $(ls -A "$LOG_DIR") && -z $(ls -A "$RUNTIME_DIR") ]] ||
        fail "dxtest $description left files: $(ls -A "$LOG_DIR" "$RUNTIME_DIR")"
}

# The command line is read before anything starts: help, and every kind of line that cannot run.
case_command_line() {
    prepare_directories
    local output
    output=$("$DXTEST" --help 2>&1) || fail "dxtest --help ended with $?"
    local option
    for option in --text --sandbox --fps --record --replay --help; do
        grep -q -- "^  $option " <<<"$output" || fail "dxtest --help does not list $option: $output"
    done
    expect_usage_error "with an unknown option" "unknown option '--fullscreen'" --fullscreen
    expect_usage_error "with two arguments that are no options" "unexpected argument 'Welt' (one FILE at most)" Hallo Welt
    expect_usage_error "--text without its value" "--text: 1 required TEXT missing" --text
    expect_usage_error "--fps without its value" "--fps: 1 required N missing" --sandbox --fps
    expect_usage_error "--fps 0" "--fps: '0' is out of range (1 to 1000)" --fps 0
    expect_usage_error "--fps 1001" "--fps: '1001' is out of range (1 to 1000)" --fps 1001
    expect_usage_error "--fps 12x" "--fps: '12x' is not a number (1 to 1000)" --fps 12x
    expect_usage_error "--replay with --sandbox" \
        "--replay plays the text and the scene it was recorded with: --text and --sandbox cannot go with it" \
        --replay some.dxreplay --sandbox
    # A replay that cannot be played, or a recording's place that cannot take it, is refused
    # before the window opens: exit code 2, the reason, and no usage (the line was right).
    printf 'DXREPLAY' >"$PROGRAM_DIR/short.dxreplay"
    local refusal
    for refusal in "--replay missing.dxreplay|missing.dxreplay" \
        "--replay short.dxreplay|dxtest: short.dxreplay: the replay is damaged" \
        "--record no-such-folder/run.dxreplay|no-such-folder/run.dxreplay"; do
        output=$(cd "$PROGRAM_DIR" && XDG_RUNTIME_DIR=$RUNTIME_DIR DXTEST_LOG_DIR=$LOG_DIR "$DXTEST" ${refusal%%|*} 2>&1)
        exit_code=$?
        expect_exit_code 2 "dxtest ${refusal%%|*}"
        [[ $output == *"${refusal#*|}"* && $output != *usage:* ]] ||
            fail "dxtest ${refusal%%|*} did not say \"${refusal#*|}\" alone: $output"
        [[ -z $(ls -A "$LOG_DIR") ]] || fail "dxtest ${refusal%%|*} started a log: $(ls -A "$LOG_DIR")"
    done
    # A recording over the replay being played would replace it when the run ends: refused before
    # anything starts, however the path is spelt, and the replay stays as it was.
    mkdir "$PROGRAM_DIR/sub" && cp "$SESSION_FILE" "$PROGRAM_DIR/mine.dxreplay" &&
        ln -s mine.dxreplay "$PROGRAM_DIR/link.dxreplay" && ln "$PROGRAM_DIR/mine.dxreplay" "$PROGRAM_DIR/hard.dxreplay" ||
        fail "cannot lay out the replays"
    local recorded
    for recorded in mine.dxreplay ./mine.dxreplay sub/../mine.dxreplay "$PROGRAM_DIR/mine.dxreplay" link.dxreplay \
        hard.dxreplay; do
        output=$(cd "$PROGRAM_DIR" && XDG_RUNTIME_DIR=$RUNTIME_DIR DXTEST_LOG_DIR=$LOG_DIR "$DXTEST" \
            --replay mine.dxreplay --record "$recorded" 2>&1)
        exit_code=$?
        expect_exit_code 2 "dxtest --replay mine.dxreplay --record $recorded"
        [[ $output == "dxtest: --record would write over the replay $recorded" ]] ||
            fail "dxtest --record $recorded over the replay did not say so: $output"
        cmp -s "$SESSION_FILE" "$PROGRAM_DIR/mine.dxreplay" || fail "the replay was changed by --record $recorded"
        [[ -z $(ls -A "$LOG_DIR") ]] || fail "dxtest --record $recorded over the replay started a log"
    done
    output=$("$DXTEST" --text $'\xe4\xb8\xad' 2>&1)
    exit_code=$?
    expect_exit_code 2 "dxtest with a character outside Windows-1252"
    grep -q "not in the Windows-1252 set" <<<"$output" || fail "no clear message for a character outside the set: $output"
    output=$("$DXTEST" --text "$(printf 'x%.0s' {1..96})" 2>&1)
    exit_code=$?
    expect_exit_code 2 "dxtest with 96 letters"
    grep -q "do not fit inside the border" <<<"$output" || fail "no clear message for a text too long: $output"
}

# The title's 20th letter starts the second row: at column 50, rows 170 to 229. Nineteen blanks
# (glyphs without cells) and an M put one letter there and none in the first row.
readonly SECOND_ROW_TEXT="                   M"

m_in_the_second_row_shown() {
    picture_shown || return 1
    local in_box
    in_box=$(covered_in 50 170 60 60)
    ((in_box > 300))
}

# --text: the title spells the text given, where the layout puts its letters. A letter alone flows
# down within some hundred frames; at 5 frames a second it is still at its place when the case,
# however slow the machine, first looks.
case_text() {
    program_arguments=(--text "$SECOND_ROW_TEXT" --fps 5)
    start_running_program "the M in the second row" m_in_the_second_row_shown
    local in_box everywhere
    in_box=$(covered_in 40 160 80 80)
    everywhere=$(covered_pixels)
    say "the M covers $in_box pixels; $everywhere are covered in all"
    ((everywhere == in_box)) || fail "$((everywhere - in_box)) pixels are covered outside the M's place"
    press_escape "$program_pid"
    wait_for_exit "$program_pid" 10 "the program (after Esc)"
    expect_exit_code 0 "the program (after Esc)"
    expect_clean_run_log
}

# cpu_ticks PID: the process's time on the processor so far, user and system, in clock ticks.
cpu_ticks() {
    local stat
    stat=$(cat "/proc/$1/stat") || fail "cannot read the program's processor time"
    stat=${stat##*) }
    read -r -a fields <<<"$stat"
    echo $((fields[11] + fields[12]))
}

# --fps: at 2 frames a second the program sleeps between its frames. Over 3 seconds it takes less
# than a third of that on the processor (a frame here takes some milliseconds; run back to back
# the frames would keep a processor busy whenever one is free).
case_fps() {
    program_arguments=(--fps 2)
    start_running_program
    local ticks_per_second before after start_time used
    ticks_per_second=$(getconf CLK_TCK)
    before=$(cpu_ticks "$program_pid")
    sleep 3
    after=$(cpu_ticks "$program_pid")
    used=$((after - before))
    say "at --fps 2 the program used $used ticks of $((3 * ticks_per_second)) in 3 s"
    ((used * 3 < 3 * ticks_per_second)) || fail "at --fps 2 the program used $used of $((3 * ticks_per_second)) processor ticks in 3 s"
    press_escape "$program_pid"
    wait_for_exit "$program_pid" 10 "the program (after Esc)"
    expect_exit_code 0 "the program (after Esc)"
    expect_clean_run_log
}

# --- replays ------------------------------------------------------------------------------------

readonly RENDER=${DXTEST%/*}/dxtest-render
readonly SESSION_FILE=${FONT_FILE%/*}/sandbox-session.dxreplay

# The picture's inside away from the HUD's lines and the palette's strip, as the screenshot shows it
# at scale 1: a PNG.
screen_picture_inside() {
    timeout 20 convert "$screenshot" -crop "${INSIDE_WIDTH}x436+$((picture_left + 1))+$((picture_top + 20))" +repage \
        -alpha off -depth 8 "$1" 2>/dev/null
}

# the_picture_inside_is PNG: a fresh screenshot shows the same inside as the renderer's PNG.
the_picture_inside_is() {
    take_screenshot || return 1
    screen_picture_inside "$WORK_ROOT/shown.png" || return 1
    differing=$(timeout 20 compare -metric AE "$WORK_ROOT/shown.png" "$1" null: 2>&1)
    [[ $differing == 0 ]]
}

# The key that stops the sandbox's flow (xdotool's name for it).
readonly PAUSE_KEY=Pause

# picture_inside_still PNG: two screenshots a moment apart show the same inside of the picture,
# which is then in PNG.
picture_inside_still() {
    take_screenshot && screen_picture_inside "$WORK_ROOT/before-still.png" || return 1
    sleep 0.3
    take_screenshot && screen_picture_inside "$1" || return 1
    [[ $(timeout 20 compare -metric AE "$WORK_ROOT/before-still.png" "$1" null: 2>&1) == 0 ]]
}

# stop_the_flow: the sandbox's flow stops, and the picture, still from then on, is in still.png.
stop_the_flow() {
    timeout 5 xdotool key "$PAUSE_KEY" || fail "xdotool could not press $PAUSE_KEY"
    wait_until 10 "the picture stands still" picture_inside_still "$WORK_ROOT/still.png"
}

# expect_rendered_is_still DESCRIPTION: the renderer's last picture (expected.png) is the one the
# recording program showed when its flow stopped (still.png).
expect_rendered_is_still() {
    differing=$(timeout 20 compare -metric AE "$WORK_ROOT/expected.png" "$WORK_ROOT/still.png" null: 2>&1)
    [[ $differing == 0 ]] || fail "the replay $1 plays to another picture than the one on screen ($differing pixels differ)"
}

# render_inside REPLAY: the renderer plays the replay and its last picture's inside becomes
# expected.png.
render_inside() {
    (cd "$PROGRAM_DIR" && "$RENDER" --quiet --font font.mtx --replay "$1" --png rendered.png) \
        >"$WORK_ROOT/render.stdout" 2>"$WORK_ROOT/render.stderr"
    exit_code=$?
    expect_exit_code 0 "dxtest-render --replay $1"
    timeout 20 convert "$PROGRAM_DIR/rendered.png" -crop "${INSIDE_WIDTH}x436+1+20" +repage -alpha off -depth 8 \
        "$WORK_ROOT/expected.png" || fail "cannot crop the rendered picture"
}

# A sandbox session recorded as the user plays it (a pour, typed letters, the flow stopped so that
# the end stays still), ended by Esc. The renderer plays the file to the picture the recording
# program showed at its end, and so does dxtest --replay.
case_record_replay() {
    program_arguments=(--sandbox --fps 60 --record run.dxreplay)
    start_running_program "the empty sandbox" picture_shown
    local empty
    empty=$(covered_pixels)
    timeout 5 xdotool mousedown 1 || fail "xdotool could not press the mouse button"
    wait_until 10 "a poured mass shows" covered_pixels_exceed $((empty + 80))
    timeout 5 xdotool mouseup 1 || fail "xdotool could not release the mouse button"
    drop_letter H 440 300
    drop_letter i 480 300
    stop_the_flow
    timeout 5 xdotool key Escape || fail "xdotool could not press Esc"
    wait_for_exit "$program_pid" 10 "the recording program (after Esc)"
    expect_exit_code 0 "the recording program (after Esc)"
    [[ -s $PROGRAM_DIR/run.dxreplay ]] || fail "no replay was written"
    say "the replay takes $(stat -c %s "$PROGRAM_DIR/run.dxreplay") bytes"

    render_inside run.dxreplay
    expect_rendered_is_still "ended by Esc"
    rm -f "$LOG_FILE"
    program_arguments=(--replay run.dxreplay)
    launch replay
    program_pid=$launched_pid
    wait_for_program_window
    wait_until 30 "dxtest --replay shows the renderer's last picture" the_picture_inside_is "$WORK_ROOT/expected.png"
    press_escape "$program_pid"
    wait_for_exit "$program_pid" 10 "the playing program (after Esc)"
    expect_exit_code 0 "the playing program (after Esc)"
    expect_clean_run_log
}

# SIGTERM ends a recording run as Esc does: the replay is written, every frame of it, and plays to
# the picture that was on screen.
case_record_sigterm() {
    program_arguments=(--sandbox --record run.dxreplay)
    start_running_program "the empty sandbox" picture_shown
    drop_letter W 300 200
    stop_the_flow
    kill -TERM "$program_pid" || fail "cannot signal the program"
    wait_for_exit "$program_pid" 10 "the recording program (after SIGTERM)"
    expect_exit_code 0 "the recording program (after SIGTERM)"
    render_inside run.dxreplay
    expect_rendered_is_still "ended by SIGTERM"
}

# The committed session with one typed letter changed in its frames plays into another picture:
# the first stored hash after it stops the run with code 3 and says where.
case_replay_out_of_step() {
    prepare_directories
    copy_font_into_program_dir
    start_window_manager
    python3 - "$SESSION_FILE" "$PROGRAM_DIR/edited.dxreplay" <<'PYTHON' || fail "cannot edit the replay"
import sys, zlib
replay = bytearray(zlib.decompress(open(sys.argv[1], "rb").read()))
at = replay.index(b"Hallo") + 1  # the "a" typed in frame 11
replay[at] = ord("e")
open(sys.argv[2], "wb").write(zlib.compress(bytes(replay), 9))
PYTHON
    program_arguments=(--replay edited.dxreplay --fps 200)
    launch edited
    program_pid=$launched_pid
    wait_for_exit "$program_pid" 30 "the program playing the edited replay"
    expect_exit_code 3 "the program playing the edited replay"
    [[ $(cat "$WORK_ROOT/edited.stderr") == "dxtest: replay out of step at frame 60" ]] ||
        fail "the program did not say where the replay went out of step: $(cat "$WORK_ROOT/edited.stderr")"
    grep -q "replay out of step at frame 60" "$LOG_FILE" || fail "the log does not name the frame"
}

# --- the guide, and keeping what was made ---------------------------------------------------------

# The help's panel in the picture's middle: black cells with white letters, where otherwise the
# background and the title's letters are.
help_panel_in_screenshot() {
    local histogram total black white
    histogram=$(picture_histogram 100 200 440 60)
    total=$(awk '{ n += $1 } END { print n + 0 }' <<<"$histogram")
    black=$(count_of "$BLACK_RGB" <<<"$histogram")
    white=$(count_of "255 255 255" <<<"$histogram")
    ((black * 3 >= total * 2 && white > 0))
}
help_panel_shown() { take_screenshot && help_panel_in_screenshot; }
help_panel_gone() { take_screenshot && ! help_panel_in_screenshot; }

# F1 shows the keys over the picture, F1 again hides them.
case_help() {
    start_running_program
    help_panel_in_screenshot && fail "the help shows before F1"
    timeout 5 xdotool key F1 || fail "xdotool could not press F1"
    wait_until 10 "the help shows after F1" help_panel_shown
    timeout 5 xdotool key F1 || fail "xdotool could not press F1"
    wait_until 10 "the help is gone after F1 again" help_panel_gone
    press_escape "$program_pid"
    wait_for_exit "$program_pid" 10 "the program (after Esc)"
    expect_exit_code 0 "the program (after Esc)"
    expect_clean_run_log
}

# A typewriter: "a b" drops two letters two places apart, and the space stops nothing: the letters
# go on flowing.
picture_inside_changes_from() {
    take_screenshot || return 1
    screen_picture_inside "$WORK_ROOT/now.png" || return 1
    differing=$(timeout 20 compare -metric AE "$WORK_ROOT/now.png" "$1" null: 2>&1)
    [[ $differing != 0 ]]
}

case_typewriter() {
    program_arguments=(--sandbox --fps 60)
    start_running_program "the empty sandbox" picture_shown
    move_cursor_to 200 200
    wait_until 10 "the cursor mark alone shows in the box at (200,200)" cursor_mark_alone_in_box 200 200
    timeout 5 xdotool type "a b" || fail "xdotool could not type"
    wait_until 10 "the letter a shows at (200,200)" letter_box_covered_exceeds 200 200 $((200 * picture_scale * picture_scale))
    wait_until 10 "the letter b shows at (260,200)" letter_box_covered_exceeds 260 200 $((200 * picture_scale * picture_scale))
    local between
    between=$(letter_box_covered 230 260)
    say "a at (200,200), b at (260,200); below them $between pixels covered"
    take_screenshot || fail "no screenshot"
    screen_picture_inside "$WORK_ROOT/typed.png" || fail "cannot crop the screenshot"
    wait_until 10 "the letters go on flowing after the space" picture_inside_changes_from "$WORK_ROOT/typed.png"
    press_escape "$program_pid"
    wait_for_exit "$program_pid" 10 "the program (after Esc)"
    expect_exit_code 0 "the program (after Esc)"
    expect_clean_run_log
}

# mass_pixels_in X Y WIDTH HEIGHT: what masses cover there: neither the background, nor black, nor
# the cursor mark over the background.
mass_pixels_in() {
    picture_histogram "$@" | awk -v bg="$BACKGROUND_RGB" -v black="$BLACK_RGB" -v mark="$INVERTED_BACKGROUND_RGB" \
        '{ c = $2 " " $3 " " $4; if (c != bg && c != black && c != mark) n += $1 } END { print n + 0 }'
}

# mass_pixels_exceed X Y WIDTH HEIGHT COUNT, mass_pixels_at_most X Y WIDTH HEIGHT COUNT, in a
# fresh screenshot.
mass_pixels_exceed() {
    take_screenshot || return 1
    covered=$(mass_pixels_in "$1" "$2" "$3" "$4")
    ((covered > $5))
}
mass_pixels_at_most() {
    take_screenshot || return 1
    covered=$(mass_pixels_in "$1" "$2" "$3" "$4")
    ((covered <= $5))
}

# A stroke poured from (150,200) to (450,200), the flow stopped, then a right-button drag down
# across it at column 300: the pixels under the eraser's path drop to the background (the brush,
# radius 6, clears columns 296 to 304 wholly), the two halves stay as they were, pixel for pixel,
# and the mass count stays one. The recording plays in the renderer to the picture on screen.
case_sandbox_erase() {
    program_arguments=(--sandbox --fps 60 --record run.dxreplay)
    start_running_program "the empty sandbox" picture_shown
    move_cursor_to 150 200
    wait_until 10 "the cursor mark alone shows at (150,200)" cursor_mark_alone_in_box 150 200
    timeout 5 xdotool mousedown 1 || fail "xdotool could not press the mouse button"
    wait_until 10 "a pour shows at (150,200)" mass_pixels_exceed 140 190 21 21 100
    move_cursor_to 450 200
    wait_until 10 "the stroke reaches (450,200)" mass_pixels_exceed 440 190 21 21 100
    timeout 5 xdotool mouseup 1 || fail "xdotool could not release the mouse button"
    stop_the_flow
    local left right across
    left=$(mass_pixels_in 160 180 125 40)
    right=$(mass_pixels_in 315 180 125 40)
    across=$(mass_pixels_in 296 180 9 40)
    say "poured: $left and $right pixels either side of column 300, $across across it"
    ((across > 100)) || fail "the stroke covers only $across pixels where it is to be cut"

    move_cursor_to 300 200
    timeout 5 xdotool mousedown 3 || fail "xdotool could not press the right button"
    wait_until 10 "the eraser takes the cells under the cursor" mass_pixels_at_most 296 196 9 9 0
    move_cursor_to 300 150
    wait_until 10 "the eraser goes up to row 150" mass_pixels_at_most 296 180 9 20 0
    move_cursor_to 300 250
    wait_until 10 "the eraser goes down to row 250" mass_pixels_at_most 296 180 9 40 0
    timeout 5 xdotool mouseup 3 || fail "xdotool could not release the right button"
    move_cursor_to 560 400
    wait_until 10 "the cut stays open with the cursor away" mass_pixels_at_most 296 180 9 40 0
    [[ $(mass_pixels_in 160 180 125 40) == "$left" ]] || fail "the left half changed: $(mass_pixels_in 160 180 125 40) pixels, not $left"
    [[ $(mass_pixels_in 315 180 125 40) == "$right" ]] || fail "the right half changed: $(mass_pixels_in 315 180 125 40) pixels, not $right"
    wait_until 10 "the picture stands still" picture_inside_still "$WORK_ROOT/still.png"

    press_escape "$program_pid"
    wait_for_exit "$program_pid" 10 "the program (after Esc)"
    expect_exit_code 0 "the program (after Esc)"
    expect_clean_run_log
    render_inside run.dxreplay
    expect_rendered_is_still "with an erasing stroke"
    local frames masses
    frames=$(replay_frames "$PROGRAM_DIR/run.dxreplay")
    (cd "$PROGRAM_DIR" && "$RENDER" --quiet --font font.mtx --replay run.dxreplay --frames "$frames" \
        --dump-state-at "$frames" state) >"$WORK_ROOT/render.stdout" 2>"$WORK_ROOT/render.stderr"
    exit_code=$?
    expect_exit_code 0 "dxtest-render --dump-state-at $frames"
    masses=$(grep -c '"kind": "TGrundMasse"' "$PROGRAM_DIR/state.json")
    ((masses == 1)) || fail "the cut mass is $masses masses in the end, not one"
    say "cut: $(mass_pixels_in 296 180 9 40) pixels across column 300; one mass in $frames frames"
}

readonly HOME_DIR=$WORK_ROOT/home
readonly KEPT_DIR=$HOME_DIR/Bilder/dxtest

# A home and a user-dirs.dirs of the case's own: the pictures folder is ~/Bilder.
prepare_home() {
    mkdir -p "$HOME_DIR" "$WORK_ROOT/config" || fail "cannot create the case's home"
    echo 'XDG_PICTURES_DIR="$HOME/Bilder"' >"$WORK_ROOT/config/user-dirs.dirs"
    program_environment=(HOME="$HOME_DIR" XDG_CONFIG_HOME="$WORK_ROOT/config")
}

# newest_kept EXTENSION: the newest file of that kind in the kept folder.
newest_kept() { ls -t "$KEPT_DIR"/*."$1" 2>/dev/null | head -n 1; }
kept_count() { ls "$KEPT_DIR"/*."$1" 2>/dev/null | wc -l; }

# replay_frames FILE: the frame count in a replay's header.
replay_frames() {
    python3 - "$1" <<'PYTHON'
import struct, sys, zlib
data = zlib.decompress(open(sys.argv[1], "rb").read())
at = 10
at += 1 + data[at]  # the program's version
at += 4 + 1         # seed, scene
at += 1 + data[at]  # the title's text
print(struct.unpack_from("<I", data, at + 4)[0])
PYTHON
}

kept_more_than_replays() { (($(kept_count dxreplay) > $1)); }
kept_more_than() { (($(kept_count dxreplay) > $1 && $(kept_count png) > $1)); }

# Ctrl+S and F12 keep the run and its picture in the pictures folder, as often as asked, never
# over a file. The run (frames back to back, the flow stopped) is saved until it holds 2,000
# frames; the last replay plays in the renderer to the picture F12 saved with it, and "dxtest FILE"
# plays it at 30 frames a second, where End takes it to its end at once, every hash compared.
case_keep_and_play() {
    prepare_home
    program_arguments=(--sandbox)
    start_running_program "the empty sandbox" picture_shown
    drop_letter H 300 200
    timeout 5 xdotool key Pause || fail "xdotool could not press Pause"
    # Frames come back to back, but a busy machine may give the program few of them: the deadline is
    # generous, the case's own time limit too (tests/e2e/CMakeLists.txt).
    local saved=0 frames=0 deadline=$((SECONDS + 180))
    while ((frames < 2000)); do
        ((SECONDS < deadline)) || fail "the saved runs hold only $frames frames after three minutes"
        timeout 5 xdotool key ctrl+s F12 || fail "xdotool could not press Ctrl+S and F12"
        wait_until 10 "a replay and a screenshot saved into $KEPT_DIR" kept_more_than "$saved"
        saved=$((saved + 1))
        frames=$(replay_frames "$(newest_kept dxreplay)") || fail "cannot read the saved replay"
    done
    say "$saved replays saved; the last holds $frames frames, $(stat -c %s "$(newest_kept dxreplay)") bytes"
    process_running "$program_pid" || fail "the program ended while saving"
    press_escape "$program_pid"
    wait_for_exit "$program_pid" 10 "the program (after Esc)"
    expect_exit_code 0 "the program (after Esc)"
    (($(kept_count dxreplay) == saved)) || fail "$(kept_count dxreplay) replays for $saved presses"

    local replay picture
    replay=$(newest_kept dxreplay)
    picture=$(newest_kept png)
    cp "$replay" "$PROGRAM_DIR/long.dxreplay" || fail "cannot copy the replay"
    render_inside long.dxreplay
    timeout 20 convert "$picture" -crop "${INSIDE_WIDTH}x436+1+20" +repage -alpha off -depth 8 "$WORK_ROOT/kept.png" ||
        fail "cannot crop the screenshot $picture"
    differing=$(timeout 20 compare -metric AE "$WORK_ROOT/kept.png" "$WORK_ROOT/expected.png" null: 2>&1)
    [[ $differing == 0 ]] || fail "the screenshot and the saved replay's last picture differ in $differing pixels"

    rm -f "$LOG_FILE"
    program_arguments=(--fps 30 long.dxreplay)
    launch replay
    program_pid=$launched_pid
    wait_for_program_window
    wait_until 10 "the program's window is active" window_is_active "$program_window_id"
    timeout 5 xdotool key End || fail "xdotool could not press End"
    # At 30 frames a second the replay would take over a minute; End takes it there within seconds.
    wait_until 30 "End took the replay of $frames frames to its last picture" the_picture_inside_is "$WORK_ROOT/expected.png"
    press_escape "$program_pid"
    wait_for_exit "$program_pid" 10 "the playing program (after Esc)"
    expect_exit_code 0 "the playing program (after Esc)"
    expect_clean_run_log
}

# A pictures folder that cannot be made (a file stands in its place): Ctrl+S and F12 say so in the
# error log, and the run goes on until Esc.
log_says_not_saved() { grep -q "The replay was not saved" "$LOG_FILE" && grep -q "The screenshot was not saved" "$LOG_FILE"; }

case_keep_unwritable() {
    prepare_home
    mkdir -p "$HOME_DIR/Bilder" && echo "in the way" >"$KEPT_DIR" || fail "cannot block the folder"
    program_arguments=(--sandbox)
    start_running_program "the empty sandbox" picture_shown
    timeout 5 xdotool key ctrl+s F12 || fail "xdotool could not press Ctrl+S and F12"
    wait_until 10 "the error log says that nothing was saved" log_says_not_saved
    drop_letter W 300 200
    process_running "$program_pid" || fail "the program ended"
    press_escape "$program_pid"
    wait_for_exit "$program_pid" 10 "the program (after Esc)"
    expect_exit_code 0 "the program (after Esc)"
}

# F9 makes a GIF of the run so far beside the run, which goes on, and keeps it in the pictures
# folder: 640 x 480, a picture for every 1/30 s of the run.
kept_a_clip() { (($(kept_count gif) == 1)); }

case_clip() {
    prepare_home
    program_arguments=(--sandbox --fps 60)
    start_running_program "the empty sandbox" picture_shown
    drop_letter C 300 200
    timeout 5 xdotool key F9 || fail "xdotool could not press F9"
    wait_until 60 "a clip saved into $KEPT_DIR" kept_a_clip
    drop_letter L 400 200
    process_running "$program_pid" || fail "the program ended"
    local gif frames size
    gif=$(newest_kept gif)
    read -r frames size < <(identify -format '%W %H\n' "$gif" 2>/dev/null | sort | uniq -c | awk '{ print $1, $2 "x" $3 }')
    [[ $size == 640x480 ]] || fail "the clip's pictures are $size, not 640x480"
    ((frames >= 10)) || fail "the clip holds $frames pictures"
    say "clip $(basename "$gif"): $frames pictures, $(stat -c %s "$gif") bytes"
    press_escape "$program_pid"
    wait_for_exit "$program_pid" 10 "the program (after Esc)"
    expect_exit_code 0 "the program (after Esc)"
    expect_clean_run_log
}

# drop_on_window FILE: drops FILE on the program's window; the window must take it.
drop_on_window() {
    timeout 20 "$DROP_TOOL" "$program_window_id" "$1" || fail "the window did not take the dropped $1"
}
log_says_not_played() { grep -q "Not played: " "$LOG_FILE"; }

# A file dropped on the window: one that is no replay is refused on screen and in the error log,
# and the run goes on; a replay is played in a new run of the same process once the run so far is
# saved into the pictures folder. End takes the played replay to its last picture, the one the
# renderer draws of it.
case_drop_replay() {
    prepare_home
    program_arguments=(--sandbox)
    start_running_program "the empty sandbox" picture_shown
    drop_letter D 300 200
    timeout 5 xdotool key "$PAUSE_KEY" || fail "xdotool could not press $PAUSE_KEY"
    timeout 5 xdotool key ctrl+s || fail "xdotool could not press Ctrl+S"
    wait_until 10 "a replay saved into $KEPT_DIR" kept_more_than_replays 0
    local dropped="$WORK_ROOT/in/a run (dropped).dxreplay"
    mkdir -p "$WORK_ROOT/in" && cp "$(newest_kept dxreplay)" "$dropped" || fail "cannot copy the saved replay"
    echo "no replay" >"$WORK_ROOT/in/notes.dxreplay"
    drop_letter R 400 200

    drop_on_window "$WORK_ROOT/in/notes.dxreplay"
    wait_until 10 "the error log says the file was not played" log_says_not_played
    process_running "$program_pid" || fail "the program ended after a file that is no replay"
    (($(kept_count dxreplay) == 1)) || fail "a refused drop saved the run"

    drop_on_window "$dropped"
    wait_until 20 "the run so far saved before the dropped replay plays" kept_more_than_replays 1
    local run_before
    run_before=$(ls -t "$KEPT_DIR"/*.dxreplay | head -n 1)
    (($(replay_frames "$run_before") > $(replay_frames "$dropped"))) || fail "the saved run is shorter than the replay it went on from"
    wait_for_program_window
    process_running "$program_pid" || fail "the program ended instead of playing the dropped replay"
    # Where the replay ends its pointer is: once it is over, the live pointer places the cursor.
    move_cursor_to 300 200
    timeout 5 xdotool key End || fail "xdotool could not press End"
    cp "$dropped" "$PROGRAM_DIR/dropped.dxreplay" || fail "cannot copy the replay"
    render_inside dropped.dxreplay
    wait_until 30 "the dropped replay played to its last picture" the_picture_inside_is "$WORK_ROOT/expected.png"
    press_escape "$program_pid"
    wait_for_exit "$program_pid" 10 "the program (after Esc)"
    expect_exit_code 0 "the program (after Esc)"
    # Each run has its start and end in the log, the refusal between them.
    grep -q "Not played: .*notes.dxreplay" "$LOG_FILE" || fail "the error log does not name the refused file"
    (($(grep -c "Programm wurde gestartet." "$LOG_FILE") == 2)) || fail "the log does not hold two runs"
}

case "$CASE" in
esc) case_esc ;;
close) case_close ;;
sigterm) case_close_signal TERM ;;
sigint) case_close_signal INT ;;
sighup) case_close_signal HUP ;;
display-lost) case_display_lost ;;
second-instance) case_second_instance ;;
no-font) case_no_font ;;
no-font-sighup) case_no_font_sighup ;;
box-sigterm) case_box_signal TERM 1 ;;
box-sigint) case_box_signal INT 1 ;;
box-sighup) case_box_signal HUP 1 ;;
box-sigkill) case_box_signal KILL 137 ;;
screenshot) case_screenshot ;;
screenshot-without-window-manager) case_screenshot_without_window_manager ;;
sandbox) case_sandbox ;;
sandbox-backspace) case_sandbox_backspace ;;
alt-enter) case_alt_enter ;;
sandbox-pointer) case_sandbox_pointer ;;
alt-enter-pointer) case_alt_enter_pointer ;;
command-line) case_command_line ;;
text) case_text ;;
fps) case_fps ;;
record-replay) case_record_replay ;;
record-sigterm) case_record_sigterm ;;
replay-out-of-step) case_replay_out_of_step ;;
help) case_help ;;
typewriter) case_typewriter ;;
keep-and-play) case_keep_and_play ;;
keep-unwritable) case_keep_unwritable ;;
drop-replay) case_drop_replay ;;
clip) case_clip ;;
sandbox-erase) case_sandbox_erase ;;
*) fail "unknown case '$CASE'" ;;
esac

case_passed=true
say "passed"
