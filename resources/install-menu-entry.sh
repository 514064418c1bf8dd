#!/bin/sh
# Adds Velmora to this user's application menu: a menu entry that starts the
# launcher from where this folder lies now, with the crown icon beside it.
# Run it again after moving the folder.
set -eu
case $0 in
    */*) here=${0%/*} ;;
    *) here=. ;;
esac
here=$(cd "$here" && pwd)
case $here in
    *'
'*) echo "The folder's name holds a line break, which a menu entry cannot name: $here" >&2; exit 1 ;;
esac
apps=${XDG_DATA_HOME:-$HOME/.local/share}/applications
entry=$apps/velmora.desktop

# Exec= quotes the program: inside the quotes " ` $ \ take a backslash, the
# desktop file's string form doubles every backslash again, and % is a field
# code. Icon= is a plain string: only its backslashes are doubled.
program=$(printf '%s/vlm-launcher' "$here" | sed -e 's/\\/\\\\\\\\/g' -e 's/["`$]/\\\\&/g' -e 's/%/%%/g')
icon=$(printf '%s/velmora.png' "$here" | sed -e 's/\\/\\\\/g')

mkdir -p "$apps"
sed -e "s|^Exec=.*|Exec=\"$(printf '%s' "$program" | sed 's/[|&\\]/\\&/g')\"|" \
    -e "s|^Icon=.*|Icon=$(printf '%s' "$icon" | sed 's/[|&\\]/\\&/g')|" \
    "$here/velmora.desktop" >"$entry.part"
mv "$entry.part" "$entry"
echo "Wrote $entry"
