#!/usr/bin/env bash
# The program in the desktop's colours and at its scale, under Xvfb with a window manager.
#  1. With a dark colour scheme chosen for Qt programs (qt6ct's "darker"), the tree, a page, an
#     address book (a details view with titles), a to-do list and the Statistics dialog are
#     dark: the middle of each view is sampled from a screenshot.
#  2. At QT_SCALE_FACTOR=2 the tree's rows and icons grow with the scale.
# Screenshots: BUILD/screenshots/appearance-dark.png, appearance-2x.png.
# Skipped (77) when qt6ct, the platform theme the colour scheme comes through, is missing.
source "$(dirname "$0")/lib/setup.sh" "$@"
theme=$(find /usr/lib -path '*qt6/plugins/platformthemes/libqt6ct.so' 2>/dev/null | head -1)
scheme=/usr/share/qt6ct/colors/darker.conf
if [ -z "$theme" ] || [ ! -f "$scheme" ]; then
  echo "SKIP: qt6ct (its platform theme and colour schemes) is not installed"
  exit 77
fi
start_wm
doc="$work/notes.TVL"
rm -f "$shots"/appearance-*.png
on_fail() { import -window root "$shots/appearance-fail.png" 2>/dev/null || true; }

cat >"$work/notes.json" <<'JSON'
{"format": "pm-tavelin-document", "formatVersion": 1, "nodes": [
{"level": 0, "kind": "document", "name": "Notes"},
{"level": 1, "kind": "book", "name": "Garden"},
{"level": 2, "kind": "page", "name": "Roses", "text": "prune in March\nfeed in May"},
{"level": 1, "kind": "addressBook", "name": "Friends", "entries": [
  {"name": "Ada Byrne", "areaCode": "01", "phone": "555 1234", "ext": "7",
   "address": "3 Mill Lane", "notes": "bakes"}
]},
{"level": 1, "kind": "todoList", "name": "Chores", "entries": [
  {"task": "Paint the fence", "done": false}
]}
]}
JSON
"$tvl" import json "$work/notes.json" "$doc" >/dev/null || fail "tvl import made no document"

# The mean brightness (0..1) of a rectangle of a screenshot: WxH+X+Y.
brightness() { convert "$1" -crop "$2" +repage -colorspace Gray -format '%[fx:mean]' info:; }
dark() { awk -v b="$(brightness "$1" "$2")" 'BEGIN { exit !(b < 0.35) }'; }

# 1. Dark.
mkdir -p "$XDG_CONFIG_HOME/qt6ct"
cat >"$XDG_CONFIG_HOME/qt6ct/qt6ct.conf" <<CONF
[Appearance]
color_scheme_path=$scheme
custom_palette=true
style=Fusion
CONF
QT_QPA_PLATFORMTHEME=qt6ct "$prog" "$doc" >"$work/run.log" 2>&1 &
pid=$!
win=$(find_window '^PM Tavelin - Notes$') || fail "no main window"
focus "$win"
click --window "$win" 150 33 # the tree window has the keyboard
# What share of a window's pixels are light: a dark view has only its text light.
light_share() {
  convert "$1" -colorspace Gray -threshold 75% -format '%[fx:mean]' info:
}
check_dark() { # what shows, shot
  import -window "$win" "$2"
  local mean share
  mean=$(convert "$2" -colorspace Gray -format '%[fx:mean]' info:)
  share=$(light_share "$2")
  echo "appearance: $1: mean brightness $mean, light share $share"
  awk -v m="$mean" -v s="$share" 'BEGIN { exit !(m < 0.35 && s < 0.12) }' ||
    fail "$1 is not dark (mean brightness $mean, light share $share): $2"
}
check_dark "the tree" "$work/tree.png"
keys KP_Multiply Down Down Return # the page "Roses"
check_dark "the page" "$work/page.png"
keys ctrl+F6 Down Return # "Friends"
check_dark "the address book" "$work/addr.png"
keys ctrl+F6 Down Return # "Chores"
keys alt+v s             # the Statistics dialog, over the to-do list
check_dark "the to-do list and the Statistics dialog" "$work/todo.png"
import -window root "$shots/appearance-dark.png"
cp "$work/page.png" "$shots/appearance-dark-page.png"
cp "$work/addr.png" "$shots/appearance-dark-addr.png"
"$close" "$win" >/dev/null 2>&1 || kill "$pid"
wait_exit "$pid" || true

# 2. Twice the scale, in the desktop's usual colours.
rm -rf "$XDG_CONFIG_HOME/qt6ct"
QT_SCALE_FACTOR=2 "$prog" "$doc" >"$work/run2.log" 2>&1 &
pid=$!
win=$(find_window '^PM Tavelin - Notes$') || fail "no main window at 2x"
focus "$win"
import -window "$win" "$work/tree2x.png"
import -window root "$shots/appearance-2x.png"
# The book's red, pixel for pixel: four times as many at twice the scale, and no fewer (an
# icon blurred by its scaling would lose them along its edges).
red() { convert "$1" -fill black +opaque '#C02828' -fill white -opaque '#C02828' -format '%[fx:round(mean*w*h)]' info:; }
one=$(red "$work/tree.png")
two=$(red "$work/tree2x.png")
echo "appearance: the book's red: $one pixels at 1x, $two at 2x"
awk -v a="$one" -v b="$two" 'BEGIN { exit !(a > 50 && b >= 3.9 * a && b <= 4.1 * a) }' ||
  fail "the icons did not scale sharply: $one pixels at 1x, $two at 2x"
echo "appearance: dark views, screenshots in $shots/appearance-*.png"
