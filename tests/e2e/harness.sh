# The one harness of the end-to-end cases of the Linux program (tests/e2e/e2e.sh) and of the
# Windows program under wine (tests/wine/wine-e2e.sh), sourced by both: processes, the X session
# and the program's window, Esc, error boxes, screenshots' colours and the error log. The case
# script defines CASE, WORK_ROOT, LOG_FILE, the started_pids array, case_passed and fail MESSAGE,
# and sets program_pid to the program it started, before calling these. Every wait polls for its
# sign and has a deadline.

readonly WINDOW_TITLE="DirectX - Test"

# --- processes ----------------------------------------------------------------------------------

process_running() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    [[ ${stat%% *} != Z ]]
}

process_ended() { ! process_running "$1"; }

# wait_until SECONDS DESCRIPTION COMMAND...: polls COMMAND until it succeeds, fails the case after SECONDS.
wait_until() {
    local limit=$1 description=$2
    shift 2
    local deadline=$((SECONDS + limit))
    until "$@"; do
        ((SECONDS < deadline)) || fail "timed out after ${limit} s waiting until $description"
        sleep 0.1
    done
}

expect_exit_code() {
    [[ $exit_code == "$1" ]] || fail "$2 ended with exit code $exit_code, expected $1"
}

# start_process NAME FOLDER COMMAND...: runs COMMAND in the background from FOLDER, its output in
# WORK_ROOT/NAME.stdout and NAME.stderr; sets launched_pid and remembers it for the clean-up.
start_process() {
    local name=$1 folder=$2
    shift 2
    (
        cd "$folder" || exit 99
        exec "$@"
    ) >"$WORK_ROOT/$name.stdout" 2>"$WORK_ROOT/$name.stderr" &
    launched_pid=$!
    started_pids+=("$launched_pid")
}

# An ended process's id may be handed out again; the clean-up must not signal it.
forget_process() {
    local pid remaining=()
    for pid in "${started_pids[@]}"; do
        [[ $pid == "$1" ]] || remaining+=("$pid")
    done
    started_pids=("${remaining[@]}")
}

# wait_for_exit PID SECONDS NAME: sets exit_code.
wait_for_exit() {
    local pid=$1 limit=$2 name=$3
    wait_until "$limit" "$name has ended" process_ended "$pid"
    wait "$pid"
    exit_code=$?
    forget_process "$pid"
}

# Whatever the case started and did not see end: asked to end, then killed after 3 s.
stop_started_processes() {
    local pid deadline
    for pid in "${started_pids[@]}"; do
        process_running "$pid" && kill -TERM "$pid" 2>/dev/null
    done
    deadline=$((SECONDS + 3))
    for pid in "${started_pids[@]}"; do
        while process_running "$pid" && ((SECONDS < deadline)); do sleep 0.1; done
        process_running "$pid" && kill -KILL "$pid" 2>/dev/null
    done
}

# The work folder goes when the case passed; otherwise it stays for a look, and its path is said.
remove_or_keep_work_root() {
    if $case_passed; then
        rm -rf "$WORK_ROOT"
    else
        echo "[$CASE] files kept in $WORK_ROOT" >&2
    fi
}

# --- the X session ------------------------------------------------------------------------------

window_manager_ready() {
    [[ -e $WORK_ROOT/openbox-started ]] &&
        timeout 5 xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}

# Full screen on the desktop's size needs a window manager that honours the request. Openbox
# announces itself before its start-up is over; a window mapped in that gap may never be shown,
# so the case waits for the start-up command, which runs once openbox is done.
start_window_manager() {
    [[ -n ${DISPLAY:-} ]] || fail "no DISPLAY: run this under xvfb-run"
    openbox --sm-disable --startup "touch '$WORK_ROOT/openbox-started'" \
        >"$WORK_ROOT/openbox.stdout" 2>"$WORK_ROOT/openbox.stderr" &
    started_pids+=($!)
    wait_until 15 "openbox has started" window_manager_ready
}

# xdotool cannot match titles stored as UTF8_STRING (SDL's message box), so this reads the tree.
window_ids_titled() {
    timeout 5 xwininfo -root -tree | awk -v title="\"$1\": (" 'index($0, title) {print $1}'
}

# Sets program_window_id to the program's visible window. Polled rather than "search --sync":
# xdotool gives up when a window vanishes while it looks at it.
find_program_window() {
    program_window_id=$(timeout 5 xdotool search --onlyvisible --name "^${WINDOW_TITLE}\$" 2>/dev/null | head -n 1)
    [[ -n $program_window_id ]]
}

window_is_active() {
    [[ $(timeout 5 xdotool getactivewindow 2>/dev/null) == "$1" ]]
}

