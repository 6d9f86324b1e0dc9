# Sourced by the install tests that build the checkout anew: they take these
# options from BUILD_DIR's cache, so that their compiles are BUILD_DIR's
# (warnings setting included) and the compiler cache scripts/test.sh sets up
# gives them its engine.
#   take_build_options BUILD_DIR NAME...
# sets the array build_options to -DNAME=VALUE for each NAME set there.
take_build_options() {
  local build=$1 name value
  shift
  build_options=()
  for name in "$@"; do
    value=$(sed -n "s/^$name:[A-Z]*=//p" "$build/CMakeCache.txt")
    [ -z "$value" ] || build_options+=("-D$name=$value")
  done
}
