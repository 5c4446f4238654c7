#!/usr/bin/env bash
# Plays the client against local stand-ins: tools/game_server.py speaking the packet link
# and tools/http_server.py serving a soundpack of one effect, "bell", both on 127.0.0.1 on
# free ports, so no root is needed. Certificates, soundpack, server logs and the client's
# own configuration directory live in a fresh temporary folder, so the player's ~/.Quendris
# is neither made nor changed; when the client ends (or on Ctrl+C) both servers stop and
# the folder goes, after the servers' logs are printed if the client failed. Installs what
# is missing and builds the client first. Arguments go to the client.
set -euo pipefail
# A shell that ignores SIGINT (one that starts the demo in the background, say) hands that on,
# and bash can then set no trap for it: the script starts again with SIGINT at its default,
# so Ctrl+C still ends the demo the way the trap below says.
if [ -n "$(trap -p INT)" ]; then
  exec env --default-signal=INT "$BASH" "$0" "$@"
fi
cd "$(dirname "$0")/.."

# The servers and the client, stopped on the way out whichever way it comes. The trap is
# set before the folder is made, so no way out leaves the folder behind; once the way out
# has begun, further signals (Ctrl+C pressed again) are ignored, so it always ends with the
# folder removed.
# The client is handed the signal that ended the script (Ctrl+C's SIGINT, so it prints its
# report of it), else SIGTERM, once a second until it ends: one handed on while it was still
# starting could find it ignoring the signal. A client still running after five seconds is
# killed with its session.
folder=""
build=""
servers=()
client=""
launched=""
client_signal=TERM
stop_client() {
  local timer ended
  for _ in 1 2 3 4 5; do
    kill -s "$client_signal" "$client" 2>/dev/null || return 0
    sleep 1 &
    timer=$!
    ended=""
    wait -n -p ended "$client" "$timer" 2>/dev/null || true
    # Started while signals are ignored, the timer ignores SIGTERM as well.
    kill -s KILL "$timer" 2>/dev/null || true
    wait "$timer" 2>/dev/null || true
    [ "$ended" != "$client" ] || return 0
  done
  kill -s KILL -- "$client" "-$client" 2>/dev/null || true
}
# A process and every process below it, parents first.
process_tree() {
  local child
  echo "$1"
  for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
    process_tree "$child"
  done
}
stop() {
  trap '' INT TERM HUP
  # A build still running ends with the script, however the script was stopped: all its
  # processes at once, as Ctrl+C ends them, since the build tool, the compiler driver and
  # the compilers would each go on without their parent.
  if [ -n "$build" ]; then
    # shellcheck disable=SC2046
    kill -s TERM $(process_tree "$build") 2>/dev/null || true
  fi
  # A signal taken between the client's start and the line that records it: $! holds it.
  [ -n "$client" ] || [ -z "$launched" ] || client=$!
  [ -z "$client" ] || stop_client
  if [ ${#servers[@]} -gt 0 ]; then
    kill "${servers[@]}" 2>/dev/null || true
  fi
  wait 2>/dev/null || true
  [ -z "$folder" ] || rm -rf "$folder"
}
trap stop EXIT
trap 'trap "" INT TERM HUP; client_signal=INT; exit 130' INT
trap 'trap "" INT TERM HUP; exit 143' TERM
trap 'trap "" INT TERM HUP; client_signal=HUP; exit 129' HUP

# In the background, so that a signal to the script is taken at once and not once the build
# has ended (bash runs a trap only after the command in front has ended); the way out then
# ends the build. Ctrl+C still reaches the build from the terminal: bash starts a background
# command with SIGINT ignored, and env puts it back. Its standard input stays the terminal's
# for the set-up's questions.
env --default-signal=INT scripts/build_client.sh <&0 &
build=$!
built=0
wait "$build" || built=$?
# Waited for: its process id may now be another's.
build=""
[ "$built" -eq 0 ] || exit "$built"

folder=$(mktemp -d "${TMPDIR:-/tmp}/quendris-demo.XXXXXX")

fail() {
  echo "demo: $1" >&2
  exit 1
}

tools/make_test_certs.sh "$folder/certs"

# The bell: half a second of a fading tone, as Ogg Vorbis, and the gzipped list the
# updater reads (version, size and name on a line; the version is the file's hash).
mkdir -p "$folder/site/soundpack"
python3 -c '
import math, struct, sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setparams((1, 2, 44100, 0, "NONE", ""))
    w.writeframes(b"".join(struct.pack("<h", int(9000 * math.sin(i / 8) * (1 - i / 22050)))
                           for i in range(22050)))
' "$folder/bell.wav"
bell=$folder/site/soundpack/bell.ogg
oggenc -Q -o "$bell" "$folder/bell.wav"
echo "$(sha256sum "$bell" | cut -d' ' -f1) $(stat -c %s "$bell") bell.ogg" |
  gzip -n >"$folder/site/soundpack/file_manifest_audio.txt.gz"

# Port 0: each server takes a free port and prints it once it listens. Their logs are made
# here, before the servers start: the servers' own redirections make them only once their
# processes run, which can be after the first look at them below.
: >"$folder/game_server.log"
: >"$folder/web_host.log"
python3 tools/game_server.py --packet --port 0 --cert "$folder/certs/server.pem" \
  --key "$folder/certs/server.key" >"$folder/game_server.log" 2>&1 &
servers+=($!)
python3 tools/http_server.py "$folder/site" --port 0 >"$folder/web_host.log" 2>&1 &
servers+=($!)

# The port a server names at the end of its first line, which it prints once it listens;
# fails after 30 s or when the server has ended first.
listening_port() {
  local pid=$1 log=$2 name=$3 line deadline=$((SECONDS + 30))
  until [ "$(wc -l <"$log")" -ge 1 ]; do
    kill -0 "$pid" 2>/dev/null || fail "the $name ended before it listened: $(cat "$log")"
    ((SECONDS < deadline)) || fail "the $name did not listen within 30 s: $(cat "$log")"
    sleep 0.1
  done
  line=$(head -n 1 "$log")
  [[ ${line##*:} =~ ^[0-9]+$ ]] || fail "the $name did not start: $(cat "$log")"
  echo "${line##*:}"
}
game_port=$(listening_port "${servers[0]}" "$folder/game_server.log" "game server")
web_port=$(listening_port "${servers[1]}" "$folder/web_host.log" "web host")
echo "Game server on 127.0.0.1:$game_port (packet link), web host on 127.0.0.1:$web_port;" \
  "both stop when the client ends."

# The client finds its configuration directory through HOME alone: a home of its own in
# the folder keeps the player's ~/.Quendris out of the demo. The X display's cookie is
# found through HOME too unless XAUTHORITY names it, so XAUTHORITY names the player's.
cookie=${XAUTHORITY:-$HOME/.Xauthority}
mkdir "$folder/home"

# In the background, so a signal to this script ends it at once; the client then ends
# with the servers. In a session of its own, so Ctrl+C at the terminal reaches the script
# alone, which hands it on: a client that ended of the signal first would leave the shell
# taking the signal for the client's own business and going on as after a failure. bash
# starts it with SIGINT ignored; env puts SIGINT back to its default, so the signal handed
# on ends the client even before the client has set its own handler, late in its start-up.
launched=1
HOME=$folder/home XAUTHORITY=$cookie \
  QUENDRIS_SERVER_HOST=127.0.0.1 QUENDRIS_SERVER_PORT=$game_port \
  QUENDRIS_WEB_HOST=127.0.0.1 QUENDRIS_WEB_PORT=$web_port \
  QUENDRIS_TLS_CA_FILE=$folder/certs/ca.pem \
  setsid env --default-signal=INT build/release/app/quendris "$@" &
client=$!
status=0
wait "$client" || status=$?
# Waited for: its process id may now be another's, so the way out no longer signals it.
client=""
launched=""
if [ "$status" -ne 0 ]; then
  echo "demo: the client ended with status $status." >&2
  echo "demo: the game server's log:" >&2
  cat "$folder/game_server.log" >&2
  echo "demo: the web host's log:" >&2
  cat "$folder/web_host.log" >&2
fi
exit "$status"
