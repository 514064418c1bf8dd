#!/bin/sh
# Sets up a work folder for a sample build: WORK/source, a copy of the sample
# source tree, and WORK/disc.iso, the sample disc, whose hashes.json it writes
# into that copy. Needs python3 and xorriso.
#   sample/prepare.sh [--size small|medium|large] [--KNOB VALUE ...] WORK
# The options go to tools/make_sample_disc.py (its --help lists the knobs);
# without them the disc is the small sample.
set -eu
if [ $# -lt 1 ]; then
    echo "usage: $0 [--size small|medium|large] [--KNOB VALUE ...] WORK" >&2
    exit 2
fi
eval "work=\${$#}"
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work/source"
cp -R "$here/source/." "$work/source/"
# All arguments but the last are options; the last becomes the two paths.
count=$#
for argument in "$@"; do
    shift
    count=$((count - 1))
    if [ "$count" -gt 0 ]; then
        set -- "$@" "$argument"
    fi
done
python3 "$here/tools/make_sample_disc.py" "$@" "$work/disc.iso" "$work/source"
