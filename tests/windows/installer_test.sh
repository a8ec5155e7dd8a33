#!/usr/bin/env bash
# The setup program under Wine in Xvfb, in a session of its own (a copy of
# the shared prefix, which has never seen Glimmerbox), as a user would use
# it, silently:
#  - its manifest asks Windows for no more than the user's own rights;
#  - an older version (the same files, built as version 0.0.1) installed
#    for the current user, and this version over it: an upgrade in place;
#    then this version again, over a damaged installation: a repair. Each
#    time the files in place, every registry value read back with
#    `wine reg query`, the Start-menu shortcut, and the settings and another
#    program's claim on .png kept;
#  - the shortcut started: the viewer's empty window; a PNG in a folder with
#    a space and an "é" in its name opened with the ProgID's registered
#    open command, as Explorer's "Open with" does (shell_open.cpp; Wine's
#    shell sees no per-user classes, so the command is run as the shell
#    would run it): its picture on screen;
#  - removed with the registered QuietUninstallString: the registry and the
#    files as before the first install but for the viewer's settings;
#  - installed for all users (/AllUsers) into a folder with an "é", the
#    picture opened by the shell through Applications\glimmerbox.exe,
#    removed with /RemoveSettings: nothing left at all.
#
#   installer_test.sh CPACK BUILD_DIR VERSION SHELL_OPEN_EXE LAUNCH_DETACHED_EXE WINEPREFIX WORK_DIR PNG_FILE
#
# PNG_FILE is opaque; what the viewer must show of it is what tavlin.exe
# from the installation decodes with the viewer's default options.
# Exit status 77 (skipped) when a tool is missing.
set -euo pipefail

cpack=$1 build=$2 version=$3 shell_open=$4 launch_detached=$5 shared_prefix=$6 work=$7 png_source=$8
if [ "${9:-}" != --inside ]; then
  for tool in wine xvfb-run xdotool import convert compare makensis; do
    if ! command -v "$tool" >/dev/null; then
      echo "skipped: $tool is not installed (scripts/deps-win32.sh installs it)"
      exit 77
    fi
  done
  exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@" --inside
fi

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
step() { echo "-- $*"; }

rm -rf "$work" && mkdir -p "$work"
. "$(dirname "$0")/wine_session.sh"

step "cpack -G NSIS: this version's setup program and an older one's"
started=$SECONDS
older_version=0.0.1
# This version's beside the zip (check_zip.cmake), in BUILD_DIR/package.
rm -f "$build"/package/Glimmerbox-*-setup.exe
"$cpack" -G NSIS -B "$build/package" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 ||
  fail "cpack -G NSIS failed: $(tail -n 20 "$work/cpack.log")"
setup=$(ls "$build"/package/Glimmerbox-"$version"-win*-setup.exe)
"$cpack" -G NSIS -B "$work/older" --config "$build/CPackConfig.cmake" -D CPACK_PACKAGE_VERSION=$older_version \
  -D CPACK_PACKAGE_FILE_NAME="$(basename "$setup" -setup.exe | sed "s/-$version-/-$older_version-/")" \
  >"$work/cpack-older.log" 2>&1 || fail "cpack -G NSIS of the older version failed: $(tail -n 20 "$work/cpack-older.log")"
older_setup=$(ls "$work"/older/Glimmerbox-$older_version-win*-setup.exe)
echo "the two setup programs took $((SECONDS - started)) s to build"
# Windows starts it with the user's own rights, never asking for more
# (Wine doesn't ask: its manifest says so).
[ "$(grep -ao 'requestedExecutionLevel level="[a-zA-Z]*"' "$setup")" = 'requestedExecutionLevel level="asInvoker"' ] ||
  fail "the setup program asks for rights: $(grep -ao 'requestedExecutionLevel level="[a-zA-Z]*"' "$setup")"

wine_session "$shared_prefix" "$work/prefix"
# Wine's code pages: Windows-1252, and 437 for the console.
if locale -a 2>/dev/null | grep -qx 'en_US\.utf8'; then export LC_ALL=en_US.UTF-8; else export LC_ALL=C.UTF-8; fi
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  wineserver -k 2>/dev/null || true
}
trap cleanup EXIT

# win_env NAME: a Windows environment variable's value.
win_env() { wine cmd /c echo "%$1%" 2>/dev/null | tr -d '\r'; }
unix_path() { winepath -u "$1" 2>/dev/null; }
win_path() { winepath -w "$1" 2>/dev/null; }

