#!/usr/bin/env bash
# The real program under Xvfb, the file commands as a user meets them:
#  1. Save as of a new document starts in the home folder (not the folder the program was
#     started from), and a name typed without an extension is saved with ".TVL";
#  2. Save as onto another existing file asks first; No goes back to the dialog, and the file
#     stays as it was;
#  3. Open of a file that is not a document is refused before the save question, and the
#     document in hand stays;
#  4. a FIFO named on the command line is refused at once: the window comes up.
source "$(dirname "$0")/lib/setup.sh" "$@"
mkdir -p "$work/started-here"

# The titles of the visible windows, one a line.
titles() {
  xdotool search --onlyvisible --name '.' getwindowname %@ 2>/dev/null || true
}

save_as() { keys alt+f Down Down Down Return; }

printf 'keep me\n' >"$work/keep.TVL"
printf 'just some text\n' >"$work/notes.txt"

# ---- 1. Save as starts at home and adds the extension --------------------------------------
cd "$work/started-here"
"$prog" >"$work/run1.log" 2>&1 &
pid=$!
win=$(find_window '^\*?PM Tavelin - \?$') || fail "no main window"
focus "$win"
keys alt+a p
save_as
dlg=$(find_window '^Save as$') || fail "no Save as dialog"
focus "$dlg"
type_text notes
keys Return
wait_until "Save as to write notes.TVL" test -s "$HOME/notes.TVL" || fail "\"notes\" was not saved as $HOME/notes.TVL: $(ls -A "$HOME" "$work/started-here")"
[ -z "$(ls -A "$work/started-here")" ] || fail "something was saved in the folder the program started in"
"$tvl" check "$HOME/notes.TVL" || fail "the saved file does not check"
echo "1: saved in the home folder as notes.TVL"

# ---- 2. Save as onto another file asks; No goes back to the dialog -------------------------
focus "$win"
save_as
dlg=$(find_window '^Save as$') || fail "no Save as dialog"
focus "$dlg"
keys ctrl+a
type_text "$work/keep.TVL"
keys Return
box=$(find_window '^PM Tavelin$') || fail "no question before replacing keep.TVL"
focus "$box"
keys Return # No is the default
window_gone '^PM Tavelin$'
dlg=$(find_window '^Save as$') || fail "No did not go back to the dialog"
focus "$dlg"
keys Escape
window_gone '^Save as$'
[ "$(cat "$work/keep.TVL")" = "keep me" ] || fail "keep.TVL was replaced"
echo "2: asked before replacing, and No kept the file"

# ---- 3. Open refuses a file that is not a document, before the save question ---------------
focus "$win"
keys alt+a b # the document has a change the save question would ask about
keys alt+f o
dlg=$(find_window '^Open$') || fail "no Open dialog"
focus "$dlg"
type_text "$work/notes.txt"
keys Return
box=$(find_window '^PM Tavelin ERROR$') || fail "no error for a file that is not a document"
titles | grep -qx 'PM Tavelin' && fail "the save question came before the refusal"
focus "$box"
keys Return
window_gone '^PM Tavelin ERROR$'
[ "$(xdotool getwindowname "$win")" = "*PM Tavelin - ?" ] || fail "the document was replaced"
"$close" "$win"
box=$(find_window '^PM Tavelin$') || fail "closing did not ask about the change kept"
focus "$box"
keys alt+n
wait_exit "$pid" || fail "the program ended with an error"
pid=
echo "3: refused before the save question; the document stayed"

# ---- 4. A FIFO on the command line does not block ------------------------------------------
mkfifo "$work/pipe.TVL"
"$prog" "$work/pipe.TVL" >"$work/run2.log" 2>&1 &
pid=$!
box=$(find_window '^PM Tavelin ERROR$') || fail "no error for a FIFO (the program waits on it?)"
focus "$box"
keys Return
win=$(find_window '^\*?PM Tavelin - \?$') || fail "no new document after the refused FIFO"
"$close" "$win"
wait_exit "$pid" || fail "the program ended with an error"
pid=
echo "4: the FIFO was refused at once"
echo "program_files: ok"
