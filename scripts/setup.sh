#!/usr/bin/env bash
# Prepares a machine to build vlm-launcher: Debian packages, SDL3 and Dear ImGui.
# Idempotent: a second run finds everything in place and returns in a second.
#
# SDL3 and Dear ImGui come from newer Debian suites as source packages, fetched
# through a private apt configuration (the system's sources stay untouched).
# SDL3 is built once into a cache outside the clone, keyed by version and options.
# Prints the deps folder on its last line of output, for the build scripts.
#
# --windows (or VLM_WINDOWS=1) also prepares the Windows cross build: mingw-w64,
# Wine, and SDL3 and GoogleTest cross-compiled into the same cache.
set -euo pipefail

windows=${VLM_WINDOWS:-0}
for arg in "$@"; do
  case $arg in
    --windows) windows=1 ;;
    *) printf '[setup] unknown option %s\n' "$arg" >&2; exit 2 ;;
  esac
done

deps_dir=${VLM_DEPS_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/vlm-launcher-deps}
sdl_options="-DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF -DSDL_TEST_LIBRARY=OFF \
-DSDL_INSTALL_DOCS=OFF -DSDL_X11=ON -DSDL_WAYLAND=ON -DSDL_VULKAN=ON -DSDL_GPU=ON"
sdl_min=3.2
imgui_min=1.92

log() { printf '[setup] %s\n' "$*" >&2; }

packages=(
  # build
  cmake ninja-build pkgconf g++ clang libclang-rt-14-dev clang-format clang-tidy libgtest-dev libbenchmark-dev libpng-dev
  patch xz-utils dpkg-dev ca-certificates
  # SDL3's build dependencies
  libx11-dev libxext-dev libxcursor-dev libxi-dev libxfixes-dev libxrandr-dev libxss-dev libxkbcommon-dev
  libxinerama-dev libxrender-dev x11proto-dev
  libwayland-dev wayland-protocols libdecor-0-dev libegl-dev libgl-dev libgles-dev libdrm-dev libgbm-dev
  libasound2-dev libpulse-dev libpipewire-0.3-dev libdbus-1-dev libudev-dev libibus-1.0-dev
  # tests, the sample build and the headless renders (xauth: xvfb-run in the benchmarks)
  python3 xorriso genisoimage libarchive-tools openssl procps xvfb xauth mesa-vulkan-drivers fonts-roboto-unhinted
  # driving the real window in tests: input, screenshots, a window manager's close request
  xdotool imagemagick python3-xlib
  # the release archives (scripts/release): run paths of the tools they bring, the Windows zip
  patchelf zip unzip
)
windows_packages=(g++-mingw-w64-x86-64-posix wine64 wine)
[ "$windows" = 1 ] && packages+=("${windows_packages[@]}")

install_packages() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local cmd="apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    log "missing Debian packages; run as root:"
    printf '%s\n' "$cmd" >&2
    exit 1
  fi
  log "installing ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# A private apt configuration for trixie and sid source packages.
