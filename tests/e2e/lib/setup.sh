# The opening the program's end-to-end scripts share. Sourced first, with the script's own
# arguments (the program, the build folder):
#   source "$(dirname "$0")/lib/setup.sh" "$@"
# Then prog and build name them, here is the scripts' folder, and
#  - the private Xvfb runs (own_xvfb.sh) and the steps of program_display.sh are defined;
#  - $work is a private folder that is also HOME; on exit it goes, with the program ($pid),
#    the programs in the script's array pids, the Xvfb and its state folder (make_work);
#  - help comes from beside the program (PMTAVELIN_HELP_PATH unset);
#  - tvl is the command-line tool, close the helper that closes the program as a user
#    would, shots the build's screenshots folder (made);
#  - fail says why, shows the programs' logs ($work/run*.log) and ends the script; a script
#    that wants more on a failure (a screenshot, the document) defines on_fail, which fail
#    runs first. A script with other logs defines its own fail.
set -euo pipefail
prog=$1
build=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$here/lib/program_display.sh"
start_own_xvfb
make_work
unset PMTAVELIN_HELP_PATH
tvl="$build/tools/tvl"
close="$build/tests/e2e_program_close_helper"
shots="$build/screenshots"
mkdir -p "$shots"

fail() {
  echo "FAIL: $*"
  if declare -F on_fail >/dev/null; then on_fail || true; fi
  local log
  for log in "$work"/run*.log; do [ -s "$log" ] && { echo "--- $log"; cat "$log"; }; done
  exit 1
}
