#!/usr/bin/env bash
# One case of dxtest-render.exe under wine, as a Windows user runs it from a command prompt:
#   render-wine.sh CASE DXTEST_RENDER_EXE
# Cases:
#   unicode         arguments outside the ANSI code page: the text's picture equals the native
#                   renderer's ($DXTEST_NATIVE_RENDER) byte for byte, files get exactly the names
#                   typed, a refused character is named as typed, on a console too
#   windows-names   device names and trailing dots or spaces refused with 2 before any frame
#   long-path       a picture written under a path of more than 300 characters
#   replay          the committed sandbox session (beside the program) plays to the native
#                   renderer's picture, state and GIF clip byte for byte (the clip made on
#                   worker threads); one letter changed in its frames
#                   ends with 3 at the first stored hash after it
#   sessions        the replay fuzzer's short sessions (sessions/ beside the program) play to the
#                   native renderer's last picture, each with its stored hashes agreeing
# The work folder is kept when a case fails and its path printed.

set -uo pipefail

readonly CASE=${1:?usage: render-wine.sh CASE DXTEST_RENDER_EXE}
readonly RENDER_EXE=${2:?usage: render-wine.sh CASE DXTEST_RENDER_EXE}
readonly WINE_RUN=$(cd "$(dirname "$0")/../../scripts" && pwd)/wine-run
# wine reads the command line in the terminal's encoding; the Windows side keeps its ANSI code
# page (1252), which cannot hold Ω or →.
export LC_ALL=C.UTF-8

WORK_ROOT=$(mktemp -d "${TMPDIR:-/tmp}/dxtest-render-wine-${CASE}.XXXXXX") || exit 1
readonly WORK_ROOT
readonly OUT=$WORK_ROOT/out
readonly LOG_DIR=$WORK_ROOT/logs
case_passed=false

on_exit() {
    if $case_passed; then
        rm -rf "$WORK_ROOT"
    else
        echo "[$CASE] files kept in $WORK_ROOT" >&2
    fi
}
trap on_exit EXIT

fail() {
    echo "FAIL [$CASE]: $*" >&2
    exit 1
}
say() { echo "[$CASE] $*"; }

mkdir -p "$OUT" "$LOG_DIR" || fail "cannot create the case's folders"

# render NAME ARGUMENTS...: dxtest-render.exe in $OUT, its streams in $WORK_ROOT/NAME.*; sets
# exit_code. The glyph file is the one beside the program.
render() {
    local name=$1
    shift
    (
        cd "$OUT" || exit 99
        DXTEST_LOG_DIR="Z:${LOG_DIR//\//\\}" exec "$WINE_RUN" "$RENDER_EXE" "$@"
    ) >"$WORK_ROOT/$name.stdout" 2>"$WORK_ROOT/$name.stderr"
    exit_code=$?
}

expect_exit() {
    [[ $exit_code == "$1" ]] ||
        fail "$2 ended with $exit_code, expected $1; its standard error: $(cat "$WORK_ROOT/$3.stderr")"
}

expect_stderr() {
    grep -qF -- "$2" "$WORK_ROOT/$1.stderr" ||
        fail "$1: standard error does not say '$2': $(cat "$WORK_ROOT/$1.stderr")"
}

case_unicode() {
    : "${DXTEST_NATIVE_RENDER:?set DXTEST_NATIVE_RENDER to the native dxtest-render (make test-windows does)}"
    local text="Grüße €"
    render text --seed 3 --frames 30 --text "$text" --png text.png
    expect_exit 0 "--text \"$text\"" text
    "$DXTEST_NATIVE_RENDER" --seed 3 --frames 30 --text "$text" --png "$WORK_ROOT/native.png" ||
        fail "the native renderer failed"
    cmp -s "$OUT/text.png" "$WORK_ROOT/native.png" || fail "the picture of \"$text\" differs from the native renderer's"

    render names --seed 3 --frames 5 --png "Größe Ω.png" --dump-state-at 5 "Zustand ü"
    expect_exit 0 "--png \"Größe Ω.png\"" names
    [[ -f "$OUT/Größe Ω.png" ]] || fail "no file \"Größe Ω.png\"; the folder holds: $(ls "$OUT")"
    [[ -f "$OUT/Zustand ü.json" ]] || fail "no file \"Zustand ü.json\"; the folder holds: $(ls "$OUT")"

    mkdir -p "$OUT/Ω" || fail "cannot create the folder Ω"
    render webp --seed 3 --frames 4 --every 2 "Bilder ä" --webp "Ω/ä.webp"
    expect_exit 0 "--webp \"Ω/ä.webp\"" webp
    [[ -f "$OUT/Ω/ä.webp" ]] || fail "no file \"Ω/ä.webp\"; the folder Ω holds: $(ls "$OUT/Ω")"
    [[ -f "$OUT/Bilder ä/frame-000002.png" ]] || fail "no picture series in \"Bilder ä\""

    # Redirected, the refusal is UTF-8; on a console (wine in a terminal) it is shown as typed.
    render arrow --frames 1 --text "a→b" --png arrow.png
    expect_exit 2 "--text \"a→b\"" arrow
    expect_stderr arrow "(U+2192 '→') is not in the Windows-1252 set"
    local console=$WORK_ROOT/console.typescript
    (cd "$OUT" && script -qec "\"$WINE_RUN\" \"$RENDER_EXE\" --frames 1 --text 'a→b'" "$console" >/dev/null 2>&1)
    grep -qF "(U+2192 '→') is not" "$console" || fail "the console does not show the refusal as typed: $(cat -A "$console")"
    [[ ! -e $OUT/arrow.png ]] || fail "a refused text wrote its picture"
}

