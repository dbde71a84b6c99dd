# Sourced by the end-to-end scripts: a private Xvfb with DISPLAY pointing at it (stopped
# when the script exits), the CPU a process used, waiting for a file.
start_xvfb() {
  # A display number the server picks itself, so scripts running at once never share one.
  source "$(dirname "${BASH_SOURCE[0]}")/own_xvfb.sh"
  start_own_xvfb
}

# CPU time (user + system, in clock ticks) a process has used so far.
cpu_ticks() {
  awk '{print $14 + $15}' "/proc/$1/stat"
}

# Waits until a file exists (up to $2 seconds, 20 by default).
wait_for_file() {
  local i
  for i in $(seq 1 $(( ${2:-20} * 10 ))); do
    [ -e "$1" ] && return 0
    sleep 0.1
  done
  echo "timed out waiting for $1" >&2
  return 1
}
