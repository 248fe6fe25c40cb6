#!/usr/bin/env bash
# `make run` builds what it runs and nothing else: run it against a stand-in for cmake that notes
# every call and puts a stand-in program where the build would, then read the notes.
#   run-target.sh SOURCE_DIR
set -euo pipefail

readonly SOURCE_DIR=${1:?usage: run-target.sh SOURCE_DIR}
work=$(mktemp -d "${TMPDIR:-/tmp}/dxtest-make-run.XXXXXX")
trap 'rm -rf "$work"' EXIT

mkdir "$work/bin"
cat >"$work/bin/cmake" <<'STANDIN'
#!/usr/bin/env bash
printf '%s\n' "$*" >>"$CALLS"
if [[ $1 == --build ]]; then
  mkdir -p "$2/bin"
  printf '#!/bin/sh\necho ran >>"%s"\n' "$RAN" >"$2/bin/dxtest"
  chmod +x "$2/bin/dxtest"
fi
STANDIN
chmod +x "$work/bin/cmake"

export CALLS=$work/calls RAN=$work/ran
# deps is taken as done: the test must not install packages.
PATH="$work/bin:$PATH" make --no-print-directory -C "$SOURCE_DIR" -o deps run BUILD="$work/build" >"$work/output" 2>&1 ||
  { cat "$work/output"; echo "FAIL: make run failed"; exit 1; }

builds=$(grep -- '^--build' "$work/calls" || true)
[[ -n $builds ]] || { cat "$work/calls"; echo "FAIL: make run built nothing"; exit 1; }
if grep -v -- "^--build $work/build --target dxtest\$" <<<"$builds"; then
  echo "FAIL: make run asked for more than the program (calls above)"
  exit 1
fi
[[ $(cat "$work/ran" 2>/dev/null) == ran ]] || { echo "FAIL: make run did not start the program"; exit 1; }
echo "make run builds only dxtest"
