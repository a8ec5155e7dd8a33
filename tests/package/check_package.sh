#!/usr/bin/env bash
# Builds the Debian package with scripts/package.sh and checks it:
#  - lintian finds no error, and every warning it gives is listed in the
#    README with its reason;
#  - the control fields, the file list and the dependencies read from the
#    binaries;
#  - unpacked into a scratch root: both programs answer --version, the desktop
#    entry validates, names a program and an icon that are there, the
#    AppStream metadata validates (tests/tools/validate_metainfo.sh), and the
#    desktop database and the icon cache built from it pick it up;
#  - apt resolves its dependencies on this machine; installed with apt-get
#    into the machine and purged again, when that can be done without
#    changing anything else (see install_and_remove).
# Everything it makes stays in BUILD_DIR.
#   check_package.sh SOURCE_DIR VERSION BUILD_DIR
# GLIMMERBOX_PACKAGE_INSTALL=0 leaves out the install into the machine.
set -euo pipefail

source_dir=$1
version=$2
build_dir=$3
app_id=io.glimmerbox.Glimmerbox
icon_sizes=(16 24 32 48 64 128 256)
arch=$(dpkg --print-architecture)

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

note() {
  echo "-- $*"
}

# The files the package holds, directories aside.
expected_files() {
  printf '%s\n' \
    usr/bin/glimmerbox usr/bin/tavlin \
    usr/share/applications/$app_id.desktop \
    usr/share/metainfo/$app_id.metainfo.xml \
    usr/share/man/man1/glimmerbox.1.gz usr/share/man/man1/tavlin.1.gz \
    usr/share/doc/glimmerbox/copyright usr/share/doc/glimmerbox/changelog.gz
  for size in "${icon_sizes[@]}"; do
    echo "usr/share/icons/hicolor/${size}x${size}/apps/glimmerbox.png"
  done
}

check_lintian() {
  local deb=$1 report tag
  local status=0
  report=$(lintian --fail-on error --pedantic "$deb" 2>&1) || status=$?
  report=$(grep -v 'running with root privileges' <<<"$report" || true)
  [ "$status" -eq 0 ] || fail "lintian reports errors ($status):"$'\n'"$report"
  [ -z "$report" ] || echo "$report"
  for tag in $(sed -n 's/^W: glimmerbox[^:]*: \([^ ]*\).*/\1/p' <<<"$report" | sort -u); do
    grep -q "\`$tag\`" "$source_dir/README.md" || fail "lintian warning $tag is not listed in README.md"
  done
}

