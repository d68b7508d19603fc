#!/usr/bin/env bash
# Draws the README's pictures of the main screens (docs/screens/*.png) from
# their golden screen dumps (tests/golden/screens/), in colour and in the
# monochrome look, with the VGA console fonts of Debian's console-setup-linux.
#   scripts/pictures.sh          builds the drawing tool and writes the pictures
#   scripts/pictures.sh --check  draws them twice into a temporary folder and
#                                fails when a drawing differs from the other or
#                                from the committed picture
# QUORVANE_PICTURE_TOOL names a built tool to use instead of build/'s.
set -euo pipefail
cd "$(dirname "$0")/.."
screens=(main_menu mirror_menu_tagged status_report_mid_copy remove_first_confirmation)
# The first font has the VGA's code page 437 glyphs but for four accented
# letters, which the second has in the same design.
fonts=(/usr/share/consolefonts/FullGreek-VGA16.psf.gz /usr/share/consolefonts/Lat15-VGA16.psf.gz)

check=0
[ "${1:-}" = --check ] && check=1
tool=${QUORVANE_PICTURE_TOOL:-}
if [ -z "$tool" ]; then
  scripts/setup.sh --tests
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_TESTS=ON >/dev/null
  cmake --build build --target quorvane_screen_picture
  tool=build/quorvane_screen_picture
fi
for f in "${fonts[@]}"; do
  [ -r "$f" ] || { echo "pictures: no font $f (scripts/setup.sh --tests installs console-setup-linux)" >&2; exit 1; }
done
font_args=()
for f in "${fonts[@]}"; do font_args+=(--font "$f"); done

draw() {  # draw OUTDIR
  for s in "${screens[@]}"; do
    "$tool" "${font_args[@]}" "tests/golden/screens/$s.txt" "$1/$s.png"
    "$tool" --mono "${font_args[@]}" "tests/golden/screens/$s.txt" "$1/${s}_mono.png"
  done
}

if [ "$check" = 0 ]; then
  mkdir -p docs/screens
  draw docs/screens
  exit 0
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/1" "$tmp/2"
draw "$tmp/1"
draw "$tmp/2"
failed=0
for f in "$tmp"/1/*.png; do
  name=$(basename "$f")
  if ! cmp -s "$f" "$tmp/2/$name"; then
    echo "pictures: $name differs from one drawing to the next" >&2
    failed=1
  elif ! cmp -s "$f" "docs/screens/$name"; then
    echo "pictures: docs/screens/$name is not what tests/golden/screens draws now (scripts/pictures.sh draws it anew)" >&2
    failed=1
  fi
done
extra=$(comm -13 <(cd "$tmp/1" && ls) <(cd docs/screens 2>/dev/null && ls) || true)
[ -z "$extra" ] || { echo "pictures: docs/screens holds pictures no screen draws: $extra" >&2; failed=1; }
[ "$failed" = 0 ] && echo "pictures: $(ls "$tmp/1" | wc -l) pictures as committed"
exit "$failed"
