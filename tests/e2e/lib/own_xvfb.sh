# Sourced by end-to-end scripts that run beside others: starts a private Xvfb on a display
# number the server picks itself (-displayfd), so two scripts started at once never share
# one server, and points DISPLAY and QT_QPA_PLATFORM at it. The server is stopped when the
# script exits.
start_own_xvfb() {
  local fifo n
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  XVFB_PID=$!
  read -r -t 20 n <"$fifo" || n=
  rm -f "$fifo"
  if [ -z "$n" ] || ! kill -0 "$XVFB_PID" 2>/dev/null; then
    echo "could not start Xvfb" >&2
    return 1
  fi
  export DISPLAY=":$n" QT_QPA_PLATFORM=xcb
  trap 'kill $XVFB_PID 2>/dev/null || true' EXIT
  for _ in $(seq 1 50); do
    xdpyinfo -display "$DISPLAY" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "Xvfb on $DISPLAY does not answer" >&2
  return 1
}
