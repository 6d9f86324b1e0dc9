# Sourced by the other scripts: installs the Debian packages a step needs.
# As root it installs what is missing, and never removes a package to do so;
# otherwise it prints the apt-get line and stops.

ensure_packages() {
  local missing=() package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "These Debian packages are missing. Install them as root (or with sudo), then run this again:" >&2
    echo "  apt-get install --no-remove ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  # Another apt (an unattended upgrade, a second script) may hold the lock
  # for a while: wait for it rather than fail.
  local wait=(-o DPkg::Lock::Timeout=900)
  apt-get "${wait[@]}" update -q
  # Ask first what the install would remove: a conflict stops here, naming
  # the packages, instead of taking them off the machine.
  local removed
  removed=$(DEBIAN_FRONTEND=noninteractive apt-get "${wait[@]}" install -s -q --no-install-recommends "${missing[@]}" \
    2>/dev/null | awk '/^Remv / { print $2 }' | tr '\n' ' ')
  if [ -n "$removed" ]; then
    echo "Installing ${missing[*]} would remove: $removed" >&2
    echo "Nothing was changed. Resolve the conflict by hand, then run this again." >&2
    exit 1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get "${wait[@]}" install -y -q --no-remove --no-install-recommends "${missing[@]}"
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
  apt-get update -q -o DPkg::Lock::Timeout=900
}
