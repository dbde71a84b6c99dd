# Sourced by the program's end-to-end scripts: a private Xvfb (own_xvfb.sh), and the xdotool
# steps a user's session is made of. How a script waits is written in wait.sh; in short, the
# steps that send input (focus, keys, type_text, click) return once the programs have taken
# it in, and the steps that wait for a window or an ending fail after $E2E_TIMEOUT seconds.
source "$(dirname "${BASH_SOURCE[0]}")/own_xvfb.sh"

# The id of the first visible window whose title matches (an extended regular expression),
# waiting up to $E2E_TIMEOUT seconds.
find_window() {
  local id end=$((SECONDS + E2E_TIMEOUT))
  while :; do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.1
  done
}

# The number of visible windows whose title matches.
count_windows() {
  xdotool search --onlyvisible --name "$1" 2>/dev/null | wc -l
}

_e2e_count_is() { [ "$(count_windows "$1")" -eq "$2" ]; }

# Waits until exactly N visible windows have a title that matches.
wait_windows() {
  wait_until "$2 window(s) titled '$1'" _e2e_count_is "$1" "$2"
}

_e2e_shown() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
_e2e_not_shown() { ! _e2e_shown "$@"; }

# Waits until no visible window has a title that matches.
window_gone() {
  wait_until "no window titled '$1'" _e2e_not_shown "$1"
}

# Gives a window the keyboard (Xvfb runs no window manager to do it, not even when a dialog
# closes) and waits until the program has taken it.
focus() {
  xdotool windowfocus --sync "$1" 2>/dev/null || true
  wait_idle
}

# Keys typed as a user would, by their names on a US keyboard (ctrl+s, alt+f, Down,
# Return); the programs have answered them when it returns. Text with letters beyond ASCII
# is typed with type_text.
keys() {
  xdotool key --clearmodifiers --delay 60 "$@"
  wait_idle
}

# A click at a point of the screen, or of a window (button 1 unless given, twice for a
# double click):
#   click [--window WIN] X Y [BUTTON [COUNT]]
# (The server moves the pointer before it takes the click that follows in the same xdotool
# run; mousemove --sync would wait for ever when the pointer is there already.)
click() {
  local at=()
  if [ "$1" = --window ]; then
    at=(--window "$2")
    shift 2
  fi
  xdotool mousemove "${at[@]}" "$1" "$2" click --repeat "${4:-1}" --delay 80 "${3:-1}"
  wait_idle
}

# Lets the double-click time pass (Qt's 400 ms) and waits for what the program does then: a
# click on a selected name or cell starts its edit only after that time, and a second click
# before it would be a double click.
pause_double_click() {
  sleep 0.6
  wait_idle
}

# Text typed as a user would, any characters (LF is Return); the programs have taken every
# key in when it returns.
#   type_text [--delay MS] TEXT
type_text() {
  local delay=40
  if [ "$1" = --delay ]; then
    delay=$2
    shift 2
  fi
  _e2e_keys_for "$1"
  # xdotool reads the text in the locale's encoding; the scripts' text is UTF-8.
  LC_ALL=C.UTF-8 xdotool type --delay "$delay" "$1"
  wait_idle
}

