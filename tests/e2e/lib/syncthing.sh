# Sourced by an end-to-end script that syncs a folder between two "machines" of this one:
# two Syncthing instances, a and b, with homes and ports of their own, that share one folder
# ("notes") and know each other at fixed local addresses (no discovery, relays, NAT or
# reports). Scans are asked for (st_scan) rather than watched for, so that a script knows when
# a change has been seen.
#   st_start DIR   homes DIR/st-a, DIR/st-b; folders DIR/a, DIR/b; both running, connected
#   st_pause / st_resume     cut the two off from each other and connect them again
#   st_scan SIDE   that side looks at its folder now (returns when it has)
#   st_pids        the instances' pids (for E2E_IDLE_SKIP: they are never idle for long)
# A lock file beside an open document is left out of the sync (.stignore), as a user does.
declare -A st_ids=() st_listen=() st_gui=() st_pid=()

_st_free_ports() {
  python3 -c '
import socket
ss = [socket.socket() for _ in range(4)]
for s in ss:
    s.bind(("127.0.0.1", 0))
print(" ".join(str(s.getsockname()[1]) for s in ss))'
}

_st_config() { # SIDE FOLDER
  local s=$1
  cat >"$st_dir/st-$s/config.xml" <<XML
<configuration version="36">
    <folder id="notes" label="notes" path="$2" type="sendreceive" rescanIntervalS="3600" fsWatcherEnabled="false">
        <device id="${st_ids[a]}"></device>
        <device id="${st_ids[b]}"></device>
        <maxConflicts>10</maxConflicts>
    </folder>
    <device id="${st_ids[a]}" name="alpha" compression="metadata"><address>tcp://127.0.0.1:${st_listen[a]}</address></device>
    <device id="${st_ids[b]}" name="beta" compression="metadata"><address>tcp://127.0.0.1:${st_listen[b]}</address></device>
    <gui enabled="true" tls="false"><address>127.0.0.1:${st_gui[$s]}</address><apikey>key-$s</apikey></gui>
    <options>
        <listenAddress>tcp://127.0.0.1:${st_listen[$s]}</listenAddress>
        <globalAnnounceEnabled>false</globalAnnounceEnabled>
        <localAnnounceEnabled>false</localAnnounceEnabled>
        <relaysEnabled>false</relaysEnabled>
        <natEnabled>false</natEnabled>
        <startBrowser>false</startBrowser>
        <urAccepted>-1</urAccepted>
        <autoUpgradeIntervalH>0</autoUpgradeIntervalH>
        <crashReportingEnabled>false</crashReportingEnabled>
        <reconnectionIntervalS>1</reconnectionIntervalS>
        <setLowPriority>false</setLowPriority>
    </options>
</configuration>
XML
}

# st_api SIDE METHOD PATH: a call of that side's REST interface; its answer on stdout.
st_api() { curl -fsS -m 30 -X "$2" -H "X-API-Key: key-$1" "http://127.0.0.1:${st_gui[$1]}$3"; }
_st_other() { if [ "$1" = a ]; then echo b; else echo a; fi; }
_st_connected() {
  st_api "$1" GET /rest/system/connections 2>/dev/null | python3 -c '
import json, sys
sys.exit(0 if any(c["connected"] for c in json.load(sys.stdin)["connections"].values()) else 1)'
}
_st_both_connected() { _st_connected a && _st_connected b; }
_st_both_cut() { ! _st_connected a && ! _st_connected b; }

st_start() {
  st_dir=$1
  local ports s
  read -r -a ports <<<"$(_st_free_ports)"
  st_gui[a]=${ports[0]} st_gui[b]=${ports[1]} st_listen[a]=${ports[2]} st_listen[b]=${ports[3]}
  for s in a b; do
    mkdir -p "$st_dir/$s/.stfolder"
    printf '.~lock.*\n' >"$st_dir/$s/.stignore"
    st_ids[$s]=$(syncthing generate --home="$st_dir/st-$s" --no-default-folder 2>&1 |
      sed -n 's/.*Device ID: *//p')
    [ -n "${st_ids[$s]}" ] || { echo "syncthing generate made no device for $s" >&2; return 1; }
  done
  for s in a b; do
    _st_config "$s" "$st_dir/$s"
    syncthing serve --home="$st_dir/st-$s" --no-browser --no-restart --no-upgrade \
      >"$st_dir/st-$s.log" 2>&1 &
    st_pid[$s]=$!
  done
  wait_until "the two Syncthing instances to connect" _st_both_connected
}
st_pids() { echo "${st_pid[a]} ${st_pid[b]}"; }
st_pause() {
  st_api a POST "/rest/system/pause?device=${st_ids[b]}" &&
    st_api b POST "/rest/system/pause?device=${st_ids[a]}" &&
    wait_until "the two Syncthing instances to be cut off" _st_both_cut
}
st_resume() {
  st_api a POST "/rest/system/resume?device=${st_ids[b]}" &&
    st_api b POST "/rest/system/resume?device=${st_ids[a]}" &&
    wait_until "the two Syncthing instances to connect again" _st_both_connected
}
st_scan() { st_api "$1" POST "/rest/db/scan?folder=notes"; }
st_stop() {
  local s
  for s in a b; do [ -n "${st_pid[$s]:-}" ] && kill "${st_pid[$s]}" 2>/dev/null; done
  for s in a b; do [ -n "${st_pid[$s]:-}" ] && wait "${st_pid[$s]}" 2>/dev/null; done
  return 0
}
