#!/usr/bin/env bash
# Times the disc check of `vlm-launcher --build` against `openssl dgst -sha256`
# on the same multi-gigabyte image, read from the page cache. The source tree's
# hash file gives the image's true size but a wrong digest, so each run hashes
# the whole image and ends right after the check. The two commands take turns,
# ROUNDS times each; the medians and the median of the rounds' ratios are printed.
#
#   bench/disc_check_bench.sh [LAUNCHER [IMAGE [ROUNDS]]]
#
# LAUNCHER defaults to build/release/src/launcher/vlm-launcher; without IMAGE a
# 3 GiB one is made (xorriso, then random bytes appended). ROUNDS defaults to 5.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
launcher=$(realpath "${1:-$root/build/release/src/launcher/vlm-launcher}")
rounds=${3:-5}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

image=${2:-}
if [ -z "$image" ]; then
    image=$scratch/disc.iso
    mkdir -p "$scratch/files"
    printf 'BOOT2 = cdrom0:\\SLUS_990.17;1\r\n' >"$scratch/files/SYSTEM.CNF"
    xorriso -as mkisofs -quiet -V ASHEN_CROWN -o "$image" "$scratch/files"
    head -c 3221225472 /dev/urandom >>"$image"
fi
size=$(stat -c %s "$image")
tree=$scratch/tree
mkdir -p "$tree/config/SLUS_990.17"
: >"$tree/setup.py"
printf '{"iso": {"size": %s, "sha256": "%064d"}, "files": {}}\n' "$size" 0 \
    >"$tree/config/SLUS_990.17/hashes.json"
cat "$image" >/dev/null

now() { echo "$EPOCHREALTIME"; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: >"$scratch/launcher.times"
: >"$scratch/openssl.times"
: >"$scratch/ratios"
for ((round = 0; round < rounds; ++round)); do
    start=$(now)
    "$launcher" --build --repo "$tree" --disc "$image" --workspace "$scratch/ws" >"$scratch/out" || true
    a=$(elapsed "$start" "$(now)")
    grep -q 'FAILED: The disc image does not match' "$scratch/out" || { cat "$scratch/out"; exit 1; }
    start=$(now)
    openssl dgst -sha256 "$image" >/dev/null
    b=$(elapsed "$start" "$(now)")
    echo "$a" >>"$scratch/launcher.times"
    echo "$b" >>"$scratch/openssl.times"
    awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f\n", a / b }' >>"$scratch/ratios"
done
printf 'image %.2f GB, %d rounds\n' "$(awk -v s="$size" 'BEGIN { print s / 1e9 }')" "$rounds"
printf 'vlm-launcher --build (disc check): median %s s\n' "$(median <"$scratch/launcher.times")"
printf 'openssl dgst -sha256:              median %s s\n' "$(median <"$scratch/openssl.times")"
printf 'ratio launcher / openssl:          median %s (goal <= 0.8)\n' "$(median <"$scratch/ratios")"
