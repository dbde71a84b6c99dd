#!/usr/bin/env bash
# Under Xvfb with a window manager (openbox), which gives every window a minimize button: the
# Edit Date dialog and a message box, minimized as the button does it (xdotool windowminimize
# asks the window manager the same way), come straight back, and with them the main window,
# which the window manager minimizes together with its modal window; maximized they cannot be
# (their size is fixed). Each then takes its keys as before.
source "$(dirname "$0")/lib/setup.sh" "$@"
start_wm
on_fail() { import -window root "$shots/modal_minimize-fail.png"; }

wm_state() { xprop -id "$1" WM_STATE 2>/dev/null | sed -n 's/.*window state: //p'; }
shown() { [ "$(wm_state "$1")" = Normal ]; }
# Minimized, the window comes back, and so does the main window.
minimize() {
  xdotool windowminimize "$1"
  sleep 0.5
  wait_until "$2 to be shown again" shown "$1" || fail "$2 stays minimized"
  wait_until "the main window to be shown again" shown "$win" || fail "the main window stays minimized"
  xdotool windowsize "$1" 1000 800
  sleep 0.3
  local size
  size=$(xdotool getwindowgeometry "$1" | sed -n 's/.*Geometry: //p')
  [ "$size" = "$3" ] || fail "$2 changed its size to $size"
  import -window root "$shots/modal_minimize-$4.png"
}
size_of() { xdotool getwindowgeometry "$1" | sed -n 's/.*Geometry: //p'; }

"$prog" >"$work/run.log" 2>&1 &
pid=$!
win=$(find_window '^\*?PM Tavelin - \?$') || fail "no main window"
focus "$win"

# ---- The Edit Date dialog ---------------------------------------------------------------------
keys alt+a t
keys End Return ctrl+a
keys alt+e Up Up Return # Target Date
dlg=$(find_window '^Target Date$') || fail "no Edit Date dialog"
minimize "$dlg" "the Edit Date dialog" "$(size_of "$dlg")" editdate
focus "$dlg"
keys Escape
window_gone '^Target Date$' || fail "the Edit Date dialog took no Esc after it came back"

# ---- A message box ----------------------------------------------------------------------------
focus "$win"
"$close" "$win" &
box=$(find_window '^PM Tavelin$') || fail "closing the changed document asked nothing"
minimize "$box" "the message box" "$(size_of "$box")" box
focus "$box"
keys n
wait_exit "$pid" || fail "the program ended with an error"
pid=
echo "modal windows minimized: ok ($shots/modal_minimize-*.png)"
