#!/usr/bin/env bash
# The real `zanfly --display window` under Xvfb: how soon its window is up after the process
# starts (five runs), and the processor it uses, thread by thread, during the alarm and while
# the reveal waits for the second key.
#   bench/window_run.sh ZANFLY X_WINDOW_PROBE
# (X_WINDOW_PROBE is built as tests/host/window/x_window_probe in the build directory.)
set -eu
zanfly=$1
probe=$2

work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")"

echo "window up after the process starts (ms), five runs:"
for _ in 1 2 3 4 5; do
  "$probe" launch zanfly -- "$zanfly" --display window --no-sound 2>/dev/null
done

# Processor seconds of every thread of process $1, one "tid name ticks" line each.
threads() {
  for task in /proc/"$1"/task/*; do
    echo "$(basename "$task") $(tr ' ' '_' <"$task/comm") $(awk '{print $14 + $15}' "$task/stat")"
  done
}
# Prints the share of a core that the process used over $2 seconds, the busy threads apart.
measure() {
  local pid=$1 seconds=$2 label=$3 ticks
  ticks=$(getconf CLK_TCK)
  threads "$pid" >"$work/before"
  sleep "$seconds"
  threads "$pid" >"$work/after"
  join "$work/before" "$work/after" | awk -v s="$seconds" -v t="$ticks" -v label="$label" '
    { used = ($5 - $3) / t / s * 100; total += used
      if (used > 0) printf "  %-14s thread %-8s %6.2f %% of a core\n", $2, $1, used }
    END { printf "%s: %.2f %% of a core in all\n", label, total }'
}

"$zanfly" --display window --no-sound >/dev/null 2>&1 &
pid=$!
window=$("$probe" find zanfly 30000)
sleep 1
measure "$pid" 5 "alarm (circles, tones, warning)"
xdotool key --window "$window" a
sleep 1
measure "$pid" 10 "reveal waiting for the second key"
kill "$pid"
