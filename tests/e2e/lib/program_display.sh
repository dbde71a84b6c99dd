# Sourced by the program's end-to-end scripts: a private Xvfb (own_xvfb.sh), and the xdotool
# steps a user's session is made of.
source "$(dirname "${BASH_SOURCE[0]}")/own_xvfb.sh"

# The id of the first visible window whose title matches, waiting up to 20 s.
find_window() {
  local i id
  for i in $(seq 1 100); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}

# Keys typed as a user would, with a moment for the program to answer.
keys() {
  xdotool key --clearmodifiers --delay 60 "$@"
  sleep 0.4
}

# A private folder for the run's files, also its HOME ($work), removed when the script exits,
# together with the program ($pid, while set) and the private Xvfb.
make_work() {
  work=$(mktemp -d)
  trap stop_work EXIT
  export HOME="$work/home"
  mkdir -p "$HOME"
}
stop_work() {
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null || true
  kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$work"
}
