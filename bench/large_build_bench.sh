#!/usr/bin/env bash
# The launcher's whole build of the large sample and three rebuilds, each run
# by compile_estimate_bench (the time left it showed every 5 % of the compile,
# and the launcher's own processor time and memory):
#   1. the first build, from a fresh workspace and build folder;
#   2. again with nothing changed (Ninja finds no work);
#   3. one function renamed in the game's configuration, as a fix would;
#   4. a "new release" whose configuration renames 5 % of the translated files.
# Renamed functions change only the text of their own files (and of the table
# that lists them), so the rebuilds show what the launcher reuses.
#
#   bench/large_build_bench.sh [BENCH [JOBS [WORK [SIZE]]]]
#
# BENCH defaults to build/release/bench/compile_estimate_bench, JOBS to the
# processor count, WORK to build/sample-SIZE, SIZE to large (see
# sample/prepare.sh). WORK is made when it has no disc yet and kept afterwards:
# remove it when done, it holds about 7 GB for the large size.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
bench=$(realpath "${1:-$root/build/release/bench/compile_estimate_bench}")
jobs=${2:-$(nproc)}
size=${4:-large}
work=$(realpath -m "${3:-$root/build/sample-$size}")

cd "$root"
. scripts/deps-env.sh >/dev/null
# Without a cache unless asked for: the figures are the launcher's and Ninja's.
if [ -z "${VLM_BENCH_CCACHE:-}" ]; then
    export CCACHE_DISABLE=1
fi

now() { echo "$EPOCHREALTIME"; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", b - a }'; }

if [ ! -f "$work/disc.iso" ]; then
    start=$(now)
    sh sample/prepare.sh --size "$size" "$work" >/dev/null
    echo "prepare.sh --size $size: $(elapsed "$start" "$(now)") s"
fi
rm -rf "$work/work" "$work/source/build"
generated=$work/source/build/generated/SLUS_990.17
config=$work/source/config/SLUS_990.17/game.ini
cp "$config" "$work/game.ini.first"

declare -a names times
build() {
    local name=$1 start log
    log="$work/bench-$(echo "$name" | tr ' ,' '--').txt"
    echo "== $name"
    start=$(now)
    "$bench" "$work/source" "$work/disc.iso" "$work/work" "$jobs" | tee "$log"
    names+=("$name")
    times+=("$(elapsed "$start" "$(now)")")
}

# Names COUNT translated functions, spread over all of them, in the configuration.
rename_functions() {
    local count=$1
    cp "$work/game.ini.first" "$config"
    ls "$generated" | sed -n 's/^FUN_\([0-9a-f]*\)\.cpp$/\1/p' | sort |
        awk -v n="$count" '{ a[NR] = $1 } END { for (i = 1; i <= n; i++) printf "0x%s = renamed_%d\n", a[int((i - 0.5) * NR / n) + 1], i }' \
            >>"$config"
}

build "first build"
build "nothing changed"
rename_functions 1
build "one function changed"
files=$(ls "$generated" | grep -c '\.cpp$')
rename_functions $((files * 5 / 100))
build "new release, 5 % of $files files changed"
cp "$work/game.ini.first" "$config"

echo "== whole runs (the first build's share)"
for i in "${!names[@]}"; do
    awk -v n="${names[$i]}" -v t="${times[$i]}" -v f="${times[0]}" 'BEGIN { printf "  %-44s %7.1f s  %5.1f %%\n", n, t, t / f * 100 }'
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) processors"
