#!/usr/bin/env bash
# The Windows installer under wine, as a user installs, upgrades and removes it:
#   msi-wine.sh BIN_DIR
# BIN_DIR holds the Windows build's dxtest.exe, dxtest-render.exe and font.mtx. The installer is
# made from them by scripts/package-windows --msi, as `make msi` makes it, once for this version
# and once for an older one. Then, in a wine prefix of its own ($DXTEST_WINEPREFIX-msi):
#   - the older version installed with `msiexec /i ... /qn`, then this one over it: one entry in
#     Apps & Features, with this version and the publisher, and the older one gone from it;
#   - the files under Program Files\dxtest, the Start-menu shortcut to dxtest.exe with the icon,
#     the .dxreplay association (assoc and ftype, as cmd sees it) starting dxtest.exe with the file;
#   - the installed dxtest-render.exe, started from another folder, writes the native renderer's
#     ($DXTEST_NATIVE_RENDER) picture byte for byte;
#   - the older installer refused while this one is installed;
#   - `msiexec /x ... /qn` leaves no file, folder, shortcut, registry key or Apps & Features entry.
# The work folder is kept when the case fails and its path printed.
set -uo pipefail

readonly BIN=${1:?usage: msi-wine.sh BIN_DIR}
readonly ROOT=$(cd "$(dirname "$0")/../.." && pwd)
: "${DXTEST_WINEPREFIX:?set DXTEST_WINEPREFIX to the wine prefix folder}"
: "${DXTEST_NATIVE_RENDER:?set DXTEST_NATIVE_RENDER to the native dxtest-render (make test-windows does)}"
# Installing changes the prefix: the other wine cases keep theirs.
export DXTEST_WINEPREFIX=$DXTEST_WINEPREFIX-msi
export WINEPREFIX=$DXTEST_WINEPREFIX
readonly WINE_RUN=$ROOT/scripts/wine-run
readonly VERSION=$(sed -n 's/^project(dxtest VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")
readonly OLD_VERSION=0.9.0
readonly PUBLISHER="The dxtest developers"
readonly DRIVE_C=$WINEPREFIX/drive_c
readonly INSTALL_DIR="$DRIVE_C/Program Files/dxtest"
readonly UNINSTALL_KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'

WORK_ROOT=$(mktemp -d "${TMPDIR:-/tmp}/dxtest-msi-wine.XXXXXX") || exit 1
readonly WORK_ROOT
case_passed=false
# The Start-menu shortcut: Windows puts a per-machine install's into the common Start menu
# (ProgramData), wine's msiexec into the user's; either is the Start menu.
shortcuts() { find "$DRIVE_C" -iname 'dxtest.lnk' 2>/dev/null; }
on_exit() {
    if $case_passed; then
        rm -rf "$WORK_ROOT"
    else
        echo "[msi] files kept in $WORK_ROOT" >&2
    fi
}
trap on_exit EXIT
fail() {
    echo "FAIL [msi]: $*" >&2
    exit 1
}
say() { echo "[msi] $*"; }
started=$SECONDS

# The Windows path of a file here, as wine's Z: drive shows it.
windows_path() { local path=$1; echo "Z:${path//\//\\}"; }

# msiexec ARGUMENTS...: sets exit_code; its log in WORK_ROOT/msiexec-N.log.
msiexec_runs=0
msiexec() {
    msiexec_runs=$((msiexec_runs + 1))
    local log=$WORK_ROOT/msiexec-$msiexec_runs.log
    DISPLAY= "$WINE_RUN" msiexec "$@" /qn /l*v "$(windows_path "$log")" >/dev/null 2>&1
    exit_code=$?
}

# reg_value KEY [NAME]: the value's data as `reg query` prints it (empty when there is none).
reg_value() {
    local query=("$1")
    if (($# > 1)); then query+=(/v "$2"); else query+=(/ve); fi
    DISPLAY= "$WINE_RUN" reg query "${query[@]}" 2>/dev/null | tr -d '\r' |
        sed -n 's/^ *[^ ].*REG_[A-Z_]* *//p' | head -n 1
}
key_exists() { DISPLAY= "$WINE_RUN" reg query "$1" >/dev/null 2>&1; }

# The Apps & Features entries named dxtest: one "KEY VERSION PUBLISHER" line each.
product_entries() {
    local key
    DISPLAY= "$WINE_RUN" reg query "$UNINSTALL_KEY" 2>/dev/null | tr -d '\r' | grep -i '^HKEY' |
        while IFS= read -r key; do
            [[ $(reg_value "$key" DisplayName) == dxtest ]] || continue
            echo "${key##*\\} $(reg_value "$key" DisplayVersion) $(reg_value "$key" Publisher)"
        done
}

say "building the installers of $OLD_VERSION and $VERSION"
"$ROOT/scripts/package-windows" --msi "$BIN" "$WORK_ROOT/dxtest-$OLD_VERSION.msi" "$OLD_VERSION" >/dev/null ||
    fail "package-windows could not build the $OLD_VERSION installer"
"$ROOT/scripts/package-windows" --msi "$BIN" "$WORK_ROOT/dxtest-$VERSION.msi" >/dev/null ||
    fail "package-windows could not build the $VERSION installer"
readonly OLD_MSI=$(windows_path "$WORK_ROOT/dxtest-$OLD_VERSION.msi")
readonly MSI=$(windows_path "$WORK_ROOT/dxtest-$VERSION.msi")

# A run that failed half way may have left the product installed: the prefix starts afresh then.
if [[ -e $INSTALL_DIR || -n $(shortcuts) ]] || { [[ -d $WINEPREFIX ]] && [[ -n $(product_entries) ]]; }; then
    say "the prefix holds an earlier run's install; making it again"
    "$WINE_RUN" wineserver -k >/dev/null 2>&1
    rm -rf "$WINEPREFIX"
fi

say "installing $OLD_VERSION"
msiexec /i "$OLD_MSI"
((exit_code == 0)) || fail "msiexec /i of $OLD_VERSION ended with $exit_code"
entries=$(product_entries)
[[ $(wc -l <<<"$entries") == 1 && $entries == *" $OLD_VERSION $PUBLISHER" ]] ||
    fail "after installing $OLD_VERSION, Apps & Features lists: ${entries:-nothing}"
old_product=${entries%% *}

say "installing $VERSION over it"
msiexec /i "$MSI"
((exit_code == 0)) || fail "msiexec /i of $VERSION over $OLD_VERSION ended with $exit_code"
entries=$(product_entries)
[[ $(wc -l <<<"$entries") == 1 && $entries == *" $VERSION $PUBLISHER" ]] ||
    fail "after the upgrade, Apps & Features lists (want one entry, $VERSION): ${entries:-nothing}"
product=${entries%% *}
[[ $product != "$old_product" ]] || fail "the upgrade kept the older product code $product"

say "the installed files, the shortcut, the association"
for file in dxtest.exe dxtest-render.exe font.mtx README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt; do
    [[ -f $INSTALL_DIR/$file ]] || fail "Program Files\\dxtest\\$file is not installed; there: $(ls "$INSTALL_DIR" 2>&1)"
done
grep -q 'MIT License' "$INSTALL_DIR/LICENSE.txt" || fail "LICENSE.txt does not hold the MIT licence"
shortcut=$(shortcuts)
[[ -n $shortcut && $(wc -l <<<"$shortcut") == 1 && $shortcut == */"Start Menu/Programs/dxtest.lnk" ]] ||
    fail "want one Start-menu shortcut dxtest.lnk, found: ${shortcut:-none}"
# A shell link keeps its target's path and its icon's location as text.
link_text=$(strings -a "$shortcut"; strings -a -el "$shortcut")
grep -qi 'Program Files\\dxtest\\dxtest.exe' <<<"$link_text" ||
    fail "the shortcut does not start Program Files\\dxtest\\dxtest.exe: $link_text"
icon=$(grep -io 'C:\\windows\\Installer\\[^ ]*dxtest.ico' <<<"$link_text" | head -n 1)
[[ -n $icon ]] || fail "the shortcut names no icon: $link_text"
icon_file=$(find "$DRIVE_C/windows/Installer" -ipath "*/$product/dxtest.ico" 2>/dev/null | head -n 1)
[[ -n $icon_file ]] && cmp -s "$icon_file" "$ROOT/data/icons/dxtest.ico" ||
    fail "the shortcut's icon $icon is not the program's icon"
association=$(DISPLAY= "$WINE_RUN" cmd /c assoc .dxreplay 2>/dev/null | tr -d '\r')
[[ $association == ".dxreplay=dxtest.replay" ]] || fail "assoc .dxreplay says '$association'"
command=$(DISPLAY= "$WINE_RUN" cmd /c ftype dxtest.replay 2>/dev/null | tr -d '\r')
[[ $command == 'dxtest.replay="C:\Program Files\dxtest\dxtest.exe" "%1"' ]] ||
    fail "ftype dxtest.replay says '$command'"
[[ $(reg_value 'HKLM\Software\Classes\.dxreplay' 'Content Type') == application/x-dxreplay ]] ||
    fail ".dxreplay has no Content Type application/x-dxreplay"

say "the installed dxtest-render.exe against the native renderer"
mkdir -p "$WORK_ROOT/out" "$WORK_ROOT/logs"
(cd "$WORK_ROOT/out" && DXTEST_LOG_DIR=$(windows_path "$WORK_ROOT/logs") \
    "$WINE_RUN" 'C:\Program Files\dxtest\dxtest-render.exe' --seed 42 --frames 200 --quiet --png installed.png) \
    >"$WORK_ROOT/render.stdout" 2>"$WORK_ROOT/render.stderr" ||
    fail "the installed dxtest-render.exe failed: $(cat "$WORK_ROOT/render.stderr")"
(cd "$WORK_ROOT" && DXTEST_LOG_DIR=$WORK_ROOT/logs "$DXTEST_NATIVE_RENDER" --font "$ROOT/data/font.mtx" \
    --seed 42 --frames 200 --quiet --png "$WORK_ROOT/native.png") || fail "the native renderer failed"
cmp -s "$WORK_ROOT/out/installed.png" "$WORK_ROOT/native.png" ||
    fail "the installed dxtest-render.exe's picture differs from the native renderer's"

say "the older installer refused over this version"
msiexec /i "$OLD_MSI"
((exit_code != 0)) || fail "msiexec /i of $OLD_VERSION over $VERSION succeeded"
[[ $(product_entries) == *" $VERSION $PUBLISHER" ]] || fail "the refused downgrade changed what is installed"

say "uninstalling"
# What the uninstall must take away is there before it, so that its absence after says something.
for key in 'HKLM\Software\Classes\.dxreplay' 'HKLM\Software\Classes\dxtest.replay' 'HKLM\Software\dxtest' \
           "$UNINSTALL_KEY\\$product"; do
    key_exists "$key" || fail "$key is not there while installed"
done
msiexec /x "$MSI"
((exit_code == 0)) || fail "msiexec /x ended with $exit_code"
left=()
[[ -e $INSTALL_DIR ]] && left+=("Program Files\\dxtest: $(ls "$INSTALL_DIR" 2>&1)")
[[ -n $(shortcuts) ]] && left+=("the Start-menu shortcut")
[[ -n $(find "$DRIVE_C/windows/Installer" -iname 'dxtest.ico' 2>/dev/null) ]] && left+=("the icon under C:\\windows\\Installer")
for key in 'HKLM\Software\Classes\.dxreplay' 'HKLM\Software\Classes\dxtest.replay' 'HKLM\Software\dxtest' \
           "$UNINSTALL_KEY\\$product" "$UNINSTALL_KEY\\$old_product"; do
    key_exists "$key" && left+=("$key")
done
[[ -n $(product_entries) ]] && left+=("an Apps & Features entry")
((${#left[@]} == 0)) || fail "left after uninstalling: ${left[*]}"

case_passed=true
say "passed in $((SECONDS - started)) s"
