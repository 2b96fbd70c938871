#!/bin/sh
# Copies the glyphs named in resources/icons/symbols.tsv from the installed
# bootstrap-icons package (scripts/deps.sh installs it), with its licence, into
# resources/icons and writes the Qt resource file that lists them. Glyphs named
# "caldrix-…" are our own drawings, kept in resources/icons as they are. Run it again
# after editing the table and commit the result: the build never reads
# /usr/share/bootstrap-icons.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
target="$root/resources/icons"
table="$target/symbols.tsv"
source=/usr/share/bootstrap-icons/svg
licence=/usr/share/doc/bootstrap-icons/copyright

if [ ! -d "$source" ] || [ ! -f "$licence" ]; then
    echo "refresh-icons: bootstrap-icons is not installed; run scripts/deps.sh" >&2
    exit 1
fi

# The glyph column, without comments and blank lines, each glyph once.
glyphs=$(awk -F '\t' '/^[[:space:]]*(#|$)/ { next }
    NF != 2 || $1 == "" || $2 == "" {
        printf "refresh-icons: %s:%d: expected a symbol name and a glyph\n", FILENAME, FNR > "/dev/stderr"
        bad = 1
        next
    }
    { print $2 }
    END { exit bad }' "$table")
glyphs=$(printf '%s\n' "$glyphs" | sort -u)

for glyph in $glyphs; do
    case $glyph in caldrix-*) continue ;; esac
    if [ ! -f "$source/$glyph.svg" ]; then
        echo "refresh-icons: no glyph $glyph in $source" >&2
        exit 1
    fi
done

# Glyphs the table no longer names go, so the resource holds only what is drawn.
for file in "$target"/*.svg; do
    [ -e "$file" ] || continue
    name=$(basename "$file" .svg)
    if ! printf '%s\n' "$glyphs" | grep -qx "$name"; then
        rm "$file"
    fi
done

for glyph in $glyphs; do
    case $glyph in caldrix-*) continue ;; esac
    cp "$source/$glyph.svg" "$target/"
done
cp "$licence" "$target/LICENSE"

# Written beside the files and moved into place, so a failed run keeps the old list.
qrc="$target/icons.qrc"
{
    echo '<!DOCTYPE RCC><RCC version="1.0">'
    echo '<qresource prefix="/icons">'
    echo '    <file>symbols.tsv</file>'
    for glyph in $glyphs; do
        echo "    <file>$glyph.svg</file>"
    done
    echo '</qresource>'
    echo '</RCC>'
} >"$qrc.new"
mv "$qrc.new" "$qrc"
