# Sourced by the other scripts: installs the Debian packages a step needs.
# As root it installs what is missing (apt's output in a log, shown if it
# fails), and never removes a package to do so; otherwise it prints the
# apt-get line to run as root and stops.

ensure_packages() {
  local missing=() package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "These Debian packages are missing. Install them as root, then run this again:" >&2
    echo "  apt-get install --no-remove --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  # apt's own lines go to a log, shown only when a step fails.
  local log
  log=$(mktemp) || { echo "ensure_packages: cannot make a temporary file" >&2; exit 1; }
  if ! apt_get update -q >"$log" 2>&1; then
    cat "$log" >&2 && rm -f "$log"
    echo "apt-get update failed" >&2
    exit 1
  fi
  # Ask first what the install would remove: a conflict stops here, naming
  # the packages, instead of taking them off the machine.
  local removed
  removed=$(apt_get install -s -q --no-install-recommends "${missing[@]}" \
    2>/dev/null | awk '/^Remv / { print $2 }' | tr '\n' ' ')
  if [ -n "$removed" ]; then
    rm -f "$log"
    echo "Installing ${missing[*]} would remove: $removed" >&2
    echo "Nothing was changed. Resolve the conflict by hand, then run this again." >&2
    exit 1
  fi
  if ! apt_get install -y -q --no-remove --no-install-recommends "${missing[@]}" >"$log" 2>&1; then
    cat "$log" >&2 && rm -f "$log"
    echo "apt-get install ${missing[*]} failed" >&2
    exit 1
  fi
  rm -f "$log"
}

# apt-get without questions. Another apt (an unattended upgrade, a second
# script) may hold the lock for a while: wait for it rather than fail.
apt_get() {
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 "$@"
}

# Adds the foreign architecture ARCH to dpkg and refreshes apt's lists, as
# root; nothing when it is there. Otherwise false, with the commands to run,
# naming WHAT needs it.
#   ensure_architecture ARCH WHAT
ensure_architecture() {
  local arch=$1 what=$2
  dpkg --print-foreign-architectures | grep -qx "$arch" && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "$what needs the $arch architecture: as root, dpkg --add-architecture $arch && apt-get update" >&2
    return 1
  fi
  dpkg --add-architecture "$arch"
  apt_get update -q
}

BUILD_PACKAGES=(g++ cmake make pkg-config binutils lua5.1 liblua5.1-0-dev)

# deb-src entries that mirror the configured archive, for apt-get source
# (as root; the caller checks that there are none yet).
add_deb_src_entries() {
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
      > /etc/apt/sources.list.d/vqmd5-deb-src.sources
  else
    grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' > /etc/apt/sources.list.d/vqmd5-deb-src.list
  fi
  apt_get update -q
}

# Debian's source package PACKAGE, unpacked in DIR (made afresh), adding
# deb-src entries when apt has none. Quiet on standard output.
fetch_debian_source() {
  local package=$1 dir=$2
  if ! apt-get source --print-uris "$package" >/dev/null 2>&1; then
    [ "$(id -u)" -eq 0 ] || { echo "deb-src entries are needed to fetch $package's source" >&2; return 1; }
    add_deb_src_entries >&2
  fi
  rm -rf "$dir" && mkdir -p "$dir"
  (cd "$dir" && apt-get source -q "$package" >/dev/null 2>&1) ||
    { echo "apt-get source $package failed" >&2; return 1; }
}

# The version set in the CMake project.
project_version() {
  sed -n 's/^project(vqmd5 VERSION \([0-9.]*\) .*/\1/p' "${1:-.}/CMakeLists.txt"
}

# Wine for one target's prefix, quiet, without the .NET and HTML prompts.
wine_env() {
  export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
}

# The Debian mirror this machine's apt uses, for debootstrap.
debian_mirror() {
  local uri
  uri=$(sed -n 's/^URIs:[[:space:]]*\([^[:space:]]*\/debian\)$/\1/p' /etc/apt/sources.list.d/*.sources \
    2>/dev/null | head -n 1)
  [ -n "$uri" ] || uri=$(sed -n 's/^deb[[:space:]]\+\(http[^[:space:]]*\/debian\)[[:space:]].*/\1/p' \
    /etc/apt/sources.list 2>/dev/null | head -n 1)
  echo "${uri:-http://deb.debian.org/debian}"
}

# The build dependencies that debian/control in DIR names (with build-essential,
# which apt adds), for dpkg-buildpackage with the same options: -a ARCH
# and -P PROFILES pass through to apt-get build-dep and dpkg-checkbuilddeps.
#   ensure_build_deps DIR [-a ARCH] [-P PROFILES]
ensure_build_deps() {
  local dir=$1 check=() apt=()
  shift
  while [ $# -gt 0 ]; do
    case $1 in
      -a) check+=(-a "$2") apt+=(-a "$2") ;;
      -P) check+=(-P "$2") apt+=(-P "$2") ;;
    esac
    shift 2
  done
  (cd "$dir" && dpkg-checkbuilddeps "${check[@]}" 2>/dev/null) && return 0
  if [ "$(id -u)" -ne 0 ]; then
    (cd "$dir" && dpkg-checkbuilddeps "${check[@]}") || true
    echo "Install them as root: apt-get build-dep --no-remove --no-install-recommends ${apt[*]} $dir" >&2
    exit 1
  fi
  apt_get update -q
  (cd "$dir" && apt_get build-dep -y -q --no-remove --no-install-recommends "${apt[@]}" ./)
  (cd "$dir" && dpkg-checkbuilddeps "${check[@]}")
}
