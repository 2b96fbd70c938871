#!/bin/sh
# Copies the bundled fonts and their licences from the installed Debian
# packages (scripts/deps.sh installs them) into resources/fonts and writes the
# Qt resource file that lists them. Run it again after a package update and
# commit the result: the build never reads /usr/share/fonts.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
target="$root/resources/fonts"

inter=/usr/share/fonts/opentype/inter
quicksand=/usr/share/fonts/truetype/quicksand
dejavu=/usr/share/fonts/truetype/dejavu

fonts="
$inter/Inter-Light.otf
$inter/Inter-Regular.otf
$inter/Inter-Medium.otf
$inter/Inter-SemiBold.otf
$inter/Inter-Bold.otf
$inter/Inter-ExtraBold.otf
$quicksand/Quicksand-Light.ttf
$quicksand/Quicksand-Regular.ttf
$quicksand/Quicksand-Medium.ttf
$quicksand/Quicksand-Bold.ttf
$dejavu/DejaVuSansMono.ttf
$dejavu/DejaVuSansMono-Bold.ttf
"

for file in $fonts; do
    if [ ! -f "$file" ]; then
        echo "refresh-fonts: $file is missing; run scripts/deps.sh" >&2
        exit 1
    fi
done

mkdir -p "$target"
for file in $fonts; do
    cp "$file" "$target/"
done
cp /usr/share/doc/fonts-inter/copyright "$target/LICENSE-Inter"
cp /usr/share/doc/fonts-quicksand/copyright "$target/LICENSE-Quicksand"
cp /usr/share/doc/fonts-dejavu-core/copyright "$target/LICENSE-DejaVu"

# Written beside the files and moved into place, so a failed run keeps the old list.
qrc="$target/fonts.qrc"
{
    echo '<!DOCTYPE RCC><RCC version="1.0">'
    echo '<qresource prefix="/fonts">'
    for file in $fonts; do
        echo "    <file>$(basename "$file")</file>"
    done
    echo '</qresource>'
    echo '</RCC>'
} >"$qrc.new"
mv "$qrc.new" "$qrc"
