# The pieces that the end-to-end cases of the Linux program (tests/e2e/e2e.sh) and of the Windows
# program under wine (tests/wine/wine-e2e.sh) share; sourced by both. The case script defines
# WORK_ROOT, the started_pids array and fail MESSAGE before calling these.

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

# --- the error log ------------------------------------------------------------------------------

log_group() {
    printf '%s\r\nFehlernummer: %s\r\nAn der Adresse: 00000000\r\n' "$1" "$2"
}
start_group() { log_group "Programm wurde gestartet." 0; }
init_group() { log_group "InitAll" 0; }
end_group() { log_group "Programm wurde beendet:" 0; }
