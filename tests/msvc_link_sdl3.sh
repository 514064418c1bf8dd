#!/bin/sh
# msvc_link_sdl3.sh SDL3_CMAKE_DIR SDL3_VERSION EMULATOR...: a program compiled
# for the MSVC ABI (clang-cl) and linked by an MSVC-compatible linker (lld-link)
# against the import library that the mingw-w64 SDL3's CMake package names, run
# under Wine by EMULATOR: what a game configured with Visual Studio does with a
# Windows release's payload. 77 (skipped) without clang-cl
# or lld-link. Microsoft's own link.exe is not run here.
set -eu
package=$1
version=$2
shift 2
clang_cl=$(command -v clang-cl || ls /usr/lib/llvm-*/bin/clang-cl 2>/dev/null | tail -n 1 || true)
lld_link=$(command -v lld-link || true)
if [ -z "$clang_cl" ] || [ -z "$lld_link" ]; then
    echo "no clang-cl or lld-link here (clang-tools, lld)"
    exit 77
fi
implib=$(sed -n 's|.*IMPORTED_IMPLIB_RELEASE "${_IMPORT_PREFIX}/\(.*\)"|\1|p' "$package/SDL3sharedTargets-release.cmake")
prefix=$(cd "$package/../../.." && pwd)
[ -f "$prefix/$implib" ] || { echo "the CMake package names $implib, which $prefix lacks"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Without the C runtime (none for MSVC here): SDL's own declaration, SDLCALL being __cdecl.
number=$(echo "$version" | awk -F. '{ print $1 * 1000000 + $2 * 1000 + $3 }')
cat >"$work/probe.c" <<SOURCE
__declspec(dllimport) int __cdecl SDL_GetVersion(void);
int probe(void) { return SDL_GetVersion() == $number ? 0 : 3; }
SOURCE
"$clang_cl" --target=x86_64-pc-windows-msvc /nologo /c /O2 /GS- "/Fo$work/probe.obj" "$work/probe.c"
"$lld_link" /nologo /entry:probe /subsystem:console /nodefaultlib "/out:$work/probe.exe" "$work/probe.obj" \
    "$prefix/$implib"
cp "$prefix/bin/SDL3.dll" "$work/"
status=0
"$@" "$work/probe.exe" || status=$?
[ "$status" = 0 ] || { echo "the MSVC-linked probe ended with $status"; exit 1; }
echo "an MSVC-ABI program links against $implib and calls SDL3 $version"
