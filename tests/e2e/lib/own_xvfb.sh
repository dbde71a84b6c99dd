# Sourced by end-to-end scripts that run beside others: starts a private Xvfb on a display
# number the server picks itself (-displayfd), so two scripts started at once never share
# one server, and points DISPLAY at it. The server is stopped when the script exits.
start_own_xvfb() {
  local fifo display
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  XVFB_PID=$!
  trap 'kill $XVFB_PID 2>/dev/null || true' EXIT
  if ! read -r -t 20 display <"$fifo"; then
    rm -f "$fifo"
    echo "could not start Xvfb" >&2
    return 1
  fi
  rm -f "$fifo"
  export DISPLAY=":$display" QT_QPA_PLATFORM=xcb
}
