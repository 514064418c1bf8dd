#!/usr/bin/env bash
# Times `vlm-launcher --build` of the sample source tree against the same work
# done by hand: the disc's digest, its extraction and the digests of the copies
# (sha256sum, bsdtar), then the cmake, ninja and python3 command lines that the
# launcher logged in launcher.log, replayed on a fresh work folder of their own.
# Every round builds both sides from scratch, one after the other, in alternating
# order; the medians of the times and of the rounds' ratios are printed.
#
#   bench/sample_build_bench.sh [LAUNCHER [JOBS [ROUNDS]]]
#
# LAUNCHER defaults to build/release/src/launcher/vlm-launcher, JOBS to the
# processor count, ROUNDS to 3. The temporary folder (TMPDIR) must have no
# spaces in its path, since the logged command lines are not quoted.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
launcher=$(realpath "${1:-$root/build/release/src/launcher/vlm-launcher}")
jobs=${2:-$(nproc)}
rounds=${3:-3}

cd "$root"
. scripts/deps-env.sh >/dev/null
# A compiler cache would make whichever side runs later look faster.
export CCACHE_DISABLE=1

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
case $scratch in *[[:space:]]*)
    echo "sample_build_bench.sh: $scratch has a space in its path" >&2
    exit 2
    ;;
esac

now() { echo "$EPOCHREALTIME"; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }

prepare() {
    sh sample/prepare.sh "$1" >/dev/null
}

# vlm-launcher --build into WORK; prints the seconds it took.
launcher_build() {
    local work=$1 start
    start=$(now)
    if ! "$launcher" --build --repo "$work/source" --disc "$work/disc.iso" --workspace "$work" \
        --jobs "$jobs" >"$work/launcher.out" 2>&1; then
        echo "sample_build_bench.sh: the launcher's build failed:" >&2
        tail -n 45 "$work/launcher.out" >&2
        exit 1
    fi
    elapsed "$start" "$(now)"
}

# The launcher's work without the launcher, into WORK; prints the seconds it took.
direct_build() {
    local work=$1 start line
    local -a argv
    sed "s|$commands_from|$work|g" "$scratch/commands" >"$work/commands"
    start=$(now)
    sha256sum "$work/disc.iso" >/dev/null
    mkdir -p "$work/Extracted_Usa"
    bsdtar -xf "$work/disc.iso" -C "$work/Extracted_Usa"
    # The launcher verifies every copy of at most 64,000,000 bytes by its digest.
    find "$work/Extracted_Usa" -type f -size -64000001c -exec sha256sum {} + >/dev/null
    while IFS= read -r line; do
        read -r -a argv <<<"${line#\$ }"
        if ! NINJA_STATUS='[%f/%t] ' PYTHONUTF8=1 "${argv[@]}" </dev/null >>"$work/direct.log" 2>&1; then
            echo "sample_build_bench.sh: failed: $line" >&2
            tail -n 40 "$work/direct.log" >&2
            exit 1
        fi
    done <"$work/commands"
    elapsed "$start" "$(now)"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

launcher_times=()
direct_times=()
ratios=()
for ((round = 1; round <= rounds; round++)); do
    a="$scratch/launcher-$round"
    b="$scratch/direct-$round"
    prepare "$a"
    prepare "$b"
    if ((round % 2 == 1)); then
        t_launcher=$(launcher_build "$a")
        if [ ! -f "$scratch/commands" ]; then
            grep '^\$ ' "$a/launcher.log" >"$scratch/commands"
            commands_from=$a
        fi
        t_direct=$(direct_build "$b")
    else
        t_direct=$(direct_build "$b")
        t_launcher=$(launcher_build "$a")
    fi
    launcher_times+=("$t_launcher")
    direct_times+=("$t_direct")
    ratios+=("$(awk -v l="$t_launcher" -v d="$t_direct" 'BEGIN { printf "%.4f", l / d }')")
    printf 'round %d: vlm-launcher --build %s s, the same tools %s s\n' "$round" "$t_launcher" "$t_direct"
    rm -rf "$a" "$b"
done

m_launcher=$(printf '%s\n' "${launcher_times[@]}" | median)
m_direct=$(printf '%s\n' "${direct_times[@]}" | median)
m_ratio=$(printf '%s\n' "${ratios[@]}" | median)
printf 'sample build, %s jobs, median of %d rounds:\n' "$jobs" "$rounds"
printf '  vlm-launcher --build  %.3f s\n' "$m_launcher"
printf '  the same tools        %.3f s\n' "$m_direct"
awk -v r="$m_ratio" \
    'BEGIN { printf "  ratio                 %.3f (target: at most 1.03%s)\n", r, r <= 1.03 ? "" : ", missed" }'
