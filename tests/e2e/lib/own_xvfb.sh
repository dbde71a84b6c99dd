# Sourced by end-to-end scripts that run beside others: starts a private Xvfb on a display
# number the server picks itself (-displayfd), so two scripts started at once never share
# one server, and points DISPLAY and QT_QPA_PLATFORM at it. The server is stopped when the
# script exits. How a script waits for what it drives: wait.sh.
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
  trap 'kill $XVFB_PID 2>/dev/null || true' EXIT
  wait_until "Xvfb on $DISPLAY to answer" _e2e_xvfb_answers
}
