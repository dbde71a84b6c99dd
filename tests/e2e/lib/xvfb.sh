# Sourced by the end-to-end scripts that drive helper programs: a private Xvfb with DISPLAY
# pointing at it (stopped when the script exits), the CPU a process used, and the waits of
# wait.sh (wait_for_file among them).
source "$(dirname "${BASH_SOURCE[0]}")/own_xvfb.sh"

start_xvfb() {
  start_own_xvfb
}

# CPU time (user + system, in clock ticks) a process has used so far.
cpu_ticks() {
  awk '{print $14 + $15}' "/proc/$1/stat"
}