# The keyboard of the Xvfb has keys for ASCII only. Left to itself, xdotool types any other
# character by putting it on a spare key for the moment of the press and taking it off at
# once; a program that reads the changed keyboard map only after it was changed back finds
# no character on the key, and the letter is lost (more often the busier the machine). So
# each character beyond ASCII gets a key of its own, both levels alike (Shift does not
# change it), which stays until the server ends: a program reads the new map before the
# key presses that follow the change, and xdotool finds the character on it.
_e2e_keys_for() {
  local LC_ALL=C.UTF-8
  local text=$1 i c code want=() sym kc rest line only_xf86 free=() spare=() have=" " defs=()
  for ((i = 0; i < ${#text}; i++)); do
    c=${text:i:1}
    printf -v code '%d' "'$c"
    [ "$code" -ge 128 ] || continue
    if [ "$code" -lt 256 ]; then printf -v sym '0x%04x' "$code"; else printf -v sym '0x%x' $((code | 0x1000000)); fi
    [[ " ${want[*]} " == *" $code:$sym "* ]] || want+=("$code:$sym")
  done
  [ ${#want[@]} -gt 0 ] || return 0
  # The keyboard now: the keysym on each key's first level, keys without any, and keys that
  # hold only XF86 keysyms (media keys no test presses).
  while IFS= read -r line; do
    [[ $line =~ ^\ +([0-9]+)\ *$'\t'(.*)$ ]] || continue
    kc=${BASH_REMATCH[1]}
    rest=${BASH_REMATCH[2]}
    if ! [[ $rest =~ ^(0x[0-9a-f]+) ]]; then
      free+=("$kc")
      continue
    fi
    have+="${BASH_REMATCH[1]} "
    only_xf86=1
    while [[ $rest =~ \(([^\)]*)\) ]]; do
      [[ ${BASH_REMATCH[1]} == XF86* || ${BASH_REMATCH[1]} == NoSymbol ]] || only_xf86=0
      rest=${rest#*"${BASH_REMATCH[0]}"}
    done
    [ "$only_xf86" = 0 ] || spare+=("$kc")
  done < <(xmodmap -pk)
  free+=("${spare[@]}")
  for c in "${want[@]}"; do
    code=${c%%:*}
    sym=${c#*:}
    [[ $have == *" $sym "* ]] && continue
    [ ${#free[@]} -gt 0 ] || e2e_fail "no key left for the character U+$(printf '%04X' "$code")"
    printf -v sym 'U%04X' "$code"
    defs+=(-e "keycode ${free[0]} = $sym $sym")
    free=("${free[@]:1}")
  done
  [ ${#defs[@]} -eq 0 ] || xmodmap "${defs[@]}"
}

# The desktop's clipboard, as another program gives it: xclip holds TEXT until something else
# takes the clipboard; clip_set returns once it is on offer.
clip_set() {
  printf '%s' "$1" | xclip -selection clipboard -quiet -i >/dev/null 2>&1 &
  wait_until "the clipboard to hold '$1'" _e2e_clip_is "$1"
}
clip_get() {
  xclip -selection clipboard -o 2>/dev/null
}
_e2e_clip_is() { cmp -s <(clip_get) <(printf '%s' "$1"); }

# Waits until a process ends and returns its exit status; fails after $E2E_TIMEOUT seconds.
wait_exit() {
  local end=$((SECONDS + E2E_TIMEOUT))
  while kill -0 "$1" 2>/dev/null; do
    [ "$SECONDS" -lt "$end" ] || e2e_fail "process $1 did not end within $E2E_TIMEOUT s"
    sleep 0.1
  done
  wait "$1"
}

_e2e_ended_or_shown() { ! kill -0 "$1" 2>/dev/null || _e2e_shown "$2"; }

# Waits until a process ends, unless a window whose title matches shows first (a question on
# closing, say): returns 2 then, else the process's exit status.
#   wait_exit_unless PID TITLE-REGEX
wait_exit_unless() {
  wait_until "process $1 to end" _e2e_ended_or_shown "$1" "$2" || e2e_fail "process $1 did not end"
  if kill -0 "$1" 2>/dev/null; then return 2; fi
  wait "$1"
}

# A private folder for the run's files, also its HOME ($work), removed when the script exits,
# together with the program ($pid, while set), the programs in the array pids (when the
# script keeps one), the private Xvfb and its state folder.
make_work() {
  work=$(mktemp -d)
  trap stop_work EXIT
  export HOME="$work/home"
  mkdir -p "$HOME"
}
stop_work() {
  local p
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null || true
  for p in ${pids[@]+"${pids[@]}"}; do kill "$p" 2>/dev/null || true; done
  for p in ${pids[@]+"${pids[@]}"}; do wait "$p" 2>/dev/null || true; done
  kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$work" "${TAVELIN_OWN_STATE:-}"
}
