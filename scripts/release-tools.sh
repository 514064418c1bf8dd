# Sourced by scripts/release: gathering programs with the libraries they need,
# and writing the payload's manifest.

# Libraries every Linux system has: the C library's own and the compiler's
# runtime, which the C++ compiler the build needs brings anyway.
base_library='^(linux-vdso|ld-linux-x86-64|libc|libm|libdl|libpthread|librt|libresolv|libutil|libgcc_s|libstdc\+\+)\.so'

# bring_libraries FILE DIR RUNPATH: copies every shared library FILE needs
# (ldd walks them all) that a base system lacks into DIR, each finding its own
# beside itself, and gives FILE the run path RUNPATH. $LIBRARY_PATH helps ldd
# find libraries that lie outside the system's folders.
bring_libraries() {
    local file=$1 dir=$2 runpath=$3 listing
    listing=$(LD_LIBRARY_PATH=${LIBRARY_PATH:-} ldd "$file") || { log "ldd cannot read $file"; exit 1; }
    if grep -q 'not found' <<<"$listing"; then
        log "$file needs libraries that are not here:"
        grep 'not found' <<<"$listing" >&2
        exit 1
    fi
    mkdir -p "$dir"
    local soname path
    while read -r soname path; do
        [[ $soname =~ $base_library ]] && continue
        [ -e "$dir/$soname" ] && continue
        cp -L "$path" "$dir/$soname"
        chmod u+w "$dir/$soname"
        patchelf --set-rpath '$ORIGIN' "$dir/$soname"
    done < <(awk '$2 == "=>" && $3 ~ /^\// { print $1, $3 }' <<<"$listing")
    patchelf --set-rpath "$runpath" "$file"
}

# The first line of `PROGRAM --version`'s answer, down to its version number.
version_of() {
    "$@" --version 2>&1 | head -n 1 | grep -oE '[0-9]+(\.[0-9]+)+' | head -n 1
}

# bring_linux_tools PAYLOAD: CMake with its modules, Ninja, pkgconf and a
# Python with its standard library, copied from Debian's packages into PAYLOAD so
# that each runs from where it lies. Writes PAYLOAD/payload.json.
bring_linux_tools() {
    local payload=$1 cmake ninja pkgconf python
    # Debian's own builds (scripts/setup.sh installs them), whatever else PATH holds.
    cmake=$(readlink -f /usr/bin/cmake)
    ninja=$(readlink -f /usr/bin/ninja)
    pkgconf=$(readlink -f /usr/bin/pkgconf)
    python=$(readlink -f /usr/bin/python3)

    # CMake finds its modules in ../share/cmake-X.Y beside its executable.
    local cmake_version share
    cmake_version=$(version_of "$cmake")
    share=$(dirname "$(dirname "$cmake")")/share/cmake-${cmake_version%.*}
    mkdir -p "$payload/cmake/bin" "$payload/cmake/share"
    cp "$cmake" "$payload/cmake/bin/cmake"
    cp -R "$share" "$payload/cmake/share/"
    rm -rf "$payload/cmake/share/$(basename "$share")/Help"
    bring_libraries "$payload/cmake/bin/cmake" "$payload/cmake/lib" '$ORIGIN/../lib'

    mkdir -p "$payload/ninja"
    cp "$ninja" "$payload/ninja/ninja"
    bring_libraries "$payload/ninja/ninja" "$payload/ninja/lib" '$ORIGIN/lib'
    rmdir "$payload/ninja/lib" 2>/dev/null || true

    mkdir -p "$payload/pkgconf/bin"
    cp "$pkgconf" "$payload/pkgconf/bin/pkgconf"
    ln -s pkgconf "$payload/pkgconf/bin/pkg-config"
    bring_libraries "$payload/pkgconf/bin/pkgconf" "$payload/pkgconf/lib" '$ORIGIN/../lib'

    # Python finds its library in ../lib/pythonX.Y beside its executable; the
    # parts no build uses stay behind, and so does Debian's sitecustomize.py, a
    # link to the system's own hook in /etc.
    local minor stdlib module
    minor=$("$python" -c 'import sys; print("%d.%d" % sys.version_info[:2])')
    stdlib=$("$python" -c 'import sysconfig; print(sysconfig.get_path("stdlib"))')
    mkdir -p "$payload/python/bin" "$payload/python/lib"
    cp "$python" "$payload/python/bin/python3"
    tar -C "$(dirname "$stdlib")" --exclude=test --exclude=idlelib --exclude=tkinter --exclude=turtledemo \
        --exclude=ensurepip --exclude=lib2to3 --exclude='config-*' --exclude=dist-packages --exclude=site-packages \
        --exclude=sitecustomize.py -cf - "python$minor" | tar -C "$payload/python/lib" -xf -
    bring_libraries "$payload/python/bin/python3" "$payload/python/lib" '$ORIGIN/../lib'
    for module in "$payload/python/lib/python$minor/lib-dynload/"*.so; do
        bring_libraries "$module" "$payload/python/lib" '$ORIGIN/../..'
    done

    # Each tool answers from the payload, and says its version there.
    local prefix
    prefix=$("$payload/python/bin/python3" -I -c 'import sys; print(sys.prefix)')
    [ "$prefix" = "$payload/python" ] || { log "the payload's Python takes $prefix as its home"; exit 1; }
    write_manifest "$payload" \
        Python "$(version_of "$payload/python/bin/python3")" \
        CMake "$(version_of "$payload/cmake/bin/cmake")" \
        Ninja "$(version_of "$payload/ninja/ninja")" \
        pkgconf "$(version_of "$payload/pkgconf/bin/pkgconf")" \
        SDL3 "$(sdl3_version "$payload/deps")"
}