# reg_query KEY ARGUMENTS...: reg.exe's listing, from the registry as
# 64-bit programs see it (`wine reg` is the 32-bit reg.exe), in UTF-8
# (it writes the OEM code page of the locale above).
reg_query() {
  local key=$1
  shift
  wine reg query "$key" "$@" /reg:64 2>/dev/null | tr -d '\r' | iconv -f CP437 -t UTF-8
}
# reg_get KEY NAME: "TYPE DATA" of a value ("" names the default value),
# as reg.exe lists it; fails when there is none.
reg_get() {
  local listing
  if [ -z "$2" ]; then
    listing=$(reg_query "$1" /ve) || return 1
    listing=$(sed -n 's/^    (Default)    \(REG_[A-Z_]*\)\(    \)\{0,1\}/\1 /p' <<<"$listing")
  else
    listing=$(reg_query "$1" /v "$2") || return 1
    listing=$(awk -F '    ' -v name="$2" '$2 == name { print $3 " " $4 }' <<<"$listing")
  fi
  [ -n "$listing" ] || return 1
  echo "$listing"
}
key_exists() { reg_query "$1" >/dev/null; }

# The registry and the files of the prefix, comparable: one line per key
# and per value ("KEY<tab>VALUE"), key times and Wine's own hardware keys
# left out (each session rewrites those: its display adapters and
# monitors, its network cards), and every file and folder under drive_c.
snapshot() {
  local out=$1 hive
  wineserver -w
  for hive in system user userdef; do
    awk -v hive=$hive '
      /^\[/ { key = $0; sub(/\] [0-9]+$/, "]", key); print hive "\t" key; next }
      /^#/ || NF == 0 { next }
      { print hive "\t" key "\t" $0 }' "$WINEPREFIX/$hive.reg"
  done | grep -Ev $'^system\t\\[(System\\\\\\\\CurrentControlSet\\\\\\\\Control\\\\\\\\Class\\\\\\\\|Software\\\\\\\\Microsoft\\\\\\\\Windows NT\\\\\\\\CurrentVersion\\\\\\\\NetworkCards)' |
    LC_ALL=C sort >"$out.reg"
  (cd "$WINEPREFIX/drive_c" && find . | LC_ALL=C sort) >"$out.files"
}

# left_over BEFORE AFTER ALLOWED_KEYS: what AFTER has that BEFORE hadn't, or
# lost, but for the keys matched by the regular expression ALLOWED_KEYS and
# NSIS's copy of the uninstaller that runs from the user's temporary folder
# (~nsuN.tmp), which Windows deletes at the next restart
# (PendingFileRenameOperations). Fails with the list.
left_over() {
  local before=$1 after=$2 allowed=$3 changed
  changed=$(diff "$before.reg" "$after.reg" | grep '^[<>]' |
    grep -Ev "$allowed" | grep -Ev 'PendingFileRenameOperations.*~nsu[0-9]+\.tmp' || true)
  [ -z "$changed" ] || fail "the registry differs from before the install (< before, > now):"$'\n'"$changed"
  changed=$(diff "$before.files" "$after.files" | grep '^[<>]' |
    grep -Ev '^> \./users/[^/]+/Temp/~nsu[0-9]+\.tmp(/[^/]+)?$' || true)
  [ -z "$changed" ] || fail "files differ from before the install (< before, > now):"$'\n'"$changed"
}

classes=Software\\Classes
uninstall_key=Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Glimmerbox
settings_key='HKCU\Software\Generic\Glimmerbox'

