# Sourced by the scripts that build libraries for another target from Debian's own source packages
# (windows-deps, web-deps). The caller sets DEPS_TOOL (its name, for messages), SRC (where sources
# are unpacked), PREFIX (where the libraries are installed) and COMPILER_VERSION (a line that
# changes with the compiler), and defines cmake_build NAME SOURCE [ARGS...] and the recipes.
# Each library comes in the version of its Linux development package installed here, is fetched
# by `apt-get source` into SRC and built into PREFIX once; a later run reuses it while the version,
# the recipe and the compiler are unchanged. Nothing comes from anywhere but Debian's archive.

say() { echo "$DEPS_TOOL: $*" >&2; }

sudo=""
if [[ $(id -u) -ne 0 ]]; then
  sudo="sudo"
fi

# apt-get source needs deb-src entries; add them for the archive this machine already uses.
ensure_source_entries() {
  if [[ -n $(apt-cache showsrc zlib 2>/dev/null) ]]; then
    return
  fi
  local list=/etc/apt/sources.list.d/dxtest-deb-src.sources
  local deb822=/etc/apt/sources.list.d/debian.sources
  say "adding deb-src entries ($list)"
  if [[ -f $deb822 ]] && grep -q '^Types:.*\bdeb\b' "$deb822"; then
    sed -E 's/^Types:.*$/Types: deb-src/' "$deb822" | $sudo tee "$list" >/dev/null
  else
    local codename
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    $sudo tee "$list" >/dev/null <<EOF
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $codename $codename-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  fi
  $sudo apt-get update -q
}

# The source package of an installed binary package, and the versions of it that the archive
# offers, in the order to try them: the installed version first, then the newest first (a
# mirror may lack the source of a recent security update).
source_package() {
  dpkg-query -W -f='${source:Package}\n' "$1"
}

source_versions() {
  local binary_package=$1 package installed offered version sorted=() i
  package=$(source_package "$binary_package")
  installed=$(dpkg-query -W -f='${source:Version}\n' "$binary_package")
  offered=$(apt-cache showsrc --only-source "$package" | sed -n 's/^Version: //p' | sort -u)
  while read -r version; do
    [[ $version == "$installed" ]] && continue
    sorted+=("$version")
    for ((i = ${#sorted[@]} - 1; i > 0; i--)); do
      dpkg --compare-versions "${sorted[i]}" gt "${sorted[i - 1]}" || break
      version=${sorted[i]} sorted[i]=${sorted[i - 1]} sorted[i - 1]=$version
    done
  done <<<"$offered"
  if grep -qxF "$installed" <<<"$offered"; then
    echo "$installed"
  fi
  printf '%s\n' "${sorted[@]}"
}

# Unpacks the source package once into $SRC/NAME-VERSION; false when the archive cannot give it.
fetch_source() {
  local package=$1 version=$2 folder=$3
  [[ -f $folder/.unpacked ]] && return 0
  say "fetching the source of $package $version"
  rm -rf "$folder.download" "$folder"
  mkdir -p "$folder.download"
  if ! (cd "$folder.download" && apt-get source -qq --download-only "$package=$version" >&2); then
    rm -rf "$folder.download"
    return 1
  fi
  dpkg-source --no-check -x "$folder.download"/*.dsc "$folder" >/dev/null
  rm -rf "$folder.download"
  touch "$folder/.unpacked"
}

# Builds one library unless the prefix holds it, in a version the archive still offers, made by
# this recipe and compiler already.
provide() {
  local binary_package=$1 recipe=$2 package version versions recipe_hash
  package=$(source_package "$binary_package")
  versions=$(source_versions "$binary_package")
  recipe_hash=$( (declare -f "$recipe" cmake_build; echo "$COMPILER_VERSION") | sha1sum | cut -c1-12)
  local stamp=$PREFIX/.built-$package
  while read -r version; do
    if [[ -n $version && -f $stamp && $(cat "$stamp") == "$version $recipe_hash" ]]; then
      return 0
    fi
  done <<<"$versions"
  while read -r version; do
    [[ -n $version ]] || continue
    local folder=$SRC/$package-${version//:/_}
    fetch_source "$package" "$version" "$folder" || continue
    say "building $package $version"
    local started=$SECONDS
    rm -f "$stamp"
    "$recipe" "$folder"
    echo "$version $recipe_hash" >"$stamp"
    say "built $package in $((SECONDS - started)) s"
    return 0
  done <<<"$versions"
  say "Debian's archive gives no source of $package"
  return 1
}