# relocate_pc_files DEPS: every .pc file under DEPS names its prefix relative to
# itself, so pkg-config answers with the folders where the player unpacked it.
relocate_pc_files() {
    local pc
    while IFS= read -r -d '' pc; do
        sed -i 's|^prefix=.*|prefix=${pcfiledir}/../..|' "$pc"
    done < <(find "$1" -name '*.pc' -print0)
}

# check_links DIR: fails, naming them, when links in DIR lead outside it; on the
# player's machine they would dangle or reach into that system.
check_links() {
    local dir link leaving=()
    dir=$(realpath "$1")
    while IFS= read -r -d '' link; do
        case $(realpath -m "$link") in
            "$dir"/*) ;;
            *) leaving+=("$link -> $(readlink "$link")") ;;
        esac
    done < <(find "$dir" -type l -print0)
    [ ${#leaving[@]} -eq 0 ] && return 0
    log "links that lead out of $dir:"
    printf '  %s\n' "${leaving[@]}" >&2
    exit 1
}

sdl3_version() {
    sed -n 's/^Version: *//p' "$1/lib/pkgconfig/sdl3.pc"
}

# bring_dlls EXE DIR FOLDER...: copies every DLL that EXE needs and one of the
# FOLDERs holds (the others are Windows' own) into DIR, and theirs in turn.
bring_dlls() {
    local exe=$1 dir=$2
    shift 2
    local dll folder
    while read -r dll; do
        [ -e "$dir/$dll" ] && continue
        for folder in "$@"; do
            if [ -f "$folder/$dll" ]; then
                cp "$folder/$dll" "$dir/$dll"
                x86_64-w64-mingw32-strip --strip-unneeded "$dir/$dll"
                bring_dlls "$dir/$dll" "$dir" "$@"
                break
            fi
        done
    done < <(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
}

# windows_manifest PAYLOAD: the Windows builds of CMake, Ninja, Python and
# pkg-config are not made here, so the manifest names them as the player's to
# install.
windows_manifest() {
    local payload=$1
    SYSTEM_TOOLS="Python CMake Ninja pkgconf" write_manifest "$payload" SDL3 "$(sdl3_version "$payload/deps")"
}

# write_manifest PAYLOAD [NAME VERSION]...: payload.json for the layout above,
# with $version, $platform and the tools' versions; $SYSTEM_TOOLS names the
# tools the release leaves to the player's system.
write_manifest() {
    local payload=$1
    shift
    python3 - "$payload/payload.json" "$version" "$platform" "${SYSTEM_TOOLS:-}" "$@" <<'EOF'
import json, sys
out, version, platform, system, *pairs = sys.argv[1:]
paths = {"source": "source", "fetch": "fetch", "deps": "deps"}
if not system:
    paths.update(python="python/bin/python3", cmake="cmake/bin", ninja="ninja", pkgconf="pkgconf/bin/pkgconf")
manifest = {
    "version": version,
    "platform": platform,
    "paths": paths,
    "versions": dict(zip(pairs[0::2], pairs[1::2])),
    "fetched": [],
}
if system:
    manifest["system"] = system.split()
with open(out, "w") as f:
    json.dump(manifest, f, indent=2)
    f.write("\n")
EOF
}