apt_dir="$deps_dir/apt"
private_apt() {
  local tool=$1
  shift
  "$tool" -q -o APT::Sandbox::User="$(id -un)" -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt_dir/sources" \
    -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" "$@"
}
prepare_private_apt() {
  [ -f "$apt_dir/.updated" ] && return 0
  mkdir -p "$apt_dir/sources" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  local uri
  uri=$(sed -n 's/^URIs:[[:space:]]*//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n 1)
  cat >"$apt_dir/sources/newer.sources" <<EOF
Types: deb deb-src
URIs: ${uri:-http://deb.debian.org/debian}
Suites: trixie sid
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  log "reading the trixie and sid package lists"
  private_apt apt-get update >/dev/null
  touch "$apt_dir/.updated"
}

# Downloads and unpacks the newest source version of $1 that downloads and is at least $2.
# Prints the unpacked folder.
fetch_source() {
  local name=$1 min=$2 work="$deps_dir/src/$1"
  if [ -f "$work/.unpacked" ]; then cat "$work/.unpacked"; return 0; fi
  prepare_private_apt
  mkdir -p "$work"
  local versions
  versions=$(private_apt apt-cache showsrc "$name" 2>/dev/null | sed -n 's/^Version: //p' | sort -u | sort -rV)
  for v in $versions; do
    local upstream=${v%%+*}; upstream=${upstream%%-*}
    dpkg --compare-versions "$upstream" ge "$min" || continue
    log "downloading $name $v"
    if (cd "$work" && private_apt apt-get source --download-only "$name=$v" >/dev/null 2>&1); then
      local dsc
      dsc=$(ls "$work"/*.dsc | head -n 1)
      (cd "$work" && dpkg-source --no-check -x "$dsc" "unpacked-$v" >/dev/null)
      echo "$work/unpacked-$v" >"$work/.unpacked"
      echo "$work/unpacked-$v"
      return 0
    fi
    rm -f "$work"/*.dsc "$work"/*.tar.*
  done
  log "no source of $name $min or newer could be downloaded"
  exit 1
}

# One that this script built and a caller put on PKG_CONFIG_PATH is not the system's.
system_sdl3() {
  pkg-config --atleast-version="$sdl_min" sdl3 2>/dev/null &&
    [[ $(pkg-config --variable=prefix sdl3) != "$deps_dir"/* ]]
}

# Builds CMake project $2 once into a prefix under $deps_dir/$1 keyed by $3 and the
# options that follow; prints the prefix. $keyless_options are passed too but
# left out of the key (a path that differs between clones).
keyless_options=()
build_cached() {
  local kind=$1 src=$2 name=$3
  shift 3
  local key prefix
  key=$name-$(printf '%s' "$*" | sha256sum | cut -c1-12)
  prefix="$deps_dir/$kind/$key"
  if [ ! -f "$prefix/.built" ]; then
    log "building $kind from $name into $prefix"
    local build="$deps_dir/$kind/build-$key"
    rm -rf "$build"
    cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
      ${keyless_options[@]+"${keyless_options[@]}"} "$@" >/dev/null
    cmake --build "$build" >/dev/null
    cmake --install "$build" >/dev/null
    rm -rf "$build"
    touch "$prefix/.built"
  fi
  echo "$prefix"
}

build_sdl3() {
  local src prefix
  src=$(fetch_source libsdl3 "$sdl_min")
  # shellcheck disable=SC2086
  prefix=$(build_cached sdl3 "$src" "$(basename "$src")" $sdl_options)
  ln -sfn "$prefix" "$deps_dir/sdl3-prefix"
}

# Debian's repacked SDL source lacks the prebuilt D3D shaders; the GPU API keeps Vulkan.
windows_sdl_options="-DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF -DSDL_TEST_LIBRARY=OFF \
-DSDL_INSTALL_DOCS=OFF -DSDL_VULKAN=ON -DSDL_GPU=ON \
-DSDL_RENDER_D3D=OFF -DSDL_RENDER_D3D11=OFF -DSDL_RENDER_D3D12=OFF -DSDL_RENDER_GPU=OFF"
windows_toolchain="$(cd "$(dirname "$0")/.." && pwd)/cmake/mingw-w64-x86_64.cmake"

# SDL3 and GoogleTest for x86_64-w64-mingw32, into $deps_dir/windows-prefix.
build_windows_deps() {
  local src sdl gtest
  src=$(fetch_source libsdl3 "$sdl_min")
  # The toolchain file's contents are part of the key, its clone's path is not.
  keyless_options=("-DCMAKE_TOOLCHAIN_FILE=$windows_toolchain")
  local toolchain_key
  toolchain_key=$(sha256sum <"$windows_toolchain" | cut -c1-8)
  # shellcheck disable=SC2086
  sdl=$(build_cached windows-sdl3 "$src" "$(basename "$src")-$toolchain_key" $windows_sdl_options)
  local gtest_version
  gtest_version=$(dpkg-query -W -f='${Version}' googletest)
  gtest=$(build_cached windows-gtest /usr/src/googletest "googletest-$gtest_version-$toolchain_key" \
    -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=OFF -DBUILD_SHARED_LIBS=OFF)
  keyless_options=()
  ln -sfn "$sdl" "$deps_dir/windows-sdl3-prefix"
  ln -sfn "$gtest" "$deps_dir/windows-gtest-prefix"
}

install_packages
mkdir -p "$deps_dir"
if system_sdl3; then
  log "using the system's SDL3 $(pkg-config --modversion sdl3)"
  rm -f "$deps_dir/sdl3-prefix"
else
  build_sdl3
fi
imgui=$(fetch_source imgui "$imgui_min")
ln -sfn "$imgui" "$deps_dir/imgui"
[ "$windows" = 1 ] && build_windows_deps
echo "$deps_dir"