check_control() {
  local deb=$1 field want depends synopsis
  while IFS='=' read -r field want; do
    [ "$(dpkg-deb -f "$deb" "$field")" = "$want" ] ||
      fail "$field is '$(dpkg-deb -f "$deb" "$field")', not '$want'"
  done <<EOF
Package=glimmerbox
Version=$version
Architecture=$arch
Section=graphics
Priority=optional
EOF
  [ "$(basename "$deb")" = "glimmerbox_${version}_${arch}.deb" ] || fail "the package is named $(basename "$deb")"
  dpkg-deb -f "$deb" Maintainer | grep -Eq '^[^<]+ <[^@ ]+@[^> ]+>$' || fail "no maintainer line"
  synopsis=$(dpkg-deb -f "$deb" Description | head -n 1)
  [ -n "$synopsis" ] && [ ${#synopsis} -le 80 ] || fail "the description's first line is '$synopsis'"
  [ "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 3 ] || fail "the description has no body"
  depends=$(dpkg-deb -f "$deb" Depends)
  for library in libc6 libstdc++6 libpng16-16 zlib1g libqt6widgets6 libqt6gui6 libqt6core6; do
    grep -Eq "(^|, )${library//+/\\+} \(>= [^)]+\)(,|$)" <<<"$depends" || fail "Depends lacks $library: $depends"
  done
}

check_file_list() {
  local deb=$1 found
  found=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./||' | sort)
  diff <(expected_files | sort) <(echo "$found") >&2 || fail "the package's files differ from those expected (< expected, > found)"
}

# The width and height in a PNG file's header, as "WxH".
png_size() {
  local words
  read -r -a words < <(od -An -tu1 -j16 -N8 "$1")
  echo "$(((words[0] << 24) | (words[1] << 16) | (words[2] << 8) | words[3]))x$(((words[4] << 24) | (words[5] << 16) | (words[6] << 8) | words[7]))"
}

# The programs run and the desktop files check out under ROOT (/ or a
# scratch root); PROGRAMS is where glimmerbox and tavlin are.
check_tree() {
  local root=$1 programs=$2 entry out size icon
  out=$("$programs/glimmerbox" --version) || fail "glimmerbox --version failed"
  [ "$(head -n 1 <<<"$out")" = "Glimmerbox $version" ] || fail "glimmerbox --version says: $out"
  out=$("$programs/tavlin" --version) || fail "tavlin --version failed"
  grep -Eq '^tavlin [0-9]+\.[0-9]+\.[0-9]+$' <<<"$(head -n 1 <<<"$out")" || fail "tavlin --version says: $out"

  entry=$root/usr/share/applications/$app_id.desktop
  out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $out"
  [ -z "$out" ] || fail "desktop-file-validate warns: $out"
  grep -qx 'Exec=glimmerbox %f' "$entry" || fail "the desktop entry runs something else"
  out=$(bash "$source_dir/tests/tools/validate_metainfo.sh" "$root/usr/share/metainfo/$app_id.metainfo.xml" \
    "$source_dir/README.md" 2>&1) || fail "the AppStream metadata:"$'\n'"$out"
  icon=$(sed -n 's/^Icon=//p' "$entry")
  for size in "${icon_sizes[@]}"; do
    local file=$root/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png
    [ -f "$file" ] || fail "no ${size}x${size} icon named $icon"
    [ "$(png_size "$file")" = "${size}x${size}" ] || fail "the ${size}x${size} icon is $(png_size "$file")"
  done
  for page in glimmerbox tavlin; do
    gzip -t "$root/usr/share/man/man1/$page.1.gz" || fail "the manual page $page.1.gz is not gzip"
  done
  check_copyright "$root/usr/share/doc/glimmerbox/copyright"
}

# Debian's machine-readable form, holding every line of COPYING.
check_copyright() {
  local copyright=$1 line
  head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not in the machine-readable format"
  while IFS= read -r line; do
    [ -z "$line" ] || grep -qxF " $line" "$copyright" || fail "the copyright file lacks the line of COPYING: $line"
  done <"$source_dir/COPYING"
}

# The caches the desktop builds from the package's files: the MIME types the
# entry opens, and the icon in the hicolor theme's cache (which the machine's
# own theme has only when the theme is installed, with its index).
check_caches_list_entry() {
  local applications=$1 hicolor=$2
  grep -Eq "^image/png=(.*;)?$app_id\.desktop;" "$applications/mimeinfo.cache" ||
    fail "the desktop database in $applications doesn't list $app_id for image/png"
  if [ "$hicolor" = /usr/share/icons/hicolor ] && [ ! -f "$hicolor/index.theme" ]; then
    note "the icon cache goes unchecked: the hicolor theme is not installed"; return
  fi
  grep -aq glimmerbox "$hicolor/icon-theme.cache" || fail "the icon cache in $hicolor has no glimmerbox icon"
}

check_unpacked() {
  local deb=$1 root=$2
  dpkg-deb -x "$deb" "$root"
  check_tree "$root" "$root/usr/bin"
  update-desktop-database "$root/usr/share/applications"
  gtk-update-icon-cache --quiet --force --ignore-theme-index "$root/usr/share/icons/hicolor"
  check_caches_list_entry "$root/usr/share/applications" "$root/usr/share/icons/hicolor"
}

glimmerbox_known_to_dpkg() {
  dpkg-query -W -f='${Status}' glimmerbox >/dev/null 2>&1
}

apt_get() {
  DEBIAN_FRONTEND=noninteractive apt-get -q -o DPkg::Lock::Timeout=600 "$@"
}

# What apt would do to install the package (its "Inst" lines): the check that
# the dependencies resolve on this machine. Another apt at work on the machine
# can make this fail for a moment, so it tries a few times.
apt_plan() {
  local deb=$1 plan tries
  for tries in 1 2 3 4 5; do
    if plan=$(apt_get install -s --no-install-recommends "$deb" 2>&1); then
      grep '^Inst ' <<<"$plan" || true
      return
    fi
    sleep 20
  done
  fail "apt-get can't install the package:"$'\n'"$plan"
}

# apt-get install of the package and apt-get purge, but only as root, only
# when glimmerbox isn't installed already and only when apt would install
# nothing else (so that the purge leaves the machine as it was). Runs one at
# a time on the machine: it holds a lock on the folder /run/lock itself,
# which leaves no lock file behind.
install_and_remove() {
  local deb=$1 plan files out
  if [ "${GLIMMERBOX_PACKAGE_INSTALL:-1}" = 0 ]; then
    note "not installed into the machine: GLIMMERBOX_PACKAGE_INSTALL=0"; return
  fi
  if [ "$(id -u)" -ne 0 ]; then
    note "not installed into the machine: not running as root"; return
  fi
  exec 9</run/lock
  flock -w 900 9 || fail "another check of the package kept the lock on /run/lock for 15 minutes"
  if glimmerbox_known_to_dpkg; then
    note "not installed into the machine: a glimmerbox package is there already"; return
  fi
  plan=$(apt_plan "$deb")
  if [ "$plan" != "$(grep '^Inst glimmerbox ' <<<"$plan")" ]; then
    note "not installed into the machine: apt would install other packages too:"$'\n'"$plan"; return
  fi

  trap 'apt_get purge -y glimmerbox >/dev/null 2>&1 || true' EXIT
  trap 'exit 1' INT TERM
  out=$(apt_get install -y --no-install-recommends "$deb" 2>&1) || fail "apt-get install failed:"$'\n'"$out"
  files=$(dpkg-query -L glimmerbox)
  check_tree / /usr/bin
  check_caches_list_entry /usr/share/applications /usr/share/icons/hicolor

  out=$(apt_get purge -y glimmerbox 2>&1) || fail "apt-get purge failed:"$'\n'"$out"
  trap - EXIT INT TERM
  ! glimmerbox_known_to_dpkg || fail "dpkg still knows glimmerbox after the purge"
  while read -r path; do
    if [ -f "$path" ] || [ -L "$path" ]; then fail "left behind: $path"; fi
  done <<<"$files"
  [ ! -e /usr/share/doc/glimmerbox ] || fail "left behind: /usr/share/doc/glimmerbox"
  ! grep -qs "$app_id" /usr/share/applications/mimeinfo.cache || fail "the desktop database still lists $app_id"
  ! grep -aqs glimmerbox /usr/share/icons/hicolor/icon-theme.cache || fail "the icon cache still has the glimmerbox icon"
  note "installed with apt-get, checked, and purged"
}

deb=$(GLIMMERBOX_DEB_BUILD="$build_dir" bash "$source_dir/scripts/package.sh" 2>"$build_dir.log") ||
  fail "scripts/package.sh failed:"$'\n'"$(tail -n 40 "$build_dir.log")"
note "built $deb"
check_lintian "$deb"
check_control "$deb"
check_file_list "$deb"
scratch=$(mktemp -d "$build_dir/unpacked.XXXXXX")
check_unpacked "$deb" "$scratch"
rm -rf "$scratch"
apt_plan "$deb" >/dev/null
install_and_remove "$deb"
note "the package checks out"
