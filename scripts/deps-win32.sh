#!/usr/bin/env bash
# What the Windows builds need: CMake and make, Debian's MinGW-w64 cross
# compilers, MinGW zlib, Wine (64- and 32-bit), libpng and Little CMS built
# from Debian's own source packages as static libraries per architecture,
# g++ with libpng-dev for the icon's generator, which runs on the build
# machine, and NSIS for the setup programs.
#
#   scripts/deps-win32.sh [DEPS_DIR]     (default: build-win32-deps)
#
# DEPS_DIR receives the apt source list and state used to fetch the source
# packages (the machine's apt configuration is left alone), the unpacked
# sources, one prefix per architecture:
# DEPS_DIR/x86_64-w64-mingw32/{include,lib} and DEPS_DIR/i686-w64-mingw32/...,
# and the libraries' licences in DEPS_DIR/licences.
# A second run finds everything in place and does nothing.
#
# The 32-bit Wine needs the i386 architecture. When that step fails, the
# script says so, carries on for x86_64 and exits with status 3 at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deps=$(mkdir -p "${1:-$root/build-win32-deps}" && cd "${1:-$root/build-win32-deps}" && pwd)
arches=(x86_64-w64-mingw32 i686-w64-mingw32)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

# install PACKAGE...: installs those that are missing; gives 1 if apt fails.
apt_updated=0
install() {
  local missing=() p
  for p in "$@"; do installed "$p" || missing+=("$p"); done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}" >&2
  if [ "$apt_updated" -eq 0 ]; then
    "${sudo_cmd[@]}" apt-get update -qq || return 1
    apt_updated=1
  fi
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null || return 1
}

install cmake make g++ libpng-dev g++-mingw-w64-x86-64 g++-mingw-w64-i686 libz-mingw-w64-dev \
  googletest wine wine64 dpkg-dev patchutils xvfb xauth xdotool x11-utils imagemagick nsis
i386_status=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  if "${sudo_cmd[@]}" dpkg --add-architecture i386; then apt_updated=0; else i386_status=1; fi
fi
if [ "$i386_status" -eq 0 ] && ! install wine32:i386; then i386_status=1; fi
if [ "$i386_status" -ne 0 ]; then
  echo "deps-win32: the 32-bit Wine (wine32:i386) could not be installed; the i686 programs can be built but not run" >&2
fi

# The source packages come through a deb-src list of our own made from the
# machine's deb lines, read once per run.
apt="$deps/apt"
apt_options=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/parts"
             -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o "Debug::NoLocking=1"
             -o "APT::Sandbox::User=$(id -un)")
sources_updated=0
update_source_lists() {
  [ "$sources_updated" -eq 0 ] || return 0
  local f
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/parts" "$deps/src"
  : >"$apt/sources.list"
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >>"$apt/sources.list"
  done
  : >"$apt/parts/debian-src.sources"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && { sed 's/^Types:.*/Types: deb-src/' "$f"; echo; } >>"$apt/parts/debian-src.sources"
  done
  # A source that lists no sources only warns; what matters is the package.
  apt-get "${apt_options[@]}" update -qq || echo "deps-win32: apt-get update of the source lists reported errors" >&2
  sources_updated=1
}

# fetch_version PACKAGE VERSION: downloads that version of the source
# package into DEPS_DIR/src; gives 1 if it can't be fetched.
fetch_version() {
  update_source_lists
  (cd "$deps/src" && apt-get "${apt_options[@]}" source --download-only "$1=$2" >/dev/null)
}

# fetch_source PACKAGE VERSION_FILE: downloads the newest version of the
# source package that can be fetched into DEPS_DIR/src and writes that
# version to VERSION_FILE.
fetch_source() {
  local package=$1 version_file=$2 versions v
  update_source_lists
  versions=$(apt-cache "${apt_options[@]}" showsrc "$package" | sed -n 's/^Version: //p' | sort -u -r -V)
  [ -n "$versions" ] || { echo "deps-win32: no source package $package is listed" >&2; return 1; }
  # The security archive may list a version newer than it serves.
  for v in $versions; do
    if fetch_version "$package" "$v"; then
      echo "$v" >"$version_file"
      return 0
    fi
    echo "deps-win32: $package $v is listed but could not be fetched; trying the next" >&2
  done
  return 1
}

# The library's own sources, with Debian's patches applied in order. The
# package's contrib/ (third-party sample programs) is never unpacked, and
# the parts of the patches that change it are left out.
unpack_libpng() {
  local v upstream orig debian tree
  v=$(cat "$deps/src/version")
  upstream=${v%-*}
  orig=$(ls "$deps/src"/libpng1.6_"$upstream".orig.tar.* | head -n 1)
  debian=$(ls "$deps/src"/libpng1.6_"$v".debian.tar.* | head -n 1)
  tree="$deps/src/libpng"
  rm -rf "$tree" && mkdir -p "$tree"
  tar -xf "$orig" -C "$tree" --strip-components=1 --wildcards --exclude='*/contrib' --exclude='*/contrib/*'
  rm -rf "$tree/contrib"
  tar -xf "$debian" -C "$tree"
  if [ -f "$tree/debian/patches/series" ]; then
    local patch kept
    while read -r patch _; do
      case "$patch" in ''|'#'*) continue ;; esac
      kept=$(filterdiff -p1 -x 'contrib/*' "$tree/debian/patches/$patch")
      # A patch of contrib/ alone leaves nothing to apply.
      grep -q '^+++ ' <<<"$kept" || continue
      patch -d "$tree" -p1 -s -N <<<"$kept"
    done <"$tree/debian/patches/series"
  fi
  rm -rf "$tree/contrib"
  cp "$tree/scripts/pnglibconf.h.prebuilt" "$tree/pnglibconf.h"
}

