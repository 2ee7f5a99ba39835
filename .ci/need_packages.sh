# Sourced by .ci/run, web/test.sh and the bench scripts: one way to install
# the Debian packages a script needs.
#
# need_packages <package>...: installs those of the Debian packages that are
# not installed yet. The package lists are fetched once per run, before the
# first install. Every group of packages this run needs goes through here;
# name packages without a version (libclang-rt-dev, not libclang-rt-14-dev),
# so that a newer Debian has them too.
apt_updated=""
need_packages() {
  local missing=() package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  [ "${#missing[@]}" -gt 0 ] || return 0
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  if [ -z "$apt_updated" ]; then
    $sudo apt-get update
    apt_updated=yes
  fi
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
}