# wait_for_program_window [VISIBLE_SECONDS [ACTIVE_SECONDS]]: sets program_window_id to the
# program's visible window once it has the keyboard (defaults 15 and 10 s).
wait_for_program_window() {
    wait_until "${1:-15}" "a window titled \"$WINDOW_TITLE\" is visible" find_program_window
    wait_until "${2:-10}" "the program's window is active" window_is_active "$program_window_id"
}

# press_escape PID [SECONDS]: Esc is held down until the program has seen it and ended (within
# SECONDS, default 10).
press_escape() {
    timeout 5 xdotool keydown Escape || fail "xdotool could not press Escape"
    wait_until "${2:-10}" "the program has ended after Esc" process_ended "$1"
    timeout 5 xdotool keyup Escape || fail "xdotool could not release Escape"
}

# --- error boxes --------------------------------------------------------------------------------

error_box_shown() { [[ -n $(window_ids_titled "$1") ]]; }
no_error_box_shown() { ! error_box_shown "$1"; }

expect_no_program_window() {
    [[ -z $(window_ids_titled "$WINDOW_TITLE") ]] || fail "a window titled \"$WINDOW_TITLE\" appeared"
}

# wait_for_error_box TITLE [SECONDS]: the program (program_pid) shows a box so titled within
# SECONDS (default 15) and waits for it.
wait_for_error_box() {
    local limit=${2:-15}
    local deadline=$((SECONDS + limit))
    until error_box_shown "$1"; do
        process_running "$program_pid" || fail "the program ended without showing an error box titled \"$1\""
        ((SECONDS < deadline)) || fail "no error box titled \"$1\" within $limit s"
        sleep 0.1
    done
    process_running "$program_pid" || fail "the program did not wait for its error box to be dismissed"
}

# dismiss_error_box [SECONDS]: Return on the box titled "Error", pressed again while the box stays
# (the first press may come before the box takes keys), each time waiting SECONDS (default 2) for
# the program to end.
dismiss_error_box() {
    local box deadline
    for _ in 1 2 3 4 5; do
        box=$(window_ids_titled "Error" | head -n 1)
        [[ -n $box ]] || return 0
        timeout 5 xdotool windowactivate --sync "$box" >/dev/null 2>&1
        timeout 5 xdotool key Return >/dev/null 2>&1
        deadline=$((SECONDS + ${1:-2}))
        while process_running "$program_pid" && ((SECONDS < deadline)); do sleep 0.1; done
        process_running "$program_pid" || return 0
    done
    fail "the error box did not close on Return"
}

# --- screenshots --------------------------------------------------------------------------------

# histogram FILE [WIDTHxHEIGHT+X+Y]: the picture's colours (of the part given), lines "count red
# green blue".
histogram() {
    local crop=()
    [[ -z ${2:-} ]] || crop=(-crop "$2" +repage)
    timeout 30 convert "$1" "${crop[@]}" -alpha off -depth 8 -format %c histogram:info:- |
        sed -nE 's/^ *([0-9]+): *\( *([0-9]+), *([0-9]+), *([0-9]+).*/\1 \2 \3 \4/p'
}

# count_of "R G B" < histogram
count_of() {
    awk -v colour="$1" '{ if ($2 " " $3 " " $4 == colour) n += $1 } END { print n + 0 }'
}

# yellow_shades < histogram: the HUD's text is yellow shaded onto black, so every inked pixel is a
# shade of yellow (red equal to green, no blue). How many are pure yellow follows the figures the
# HUD shows, which follow the timings; the shades do not.
yellow_shades() {
    awk '$2 == $3 && $2 > 0 && $4 == 0 { n += $1 } END { print n + 0 }'
}

# --- the error log ------------------------------------------------------------------------------

show_file() {
    if [[ -e $1 ]]; then
        echo "--- $1 (control characters shown by cat -A):" >&2
        cat -A "$1" >&2
    else
        echo "--- $1: does not exist" >&2
    fi
}

log_group() {
    printf '%s\r\nFehlernummer: %s\r\nAn der Adresse: 00000000\r\n' "$1" "$2"
}
start_group() { log_group "Programm wurde gestartet." 0; }
init_group() { log_group "InitAll" 0; }
end_group() { log_group "Programm wurde beendet:" 0; }

# expect_log DESCRIPTION GROUP_FUNCTION...: fehler.txt must hold exactly these groups, byte for byte.
expect_log() {
    local description=$1 group
    shift
    local expected=$WORK_ROOT/expected-fehler.txt
    for group in "$@"; do "$group"; done >"$expected"
    if ! cmp -s "$expected" "$LOG_FILE"; then
        show_file "$expected"
        fail "fehler.txt is not $description"
    fi
}