# check_installed ROOT FOLDER VERSION START_MENU PARAMETERS: the files in
# FOLDER, each value the setup program writes under ROOT (HKCU or HKLM),
# the shortcut in the START_MENU folder; PARAMETERS are the uninstaller's
# for this install mode.
check_installed() {
  local root=$1 folder=$2 version=$3 start_menu=$4 parameters=$5 unix row key name want got files
  unix=$(unix_path "$folder")
  files=$(cd "$unix" && find . -type f | LC_ALL=C sort | tr '\n' ' ')
  [ "$files" = "./COPYING ./README.txt ./Uninstall.exe ./glimmerbox.exe ./licences/lcms2.txt ./licences/libpng.txt ./licences/zlib.txt ./tavlin.exe " ] ||
    fail "$folder holds $files"
  for row in 'libpng.txt:PNG Reference Library' 'zlib.txt:Jean-loup Gailly and Mark Adler' 'lcms2.txt:Marti Maria'; do
    grep -q "${row#*:}" "$unix/licences/${row%%:*}" || fail "licences/${row%%:*} is not the library's licence"
  done
  got=$(wine "$folder\\glimmerbox.exe" --version | tr -d '\r' | head -n 1)
  [ "$got" = "Glimmerbox $version" ] || fail "the installed glimmerbox.exe --version says '$got'"

  local exe="$folder\\glimmerbox.exe" uninstaller="\"$folder\\Uninstall.exe\"$parameters"
  local size
  size=$(du -s --apparent-size -k "$unix" | cut -f1)
  while IFS='|' read -r key name want; do
    [ -n "$key" ] || continue
    got=$(reg_get "$root\\$key" "$name") || fail "no value '$name' in $root\\$key"
    if [ "$want" = "REG_DWORD about-size" ]; then
      # The folder's size in KiB, as the setup program added it up.
      local kib=$((${got#REG_DWORD }))
      [ $((kib - size)) -le 16 ] && [ $((size - kib)) -le 16 ] || fail "EstimatedSize is $kib KiB, the folder $size KiB"
      continue
    fi
    [ "$got" = "$want" ] || fail "$root\\$key '$name' is '$got', not '$want'"
  done <<EOF
$classes\\Applications\\glimmerbox.exe|FriendlyAppName|REG_SZ Glimmerbox
$classes\\Applications\\glimmerbox.exe\\SupportedTypes|.png|REG_SZ 
$classes\\Applications\\glimmerbox.exe\\SupportedTypes|.bmp|REG_SZ 
$classes\\Applications\\glimmerbox.exe\\DefaultIcon||REG_SZ $exe,0
$classes\\Applications\\glimmerbox.exe\\shell\\open\\command||REG_SZ "$exe" "%1"
$classes\\Glimmerbox.Image||REG_SZ Glimmerbox image
$classes\\Glimmerbox.Image\\DefaultIcon||REG_SZ $exe,0
$classes\\Glimmerbox.Image\\shell\\open\\command||REG_SZ "$exe" "%1"
$classes\\.png\\OpenWithProgids|Glimmerbox.Image|REG_NONE 
$classes\\.bmp\\OpenWithProgids|Glimmerbox.Image|REG_NONE 
Software\\Glimmerbox\\Capabilities|ApplicationName|REG_SZ Glimmerbox
Software\\Glimmerbox\\Capabilities|ApplicationDescription|REG_SZ Small, fast viewer for PNG and BMP images
Software\\Glimmerbox\\Capabilities|ApplicationIcon|REG_SZ $exe,0
Software\\Glimmerbox\\Capabilities\\FileAssociations|.png|REG_SZ Glimmerbox.Image
Software\\Glimmerbox\\Capabilities\\FileAssociations|.bmp|REG_SZ Glimmerbox.Image
Software\\RegisteredApplications|Glimmerbox|REG_SZ Software\\Glimmerbox\\Capabilities
$uninstall_key|DisplayName|REG_SZ Glimmerbox
$uninstall_key|DisplayVersion|REG_SZ $version
$uninstall_key|Publisher|REG_SZ The Glimmerbox developers
$uninstall_key|DisplayIcon|REG_SZ $exe,0
$uninstall_key|InstallLocation|REG_SZ $folder
$uninstall_key|UninstallString|REG_SZ $uninstaller
$uninstall_key|QuietUninstallString|REG_SZ $uninstaller /S
$uninstall_key|NoModify|REG_DWORD 0x1
$uninstall_key|NoRepair|REG_DWORD 0x1
$uninstall_key|EstimatedSize|REG_DWORD about-size
EOF
  [ -f "$(unix_path "$start_menu")/Glimmerbox.lnk" ] || fail "no Glimmerbox.lnk in $start_menu"
  # Another program's claim on .png stands.
  [ "$(reg_get "HKCU\\$classes\\.png" '')" = "REG_SZ OtherViewer.png" ] || fail "the default program for .png changed"
  [ "$(reg_get "HKCU\\$classes\\.png\\OpenWithProgids" OtherViewer.png)" = "REG_SZ " ] || fail "another program's OpenWithProgids entry went"
}

# run_quietly COMMAND_LINE: a registered command line ("PROGRAM" ARGS...)
# run as Windows would, until every process it started has ended.
run_quietly() {
  local program=${1#\"}
  local arguments=${program#*\" }
  program=${program%%\"*}
  # shellcheck disable=SC2086 # the arguments are plain words
  wine "$program" $arguments
  wineserver -w
}

margin='rgb(240,230,240)'
shot=$work/shot.png

# open_through TITLE SHELL_OPEN_ARGUMENTS...: the picture opened by
# shell_open.exe with those arguments; the window of that title shows it.
open_through() {
  local title=$1
  shift
  wine "$shell_open" "$@" "$picture" &
  pid=$!
  window=$(wait_window "$title") || true
  [ -n "$window" ] || fail "no window titled '$title' after opening through $*"
  check_picture "$window" "$work/decoded.png"
  exit_viewer
}

local_appdata=$(win_env LOCALAPPDATA)
user_start_menu="$(win_env APPDATA)\\Microsoft\\Windows\\Start Menu\\Programs"
common_start_menu="$(win_env ProgramData)\\Microsoft\\Windows\\Start Menu\\Programs"
user_folder="$local_appdata\\Programs\\Glimmerbox"

# The picture, in a folder whose name has a space and an "é".
pictures="$WINEPREFIX/drive_c/users/Public/Mes images é"
mkdir -p "$pictures"
cp "$png_source" "$pictures/photo é 1.png"
picture=$(win_path "$pictures/photo é 1.png")
read -r image_w image_h < <(identify -format '%w %h\n' "$png_source")

# Another viewer holds .png as the user's choice.
wine reg add "HKCU\\$classes\\.png" /ve /d OtherViewer.png /f >/dev/null
wine reg add "HKCU\\$classes\\.png\\OpenWithProgids" /v OtherViewer.png /d '' /f >/dev/null
snapshot "$work/before"

step "the older version for the current user, then this one over it"
wine "$older_setup" /S
wineserver -w
[ "$(reg_get "HKCU\\$uninstall_key" DisplayVersion)" = "REG_SZ $older_version" ] || fail "the older version is not installed"
# The settings of the viewer, which every step but the last keeps.
wine reg add "$settings_key" /v slideshow_interval /t REG_DWORD /d 7 /f >/dev/null
wine "$setup" /S
wineserver -w
check_installed HKCU "$user_folder" "$version" "$user_start_menu" ""
! key_exists "HKLM\\$uninstall_key" || fail "an uninstall entry for all users appeared"
[ "$(reg_get "$settings_key" slideshow_interval)" = "REG_DWORD 0x7" ] || fail "the upgrade lost the settings"
wine "$user_folder\\tavlin.exe" decode "$picture" "$(win_path "$work/decoded.bmp")" --gamma >/dev/null
convert "$work/decoded.bmp" "$work/decoded.png"

step "this version again over a damaged installation repairs it"
rm "$(unix_path "$user_folder")/tavlin.exe" "$(unix_path "$user_start_menu")/Glimmerbox.lnk"
wine reg delete "HKCU\\$classes\\Glimmerbox.Image" /f >/dev/null
wine "$setup" /S
wineserver -w
check_installed HKCU "$user_folder" "$version" "$user_start_menu" ""

step "the Start-menu shortcut starts the viewer: the empty window"
wine start /wait "$user_start_menu\\Glimmerbox.lnk" &
pid=$!
window=$(wait_window Glimmerbox) || true
[ -n "$window" ] || fail "the shortcut opened no window titled Glimmerbox"
for tries in $(seq 50); do
  import -window "$window" "$shot"
  read -r client_w client_h client_x client_y < <(box_of "$margin")
  convert "$shot" -crop "${client_w}x${client_h}+$client_x+$client_y" +repage "$work/drawn.png"
  convert -size "${client_w}x${client_h}" "xc:$margin" "$work/background.png"
  [ "$client_w" -gt 100 ] && [ "$client_h" -gt 100 ] &&
    [ "$(compare -metric AE "$work/drawn.png" "$work/background.png" null: 2>&1)" = 0 ] && break
  [ "$tries" -lt 50 ] || fail "the empty window is not all background (${client_w}x${client_h})"
  sleep 0.2
done
exit_viewer

step "a PNG named with a space and an é opens with the ProgID's registered command"
open_through 'photo é 1\.png - Glimmerbox' --command \
  "$(reg_get "HKCU\\$classes\\Glimmerbox.Image\\shell\\open\\command" '' | sed 's/^REG_SZ //')"

step "removed with QuietUninstallString: nothing left but the settings"
run_quietly "$(reg_get "HKCU\\$uninstall_key" QuietUninstallString | sed 's/^REG_SZ //')"
snapshot "$work/removed"
left_over "$work/before" "$work/removed" $'^> user\t\\[Software\\\\\\\\Generic(\\\\\\\\Glimmerbox)?\\]'
[ "$(reg_get "$settings_key" slideshow_interval)" = "REG_DWORD 0x7" ] || fail "removing lost the settings"

step "for all users, into a folder with an é; opened through Applications\\glimmerbox.exe"
all_folder="$(win_env ProgramFiles)\\Glimmerbox é"
# /D= takes the rest of the line, spaces and all, unquoted.
wine "$launch_detached" "$(win_path "$setup")" "/S /AllUsers /D=$all_folder"
wineserver -w
check_installed HKLM "$all_folder" "$version" "$common_start_menu" " /AllUsers"
! key_exists "HKCU\\$uninstall_key" || fail "an uninstall entry for the current user appeared"
open_through 'photo é 1\.png - Glimmerbox' 'Applications\glimmerbox.exe'

step "removed with /RemoveSettings: nothing left at all"
run_quietly "$(reg_get "HKLM\\$uninstall_key" QuietUninstallString | sed 's/^REG_SZ //') /RemoveSettings"
snapshot "$work/removed-all"
left_over "$work/before" "$work/removed-all" '^$'

echo "the setup program passed under Wine"
