#!/usr/bin/env bash
# Edit > Replace... in a page window of the real program under Xvfb with a window manager, from
# the keyboard: Ctrl+H opens the dialog, Replace all replaces every "cat" (case ignored) by
# "dog" and says how many; one Ctrl+Z in the page takes all of them back, and Replace all
# again, saved, reaches the document. Screenshots: BUILD/screenshots/page_replace-dialog.png
# (the dialog over the page) and page_replace-done.png (the count it tells).
source "$(dirname "$0")/lib/setup.sh" "$@"
start_wm
doc="$work/replace.TVL"
rm -f "$shots"/page_replace-*.png
on_fail() { import -window root "$shots/page_replace-fail.png"; }

cat >"$work/replace.json" <<EOF
{"format": "pm-tavelin-document", "formatVersion": 1, "nodes": [
{"level": 0, "kind": "document", "name": "Pets"},
{"level": 1, "kind": "page", "name": "Notes", "text": "A cat, a Cat and a CAT.\nNo cats here?"}
]}
EOF
"$tvl" import json "$work/replace.json" "$doc" >/dev/null || fail "tvl import made no document"
# The document's File > Save, from the tree window (the page's own File menu saves the node).
save_doc() {
  keys ctrl+F6
  keys alt+f s
  wait_until "the title without its \"*\"" _e2e_shown '^PM Tavelin - Pets$' || fail "Save left the \"*\""
  keys ctrl+F6 # back to the page
}
page_text() { "$tvl" export text "$doc" 2>/dev/null | sed 's/^ *//' | tr '\n' '|'; }

"$prog" "$doc" >"$work/run.log" 2>&1 &
pid=$!
win=$(find_window '^PM Tavelin - Pets$') || fail "no main window"
focus "$win"
click --window "$win" 150 33 # the tree window has the keyboard
keys Home Down Return        # the page opens, with the keyboard

keys ctrl+h
dlg=$(find_window '^Replace$') || fail "Ctrl+H opened no Replace dialog"
focus "$dlg"
type_text cat
keys Tab
type_text dog
import -window root "$shots/page_replace-dialog.png"
keys Tab Tab Tab space # past Case sensitive and Replace, to Replace all
box=$(find_window '^PM Tavelin$') || fail "Replace all told nothing"
import -window root "$shots/page_replace-done.png"
focus "$box"
keys Return
window_gone '^PM Tavelin$' || fail "the count stayed"
focus "$dlg"
keys Escape
window_gone '^Replace$' || fail "Esc left the dialog open"
focus "$win"

keys ctrl+z # in the page: every replacement back at once
keys ctrl+s # the page's Save: into the node
save_doc
case "$(page_text)" in
*"A cat, a Cat and a CAT.|No cats here?"*) echo "ok: one Ctrl+Z took every replacement back" ;;
*) fail "Ctrl+Z did not take the replacements back: $(page_text)" ;;
esac

keys ctrl+h
dlg=$(find_window '^Replace$') || fail "no second Replace dialog"
focus "$dlg"
keys Tab Tab Tab Tab space # the texts of the last Replace are there: on to Replace all
box=$(find_window '^PM Tavelin$') || fail "the second Replace all told nothing"
focus "$box"
keys Return
window_gone '^PM Tavelin$' || true
focus "$dlg"
keys Escape
focus "$win"
keys ctrl+s
save_doc
case "$(page_text)" in
*"A dog, a dog and a dog.|No dogs here?"*) echo "ok: Replace all replaced every match" ;;
*) fail "Replace all did not replace every match: $(page_text)" ;;
esac

"$close" "$win"
wait_exit "$pid" || fail "the program ended with an error"
pid=
echo "page_replace: ok"
