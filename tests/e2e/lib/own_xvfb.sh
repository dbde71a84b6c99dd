# Sourced by end-to-end scripts that run beside others: starts a private Xvfb on a display
# number the server picks itself (-displayfd), so two scripts started at once never share
# one server, and points DISPLAY and QT_QPA_PLATFORM at it. The server is stopped when the
# script exits. The program's state folder (where its recovery copies go) is the script's
# own, so that a program a test kills never offers its copy to a user's program or to
# another test. How a script waits for what it drives: wait.sh.
#
# The server runs with -noreset. Without it, it resets each time its last client leaves (the
# check below, or the program of a script's first run ending), and a client that connects
# during the reset is refused: the next program would end with "could not connect to
# display". A reset would also forget the keys that type_text adds to the keyboard.
source "$(dirname "${BASH_SOURCE[0]}")/wait.sh"

_e2e_xvfb_answers() {
  xdpyinfo -display "$DISPLAY" >/dev/null 2>&1
}

start_own_xvfb() {
  local fifo n log
  if [ -z "${TAVELIN_OWN_STATE:-}" ]; then
    TAVELIN_OWN_STATE=$(mktemp -d /tmp/tavelin-state.XXXXXX)
    export XDG_STATE_HOME=$TAVELIN_OWN_STATE TAVELIN_OWN_STATE
    # Settings and the desktop's list of recently used files: the script's own as well.
    export XDG_CONFIG_HOME=$TAVELIN_OWN_STATE/config XDG_DATA_HOME=$TAVELIN_OWN_STATE/data
  fi
  fifo=$(mktemp -u)
  log=$(mktemp)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>"$log" &
  XVFB_PID=$!
  # The server writes its display number once it takes connections.
  read -r -t "$E2E_TIMEOUT" n <"$fifo" || n=
  rm -f "$fifo"
  if [ -z "$n" ] || ! kill -0 "$XVFB_PID" 2>/dev/null; then
    echo "could not start Xvfb:" >&2
    cat "$log" >&2
    rm -f "$log"
    return 1
  fi
  rm -f "$log"
  export DISPLAY=":$n" QT_QPA_PLATFORM=xcb
  trap 'kill $XVFB_PID 2>/dev/null || true; rm -rf "$TAVELIN_OWN_STATE"' EXIT
  wait_until "Xvfb on $DISPLAY to answer" _e2e_xvfb_answers
}

_e2e_wm_manages() {
  kill -0 "$E2E_WM_PID" 2>/dev/null || e2e_fail "openbox ended as it started"
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}

# Starts a window manager (openbox) on the private Xvfb, for a script that wants its windows
# framed, placed and activated as on a user's desktop, and returns once it manages the
# screen (it has put its check window on the root): a window the program maps before that
# would be placed and given the keyboard by no one. E2E_WM_PID is its pid; it ends with the
# server.
start_wm() {
  openbox --sm-disable >/dev/null 2>&1 &
  E2E_WM_PID=$!
  wait_until "openbox to manage $DISPLAY" _e2e_wm_manages
}
