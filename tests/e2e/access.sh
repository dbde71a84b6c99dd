#!/usr/bin/env bash
# What a screen reader reads in the real program, over the desktop's accessibility bus
# (AT-SPI): a private session bus is started, the program runs with accessibility on, and
# access/walk.py walks its accessible tree. The tree window's items carry the nodes' names
# (also a name beyond ASCII), the cursor's moves are heard as the focus, a branch closed or
# opened as the current item read again with its state; an address book opened from the
# tree is a table whose column titles and cells are its entries' fields; the page window's
# editor and the frames carry their names. Skipped (77) when python3-pyatspi or the
# accessibility bus is not installed.
source "$(dirname "$0")/lib/setup.sh" "$@"
if ! /usr/bin/python3 -c "import pyatspi" 2>/dev/null || ! command -v dbus-daemon >/dev/null ||
  [ ! -x /usr/libexec/at-spi-bus-launcher ]; then
  echo "SKIP: python3-pyatspi, dbus-daemon or at-spi2-core is not installed"
  exit 77
fi
start_wm
walk="$here/access/walk.py"
py() { /usr/bin/python3 "$walk" "$pid" "$@"; }
doc="$work/notes.TVL"

# A private session bus; the accessibility bus is started on it when asked for.
bus=$(dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1) ||
  fail "could not start a session bus"
export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$bus")
pids+=("$(sed -n 2p <<<"$bus")")
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

cat >"$work/notes.json" <<'JSON'
{"format": "pm-tavelin-document", "formatVersion": 1, "nodes": [
{"level": 0, "kind": "document", "name": "Notes"},
{"level": 1, "kind": "book", "name": "Garden"},
{"level": 2, "kind": "page", "name": "Roses", "text": "prune in March"},
{"level": 2, "kind": "page", "name": "Café list", "text": ""},
{"level": 1, "kind": "addressBook", "name": "Friends", "entries": [
  {"name": "Ada Byrne", "areaCode": "01", "phone": "555 1234", "ext": "7",
   "address": "3 Mill Lane", "notes": "bakes"},
  {"name": "Tom Quill", "areaCode": "02", "phone": "555 9876", "ext": "",
   "address": "Quay 9", "notes": ""}
]}
]}
JSON
"$tvl" import json "$work/notes.json" "$doc" >/dev/null || fail "tvl import made no document"

"$prog" "$doc" >"$work/run.log" 2>&1 &
pid=$!
win=$(find_window '^PM Tavelin - Notes$') || fail "no main window"
focus "$win"
click --window "$win" 150 33 # the tree window has the keyboard
keys KP_Multiply             # every branch open

# The tree: every node by its name.
printf 'table_cell\t%s\n' Notes Garden Roses 'Café list' Friends >"$work/tree.expect"
py expect "$work/tree.expect" || fail "the tree's names are not read"

# The current item: each Down moves the focus a reader hears of; closing and opening a
# branch is heard too.
/usr/bin/python3 "$walk" "$pid" events 60 >"$work/events.log" &
listener=$!
pids+=("$listener")
wait_until "the event listener" grep -q '^ready$' "$work/events.log"
keys Down Down
heard() { grep -q "^$1\$" "$work/events.log"; }
wait_until "the focus on Roses" heard $'focus\ttable_cell\tRoses\t-' ||
  fail "no focus events for the tree's cursor: $(cat "$work/events.log")"
heard $'focus\ttable_cell\tGarden\texpanded' || fail "no focus on Garden: $(cat "$work/events.log")"
keys Up minus
wait_until "Garden read as closed" heard $'focus\ttable_cell\tGarden\tcollapsed' ||
  fail "closing a branch is not heard: $(cat "$work/events.log")"
keys plus
times_heard() { grep -c "^$1\$" "$work/events.log" || true; }
open_thrice() { [ "$(times_heard $'focus\ttable_cell\tGarden\texpanded')" -ge 3 ]; }
wait_until "Garden read as open" open_thrice ||
  fail "opening a branch is not heard: $(cat "$work/events.log")"
kill "$listener" 2>/dev/null || true

# The address book: a table of its titles and its entries' cells, as the window shows them.
keys End Return
wait_until "the address book's table" py table Name >/dev/null || fail "no address book table"
py table Name >"$work/table.txt"
printf '%s\t' 'Ada Byrne' 01 '555 1234' 7 '3 Mill Lane' bakes >"$work/table.expect"
printf '\n' >>"$work/table.expect"
printf '%s\t' 'Tom Quill' 02 '555 9876' '' 'Quay 9' '' >>"$work/table.expect"
printf '\n' >>"$work/table.expect"
diff "$work/table.expect" "$work/table.txt" || fail "the address book's cells read otherwise"
printf 'table_column_header\t%s\n' Name 'Area Code' 'Phone Number' Address >"$work/titles.expect"
py expect "$work/titles.expect" || fail "the address book's titles are not read"

# A page window: its frame and its editor carry the page's name; the dialogs theirs; the
# title bar's buttons say what they do.
keys ctrl+F6 Up Up Return # back in the tree: the page "Roses"
printf '%s\t%s\n' frame Roses text Roses frame Friends dialog Statistics \
  push_button Close push_button Minimize >"$work/windows.expect"
wait_until "the page window" py expect "$work/windows.expect" >/dev/null ||
  { py expect "$work/windows.expect"; fail "the windows' names are not read"; }
echo "access: the tree, the address book's table, the page and the frames read as shown"