# build_archive ARCH OBJ ARCHIVE FLAGS... -- SOURCES...: compiles the C
# sources side by side into the fresh folder OBJ and puts them in ARCHIVE.
build_archive() {
  local arch=$1 obj=$2 archive=$3 flags=() s pids=()
  shift 3
  while [ "$1" != -- ]; do flags+=("$1"); shift; done
  shift
  rm -rf "$obj" && mkdir -p "$obj" "$(dirname "$archive")"
  for s in "$@"; do
    "$arch-gcc" -O2 "${flags[@]}" -c "$s" -o "$obj/$(basename "$s" .c).o" &
    pids+=($!)
  done
  for s in "${pids[@]}"; do wait "$s"; done
  rm -f "$archive"
  "$arch-ar" rcs "$archive" "$obj"/*.o
}

# have LIBRARY HEADER: both in place for every architecture.
have() {
  local arch
  for arch in "${arches[@]}"; do
    [ -f "$deps/$arch/lib/$1" ] && [ -f "$deps/$arch/include/$2" ] || return 1
  done
}

build_libpng() {
  local arch=$1 tree="$deps/src/libpng" out="$deps/$arch" s sources=()
  for s in png pngerror pngget pngmem pngpread pngread pngrio pngrtran pngrutil pngset \
           pngtrans pngwio pngwrite pngwtran pngwutil; do
    sources+=("$tree/$s.c")
  done
  build_archive "$arch" "$deps/obj-$arch" "$out/lib/libpng16.a" \
    -DPNG_ARM_NEON_OPT=0 -DPNG_INTEL_SSE_OPT=0 -I"$tree" -- "${sources[@]}"
  ln -sf libpng16.a "$out/lib/libpng.a"
  mkdir -p "$out/include"
  cp "$tree/png.h" "$tree/pngconf.h" "$tree/pnglibconf.h" "$out/include/"
}

if ! have libpng16.a png.h; then
  [ -f "$deps/src/version" ] || fetch_source libpng1.6 "$deps/src/version"
  unpack_libpng
  for arch in "${arches[@]}"; do build_libpng "$arch"; done
  echo "deps-win32: libpng $(cat "$deps/src/version") built for ${arches[*]} in $deps" >&2
fi

# Little CMS: the library's sources (src/) with Debian's patches applied in
# order; its test bed and utilities are not built.
unpack_lcms2() {
  local v upstream orig debian tree patch
  v=$(cat "$deps/src/lcms2-version")
  upstream=${v%-*}
  orig=$(ls "$deps/src"/lcms2_"$upstream".orig.tar.* | head -n 1)
  debian=$(ls "$deps/src"/lcms2_"$v".debian.tar.* | head -n 1)
  tree="$deps/src/lcms2"
  rm -rf "$tree" && mkdir -p "$tree"
  tar -xf "$orig" -C "$tree" --strip-components=1
  tar -xf "$debian" -C "$tree"
  if [ -f "$tree/debian/patches/series" ]; then
    while read -r patch _; do
      case "$patch" in ''|'#'*) continue ;; esac
      patch -d "$tree" -p1 -s -N <"$tree/debian/patches/$patch"
    done <"$tree/debian/patches/series"
  fi
}

build_lcms2() {
  local arch=$1 tree="$deps/src/lcms2" out="$deps/$arch"
  build_archive "$arch" "$deps/obj-lcms2-$arch" "$out/lib/liblcms2.a" \
    -I"$tree/include" -I"$tree/src" -- "$tree"/src/*.c
  mkdir -p "$out/include"
  cp "$tree/include/lcms2.h" "$tree/include/lcms2_plugin.h" "$out/include/"
}

if ! have liblcms2.a lcms2.h; then
  [ -f "$deps/src/lcms2-version" ] || fetch_source lcms2 "$deps/src/lcms2-version"
  unpack_lcms2
  for arch in "${arches[@]}"; do build_lcms2 "$arch"; done
  echo "deps-win32: Little CMS $(cat "$deps/src/lcms2-version") built for ${arches[*]} in $deps" >&2
fi
# The licences of the libraries built into the programs, which the Windows
# packages carry beside them: DEPS_DIR/licences/NAME.txt, each the one
# licence file at the top of its Debian source package's upstream tarball
# (nothing else of the tarball is unpacked). zlib comes from the MinGW
# package libz-mingw-w64-dev, so its licence is that of the source package
# of the version installed.
# licence NAME PACKAGE VERSION FILE
licence() {
  local name=$1 package=$2 v=$3 file=$4 orig out="$deps/licences/$1.txt"
  [ -s "$out" ] && return 0
  if ! compgen -G "$deps/src/${package}_${v%-*}.orig.tar.*" >/dev/null; then
    fetch_version "$package" "$v" || { echo "deps-win32: $package $v could not be fetched for its licence" >&2; return 1; }
  fi
  orig=$(compgen -G "$deps/src/${package}_${v%-*}.orig.tar.*" | head -n 1)
  mkdir -p "$deps/licences"
  tar -xOf "$orig" --wildcards --no-wildcards-match-slash "*/$file" >"$out.part"
  [ -s "$out.part" ] || { echo "deps-win32: no $file at the top of $orig" >&2; rm -f "$out.part"; return 1; }
  mv "$out.part" "$out"
}
zlib_source=$(dpkg-query -W -f='${source:Package} ${source:Version}' libz-mingw-w64-dev)
licence libpng libpng1.6 "$(cat "$deps/src/version")" LICENSE
licence zlib ${zlib_source% *} "${zlib_source#* }" LICENSE
licence lcms2 lcms2 "$(cat "$deps/src/lcms2-version")" COPYING
[ "$i386_status" -eq 0 ] || exit 3