# refuse REASON ARGUMENTS...: refused with 2 and the reason, before the log's start entry, which
# comes before the first frame (6000 frames would take a minute).
refuse() {
    local reason=$1
    shift
    refusals=$((refusals + 1))
    render "name$refusals" --frames 6000 "$@"
    expect_exit 2 "$*" "name$refusals"
    expect_stderr "name$refusals" "$reason"
}

case_windows_names() {
    refusals=0
    refuse "device aux" --png aux.png
    refuse "device NUL" --png NUL
    refuse "device con" --png con
    refuse "device COM1" --png COM1.png
    refuse "device nul" --png nul.png
    refuse "trailing dot or space of 'trail.'" --png trail.
    refuse "trailing dot or space of 'trail '" --png "trail "
    refuse "device lpt9" --webp lpt9.webp
    refuse "device nul" --dump-state-at 1 nul
    refuse "device aux" --every 1 aux
    refuse "trailing dot or space of 'frames.'" --every 1 frames./
    refuse "device CON" --png "Bilder/CON.png"
    [[ -z $(ls -A "$OUT") ]] || fail "a refused output left files: $(ls -A "$OUT")"
    [[ ! -e $LOG_DIR/fehler.txt ]] || fail "a refused output got as far as the error log"
    say "$refusals names refused"
}

case_long_path() {
    local folder=$OUT part
    for part in "Erster Ordner mit einem langen Namen, damit der ganze Pfad länger als erlaubt wird" \
        "Zweiter Ordner mit einem noch längeren Namen, damit der ganze Pfad länger als erlaubt wird" \
        "Dritter Ordner mit einem ebenso langen Namen, damit der ganze Pfad länger als erlaubt wird" \
        "Größe Ω"; do
        folder+=/$part
    done
    mkdir -p "$folder" || fail "cannot create the long folder"
    local windows_file="Z:${folder//\//\\}\\Bild mit einem langen Namen Ω.png"
    ((${#windows_file} > 300)) || fail "the path is only ${#windows_file} characters long"
    render long --seed 3 --frames 2 --png "$windows_file"
    expect_exit 0 "a ${#windows_file}-character path" long
    [[ -s "$folder/Bild mit einem langen Namen Ω.png" ]] || fail "nothing written under the ${#windows_file}-character path"
    say "a ${#windows_file}-character path written"
}

case_replay() {
    : "${DXTEST_NATIVE_RENDER:?set DXTEST_NATIVE_RENDER to the native dxtest-render (make test-windows does)}"
    cp "${RENDER_EXE%/*}/sandbox-session.dxreplay" "$OUT/session.dxreplay" || fail "no session beside the program"
    render session --replay session.dxreplay --png wine.png --dump-state-at 200 wine --gif wine.gif
    expect_exit 0 "--replay session.dxreplay" session
    (cd "$WORK_ROOT" && "$DXTEST_NATIVE_RENDER" --quiet --replay "$OUT/session.dxreplay" --png native.png \
        --dump-state-at 200 native --gif native.gif) || fail "the native renderer failed"
    local part
    for part in png grid pic gif; do
        cmp -s "$OUT/wine.$part" "$WORK_ROOT/native.$part" || fail "the session's $part differs from the native renderer's"
    done

    python3 - "$OUT/session.dxreplay" "$OUT/edited.dxreplay" <<'PYTHON' || fail "cannot edit the replay"
import sys, zlib
replay = bytearray(zlib.decompress(open(sys.argv[1], "rb").read()))
replay[replay.index(b"Hallo") + 1] = ord("e")
open(sys.argv[2], "wb").write(zlib.compress(bytes(replay), 9))
PYTHON
    render edited --replay edited.dxreplay
    expect_exit 3 "--replay edited.dxreplay" edited
    expect_stderr edited "dxtest-render: replay out of step at frame 60"
}

case_sessions() {
    : "${DXTEST_NATIVE_RENDER:?set DXTEST_NATIVE_RENDER to the native dxtest-render (make test-windows does)}"
    local session name played=0
    for session in "${RENDER_EXE%/*}"/sessions/*.dxreplay; do
        [[ -e $session ]] || break
        name=$(basename "$session" .dxreplay)
        cp "$session" "$OUT/" || fail "cannot copy $session"
        render "$name" --replay "$name.dxreplay" --png "$name.wine.png"
        expect_exit 0 "--replay $name.dxreplay" "$name"
        (cd "$WORK_ROOT" && DXTEST_LOG_DIR=$LOG_DIR "$DXTEST_NATIVE_RENDER" --quiet --replay "$session" \
            --png "$name.native.png") || fail "the native renderer failed on $name"
        cmp -s "$OUT/$name.wine.png" "$WORK_ROOT/$name.native.png" ||
            fail "$name's last picture differs from the native renderer's"
        played=$((played + 1))
    done
    ((played > 0)) || fail "no sessions beside the program"
    say "$played sessions equal to the native renderer's"
}

: "${DXTEST_WINEPREFIX:?set DXTEST_WINEPREFIX to the wine prefix folder}"
case $CASE in
unicode) case_unicode ;;
windows-names) case_windows_names ;;
long-path) case_long_path ;;
replay) case_replay ;;
sessions) case_sessions ;;
*) fail "unknown case $CASE" ;;
esac
case_passed=true
say "passed"
