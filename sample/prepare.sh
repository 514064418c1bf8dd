#!/bin/sh
# Sets up a work folder for a sample build: WORK/source, a copy of the sample
# source tree, and WORK/disc.iso, the sample disc, whose hashes.json it writes
# into that copy. Needs python3 and xorriso.
set -eu
if [ $# -ne 1 ]; then
    echo "usage: $0 WORK" >&2
    exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$1/source"
cp -R "$here/source/." "$1/source/"
python3 "$here/tools/make_sample_disc.py" "$1/disc.iso" "$1/source"
