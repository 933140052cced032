#!/usr/bin/env bash
# Installs the Windows cross toolchain (Debian's mingw-w64, posix threads) and Wine, and builds the libraries
# the Windows build links from Debian's own source packages into a cache folder keyed by their versions, so
# that a second run reuses it. Leaves build/windows-deps pointing at that folder (the `windows` preset's prefix)
# and prints its path.
#   KESTREL_WINDOWS_DEPS  the cache (default ~/.cache/kestrel/windows-deps)
#   KESTREL_JOBS          parallel compile jobs (default 6)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${KESTREL_JOBS:-6}"

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
as_root() { "${sudo_cmd[@]+"${sudo_cmd[@]}"}" "$@"; }

packages=(
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix
  wine64 xvfb
  dpkg-dev make cmake ninja-build pkg-config
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
updated=0
if [ "${#missing[@]}" -gt 0 ]; then
  echo "windows-deps: installing ${missing[*]}" >&2
  as_root apt-get update -qq
  updated=1
  DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

# The source packages come from the same mirrors and suites as the binary ones, through a sources file of ours.
sources=(libsdl2 freetype libsdl2-ttf libsdl2-mixer zlib fmtlib googletest nlohmann-json3 libstb)
if ! apt-cache showsrc libsdl2 >/dev/null 2>&1 || [ -z "$(apt-cache showsrc libsdl2 2>/dev/null)" ]; then
  list=/etc/apt/sources.list.d/kestrel-src.sources
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | as_root tee "$list" >/dev/null
  elif [ -f /etc/apt/sources.list ]; then
    list=/etc/apt/sources.list.d/kestrel-src.list
    sed -n 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list | as_root tee "$list" >/dev/null
  else
    echo "windows-deps: no Debian sources list to copy for deb-src" >&2
    exit 1
  fi
  updated=0
fi
if [ "$updated" -eq 0 ] && [ -z "$(apt-cache showsrc libsdl2 2>/dev/null)" ]; then
  as_root apt-get update -qq
fi

# Each package's versions on offer, newest first: the first that downloads is built.
versions_of() { apt-cache showsrc --only-source "$1" | awk '/^Version:/{print $2}' | sort -Vru; }
key_text="$(sha256sum "${BASH_SOURCE[0]}" | cut -c1-16)"
for p in "${sources[@]}"; do
  v="$(versions_of "$p" | tr '\n' ' ')"
  if [ -z "$v" ]; then
    echo "windows-deps: no source package $p" >&2
    exit 1
  fi
  key_text+=" $p=$v"
done
key="$(printf '%s' "$key_text" | sha256sum | cut -c1-16)"
cache="${KESTREL_WINDOWS_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/kestrel/windows-deps}"
prefix="$cache/$key"
link="$root/build/windows-deps"

if [ ! -f "$prefix/.complete" ]; then
  echo "windows-deps: building the Windows libraries into $prefix" >&2
  rm -rf "$prefix"
  work="$(mktemp -d "${TMPDIR:-/tmp}/kestrel-windows-deps.XXXXXX")"
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$prefix"

  fetch() {
    local p="$1" v dir="$work/source-$1"
    for v in $(versions_of "$p"); do
      rm -rf "$dir"
      mkdir -p "$dir"
      if (cd "$dir" && apt-get source -qq "$p=$v" >/dev/null 2>&1); then
        find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n1
        return 0
      fi
    done
    echo "windows-deps: could not download the source of $p" >&2
    return 1
  }

  toolchain="$root/cmake/windows-x86_64.cmake"
  flags="-O2"
  cmake_build() {
    local src="$1" name="$2"
    shift 2
    cmake -S "$src" -B "$work/build-$name" -G Ninja -Wno-dev --no-warn-unused-cli \
      -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DKESTREL_WINDOWS_PREFIX="$prefix" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="$flags" -DCMAKE_CXX_FLAGS_RELEASE="$flags" \
      -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >/dev/null
  }
  cmake_install() {
    cmake_build "$@"
    cmake --build "$work/build-$2" -j "$jobs" >/dev/null
    cmake --install "$work/build-$2" >/dev/null
  }

  # zlib: the static library alone, under the name FindZLIB and pkg-config look for.
  src="$(fetch zlib)"
  cmake_build "$src" zlib
  cmake --build "$work/build-zlib" -j "$jobs" --target zlibstatic >/dev/null
  mkdir -p "$prefix/lib/pkgconfig" "$prefix/include"
  cp "$work/build-zlib/libzlibstatic.a" "$prefix/lib/libz.a"
  cp "$src/zlib.h" "$work/build-zlib/zconf.h" "$prefix/include/"
  sed -e "s|@prefix@|$prefix|; s|@exec_prefix@|\${prefix}|; s|@libdir@|\${prefix}/lib|" \
      -e "s|@sharedlibdir@|\${prefix}/lib|; s|@includedir@|\${prefix}/include|; s|@VERSION@|$(sed -n 's/^#define ZLIB_VERSION "\(.*\)"/\1/p' "$src/zlib.h")|" \
      "$src/zlib.pc.in" >"$prefix/lib/pkgconfig/zlib.pc"

  # SDL2: video, events, timers, threads and audio; no joystick, haptic, sensor or power support.
  src="$(fetch libsdl2)"
  cmake_install "$src" sdl2 -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_TESTS=OFF -DSDL_CCACHE=OFF \
    -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF -DSDL_POWER=OFF -DSDL_VULKAN=OFF \
    -DSDL_OPENGLES=OFF -DSDL_DISKAUDIO=OFF
  # The game has its own main and is no GUI program for the test programs that link SDL too: the executable
  # says which subsystem it is.
  sed -i 's/ -lmingw32//g; s/ -lSDL2main//g; s/ -mwindows//g' "$prefix/lib/pkgconfig/sdl2.pc"

  # FreeType for SDL_ttf: TrueType outlines, no colour fonts; its gzip reader on our zlib, not on a copy of its own
  # whose symbols would clash with it.
  src="$(fetch freetype)"
  cmake_install "$src" freetype -DFT_DISABLE_ZLIB=OFF -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON

  src="$(fetch libsdl2-ttf)"
  cmake_install "$src" sdl2-ttf -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF

  # SDL_mixer only mixes the chunks and the music stream the game decodes itself: no codecs.
  src="$(fetch libsdl2-mixer)"
  cmake_install "$src" sdl2-mixer -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_DEPS_SHARED=OFF \
    -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_MIDI=OFF \
    -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=OFF
  # Their CMake writes a pkg-config file for shared builds only.
  for lib in SDL2_ttf:freetype2 SDL2_mixer:; do
    cat >"$prefix/lib/pkgconfig/${lib%%:*}.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: ${lib%%:*}
Description: ${lib%%:*} for Simple DirectMedia Layer, static
Version: 2
Requires: sdl2
Requires.private: ${lib#*:}
Libs: -L\${libdir} -l${lib%%:*}
Cflags: -I\${includedir}/SDL2
PC
  done

  src="$(fetch fmtlib)"
  cmake_install "$src" fmt -DFMT_DOC=OFF -DFMT_TEST=OFF -DFMT_INSTALL=ON

  src="$(fetch googletest)"
  cmake_install "$src" googletest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON

  src="$(fetch nlohmann-json3)"
  cmake_install "$src" json -DJSON_BuildTests=OFF -DJSON_Install=ON

  # stb: the image reader and writer the platform links; stb_vorbis's header for the game's own build of it.
  src="$(fetch libstb)"
  make -s -C "$src" CC=x86_64-w64-mingw32-gcc-posix AR=x86_64-w64-mingw32-ar CFLAGS="$flags" \
    OBJS="stb_image.o stb_image_write.o" MULTIARCH=none PREFIX="$prefix" LIBDIR=lib \
    install-static install-header >/dev/null

  touch "$prefix/.complete"
fi

mkdir -p "$root/build"
ln -sfn "$prefix" "$link"
echo "$prefix"
