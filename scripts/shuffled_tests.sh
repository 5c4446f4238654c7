#!/usr/bin/env bash
# Runs every test program with the given ctest labels once more, each as one process with
# its cases in a random order, twice over, the programs side by side: a case must pass
# whatever an earlier case in the same process did, itself included. ctest itself runs one
# case per process.
# Usage: scripts/shuffled_tests.sh <build directory> <label regex> [program to leave out...]
# Each program gets an Xvfb display of its own, so no other program's window covers its
# windows or takes their focus. At most CMAKE_BUILD_PARALLEL_LEVEL programs (every core
# when it is unset) run at once, each with its display; each program's verdict is printed
# as soon as it ends.
set -euo pipefail
build=$1
label=$2
shift 2
left_out=" $* "
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "CMAKE_BUILD_PARALLEL_LEVEL '$jobs' is no count of jobs" >&2
  exit 2
fi

mapfile -t programs < <(ctest --test-dir "$build" -L "$label" --show-only=json-v1 |
  python3 -c 'import json, sys
for program in sorted({t["command"][0] for t in json.load(sys.stdin)["tests"]}): print(program)')

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
kept=()
for program in "${programs[@]}"; do
  [[ "$left_out" == *" $(basename "$program") "* ]] || kept+=("$program")
done
programs=("${kept[@]}")
# Runs a command on a new Xvfb display (its number chosen by the server, so parallel
# starts never collide), then stops the server. The server never resets: a client that
# connects while it resets after its last client left cannot open the display.
on_own_display() {
  local fifo number server status
  fifo=$(mktemp -u) && mkfifo "$fifo"
  Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" 2>/dev/null &
  server=$!
  read -r number <"$fifo"
  rm -f "$fifo"
  status=0
  DISPLAY=":$number" "$@" || status=$?
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null || true
  return "$status"
}

# One program with its display, stopped when it has not ended within the bound (seconds);
# its exit status is left beside its log.
bound=1800
run_shuffled() {
  local program=$1 name status=0
  name=$(basename "$program")
  (cd "$(dirname "$program")" &&
   on_own_display timeout "$bound" "$program" --gtest_shuffle --gtest_repeat=2) \
    >"$logs/$name" 2>&1 || status=$?
  echo "$status" >"$logs/$name.status"
}

# Prints a program's verdict from its status and log.
failed=0
report() {
  local name=$1 status
  status=$(cat "$logs/$name.status" 2>/dev/null || true)
  if [ "$status" = 0 ]; then
    echo "$name passed as one shuffled process"
  else
    failed=1
    echo "$name FAILED as one shuffled process (rerun with the seed below):"
    # timeout's status: the program was stopped at the bound, which no failed check says;
    # the last "[ RUN      ]" line of the tail below names the case it was in.
    [ "$status" != 124 ] ||
      echo "$name had not ended after $bound s and was stopped, in the last case it started"
    grep -E 'Repeating all tests|Randomizing tests. orders|^\[  FAILED  \]' "$logs/$name" || true
    # What each failed check said, which the tail below may no longer hold.
    grep -A6 -E ': Failure$' "$logs/$name" | head -n 80 || true
    tail -n 40 "$logs/$name"
  fi
}

# The programs running, by process id: each one's verdict is printed as it ends, and a new
# program starts only once one of those running has ended.
declare -A running=()
report_next_ended() {
  local ended=
  wait -n -p ended || true
  if [ -z "$ended" ] || [ -z "${running[$ended]:-}" ]; then
    echo "shuffled_tests.sh: lost track of the programs still running" >&2
    exit 2
  fi
  report "${running[$ended]}"
  unset "running[$ended]"
}
for program in "${programs[@]}"; do
  while ((${#running[@]} >= jobs)); do report_next_ended; done
  run_shuffled "$program" &
  running[$!]=$(basename "$program")
done
while ((${#running[@]} > 0)); do report_next_ended; done
exit "$failed"
