# Sourced by the end-to-end scripts (through own_xvfb.sh): how a script waits for the
# programs it drives.
#
# How a script should wait. A script runs beside the unit tests and other scripts (ctest -j),
# often on a loaded machine, and also against the sanitizer build, which is several times
# slower; a step that "usually" takes 0.3 s can take ten times that. So:
#  - Never sleep and then assume the program has answered. Wait for what the answer shows:
#    a window appearing or going (find_window, window_gone, wait_windows), a file written
#    (wait_for_file), the program ending (wait_exit), or any test (wait_until).
#  - Where the answer shows nowhere outside the program (a menu item chosen, a row selected,
#    a key typed into a field), wait until the programs are idle (wait_idle): keys, type_text,
#    focus and click do that after their input, so the next step starts from a program that
#    has taken in everything sent so far.
#  - A sleep is right only for time the program itself measures: a click that starts an
#    edit "after a moment" (the double-click time) needs that time to pass; sleep it, then
#    wait_idle (pause_double_click).
#  - A screenshot (import) taken after wait_idle shows what the program has drawn. A helper
#    program that takes its own screenshots first waits with PmWaitShown: under load the
#    server maps and exposes a new window late.
#  - Every wait fails after $E2E_TIMEOUT seconds (90 unless set), long enough for the
#    sanitizer build on a loaded machine; a failing wait costs time only when a test fails.
#  - A check that something did NOT happen (no dialog came) is made after wait_idle.
#  - Text is typed with type_text, never with xdotool type: letters beyond ASCII need keys of
#    their own (program_display.sh says why), and xdotool needs a UTF-8 locale for them.
#  - A loop of many rounds may let wait_idle take fewer looks (E2E_IDLE_LOOKS=2, 6 unless
#    set): the programs have still taken in the input sent, but timers of their own that
#    fire later than 100 ms on are not waited for.
#  - A process the script keeps busy on purpose beside the program (one that never idles)
#    goes into E2E_IDLE_SKIP (pids, space-separated), or wait_idle waits for it too.

E2E_TIMEOUT=${E2E_TIMEOUT:-90}

# Reports a failed wait through the script's own fail (which shows its logs), if it has one.
e2e_fail() {
  if declare -F fail >/dev/null; then
    fail "$@"
  fi
  echo "FAIL: $*" >&2
  exit 1
}

# Runs a command every 0.1 s until it succeeds; fails after $E2E_TIMEOUT seconds.
#   wait_until "what is awaited" command [args...]
wait_until() {
  local what=$1 end=$((SECONDS + E2E_TIMEOUT))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || {
      echo "timed out after $E2E_TIMEOUT s waiting for $what" >&2
      return 1
    }
    sleep 0.1
  done
}

# Waits until a file exists (up to $2 seconds, $E2E_TIMEOUT by default).
wait_for_file() {
  E2E_TIMEOUT=${2:-$E2E_TIMEOUT} wait_until "$1" test -e "$1"
}

# The processes the script started (Xvfb, the program, helpers) and theirs, but for the
# shells the caller runs in (a $(...) around a step).
_e2e_started() {
  local p=$BASHPID line skip=" " kids k
  while [ "$p" -gt 1 ] && [ "$p" != "$$" ]; do
    skip+="$p "
    read -r line 2>/dev/null <"/proc/$p/stat" || break
    line=${line##*) }
    line=${line#* }
    p=${line%% *}
  done
  local todo=("$$") out=()
  while [ ${#todo[@]} -gt 0 ]; do
    p=${todo[0]}
    todo=("${todo[@]:1}")
    kids=()
    read -r -a kids 2>/dev/null <"/proc/$p/task/$p/children" || true
    for k in "${kids[@]}"; do
      [[ $skip == *" $k "* || " ${E2E_IDLE_SKIP:-} " == *" $k "* ]] && continue
      out+=("$k")
      todo+=("$k")
    done
  done
  _e2e_pids=("${out[@]}")
}

# One look at those processes: _e2e_busy=1 when a thread of theirs runs or waits to run (or
# waits on the disk), and _e2e_ticks the processor time they have used so far.
_e2e_sample() {
  local p t line fields
  _e2e_busy=0
  _e2e_ticks=0
  _e2e_started
  for p in "${_e2e_pids[@]}"; do
    for t in /proc/"$p"/task/*/stat; do
      read -r line 2>/dev/null <"$t" || continue
      read -r -a fields <<<"${line##*) }"
      case ${fields[0]} in R | D) _e2e_busy=1 ;; esac
      _e2e_ticks=$((_e2e_ticks + fields[11] + fields[12]))
    done
  done
}

# Sleeps 50 ms without starting a process (a read that times out on a FIFO of its own).
_e2e_nap() {
  if [ -z "${_e2e_nap_fd:-}" ]; then
    local fifo
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    exec {_e2e_nap_fd}<>"$fifo"
    rm -f "$fifo"
  fi
  read -r -t 0.05 -u "$_e2e_nap_fd" _ || true
}

# Waits until every process the script started has been idle for a while: no thread of
# theirs running or ready to run, and no processor time used, over 6 looks 50 ms apart
# ($E2E_IDLE_LOOKS looks, if set).
# The X server is one of them, so what a program asked of it has been done too. A program
# that is idle has taken in all input sent to it before the wait began (xdotool returns only
# once the server has passed its input on). Fails after $E2E_TIMEOUT seconds of activity,
# saying what was awaited (WHAT, if given). E2E_IDLE_SINCE is then the time ($EPOCHREALTIME)
# of the first quiet look.
#   wait_idle [WHAT]
wait_idle() {
  local quiet=0 last end=$((SECONDS + E2E_TIMEOUT))
  _e2e_sample
  last=$_e2e_ticks
  while [ "$quiet" -lt "${E2E_IDLE_LOOKS:-6}" ]; do
    _e2e_nap
    _e2e_sample
    if [ "$_e2e_busy" = 0 ] && [ "$_e2e_ticks" = "$last" ]; then
      [ "$quiet" -gt 0 ] || E2E_IDLE_SINCE=$EPOCHREALTIME
      quiet=$((quiet + 1))
    else
      quiet=0
    fi
    last=$_e2e_ticks
    [ "$SECONDS" -lt "$end" ] ||
      e2e_fail "${1:+$1: }the programs were still busy after $E2E_TIMEOUT s"
  done
}
