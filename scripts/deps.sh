#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need,
# skipping those already there. Run as root (or with sudo available).
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libpng-dev zlib1g-dev liblcms2-dev
  qt6-base-dev libfontconfig-dev libxcb1-dev
  libgtest-dev libgmock-dev libbenchmark-dev hyperfine time
  g++-mingw-w64-i686 nsis
  xvfb xauth xclip x11-utils imagemagick xdotool libx11-dev libxdamage-dev
  desktop-file-utils appstream
  dpkg-dev lintian gtk-update-icon-cache hicolor-icon-theme
  locales
)
run_only=(build-essential cmake pkg-config libpng-dev zlib1g-dev liblcms2-dev qt6-base-dev libfontconfig-dev
          libxcb1-dev)
case "${1:-}" in
  --run-only) packages=("${run_only[@]}") ;;
  # Building the Debian package (dpkg-shlibdeps); checking it is the tests'.
  --package) packages=("${run_only[@]}" dpkg-dev) ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}" >&2
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# The suites that order names run in en_US.UTF-8: the C library's data for
# it too, so that the programs they start take that locale without a word.
if [ -z "${1:-}" ] && ! locale -a 2>/dev/null | grep -qx 'en_US\.utf8'; then
  echo "Generating the locale en_US.UTF-8" >&2
  "${sudo_cmd[@]}" localedef -i en_US -c -f UTF-8 -A /usr/share/locale/locale.alias en_US.UTF-8
fi
