#!/usr/bin/env bash
# The real `zanfly --display window` under Xvfb, driven with xdotool and watched with
# x_window_probe (pixel colours read back from the X server):
#   keys   a key ends the alarm and brings the reveal (green background), a second key ends
#          the program with exit status 0
#   close  closing the window ends the program with exit status 0 and says so
#   close-during-command, x-lost
#          with a command that ignores SIGTERM running
#          (tests/host/command_process/fixtures/hostile_child.sh), closing the window, or the X
#          server going away, ends the program and the command, with nothing of the command
#          left running
#   lines  a command that writes a line and waits for it to show before the next: each line
#          shows as it is written, not at the window's idle look once a second
#   error-held
#          a run-time error report (the 640x200 mode as the start-up mode) stays in the window
#          until a key, and the status is the program's
#   x-lost, x-lost-in-alarm, x-killed
#          the X server going away while a command runs, or during the alarm, or the window's
#          client killed (xkill's way) while a command runs, under --record:
#          the program stops as a closed window does (its exit status, no signal, a notice),
#          with audio.wav whole (its header's lengths those of the file) and every frame a
#          whole PNG
# Every wait is on a condition, bounded by a generous timeout. Exit status 77: skipped.
set -u
zanfly=$1
probe=$2
scenario=$3
# The exit status of a closed window, and of a window whose X connection was lost.
closed_status=0

for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is not installed: skipped"
    exit 77
  fi
done

# Under AddressSanitizer the whole program's leak check would report what the host's X, D-Bus
# and OpenGL libraries keep until exit; our own code's leaks are checked by the unit tests.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

work=$(mktemp -d)
xvfb_pid=""
zanfly_pid=""
cleanup() {
  [ -n "$zanfly_pid" ] && kill "$zanfly_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  echo "--- zanfly's standard error:"
  cat "$work/err" 2>/dev/null
  exit 1
}

# Polls `condition` (a command) every 50 ms for at most `seconds`.
wait_until() {
  local seconds=$1
  shift
  local tries=$((seconds * 20))
  while ! "$@"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.05
  done
}

# Xvfb chooses a free display and writes its number to the file.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
wait_until 20 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"

extra=()
case "$scenario" in
  close-during-command | x-lost | x-killed)
    export HOSTILE_MODE=ignores-term HOSTILE_PIDS="$work/pids"
    COMSPEC="$(cd "$(dirname "$0")/.." && pwd)/command_process/fixtures/hostile_child.sh"
    export COMSPEC
    extra=(--fast --keys 1:x,2:y)
    ;;
esac
case "$scenario" in
  x-lost | x-lost-in-alarm | x-killed) extra+=(--record "$work/rec") ;;
  error-held) extra=(--startup-mode 6) ;;
  lines)
    # Line i: a full block and "line i", then the next once $work/ack<i> exists.
    cat >"$work/lines.sh" <<'EOF2'
#!/bin/sh
[ "$2" = dir ] || exit 0
i=1
while [ $i -le 6 ]; do
  printf '\333 line %d\r\n' $i
  while [ ! -e "$ACK_DIR/ack$i" ]; do sleep 0.01; done
  i=$((i + 1))
done
EOF2
    chmod +x "$work/lines.sh"
    export COMSPEC="$work/lines.sh" ACK_DIR="$work"
    ;;
esac
"$zanfly" --display window --no-sound --scale 1 "${extra[@]}" >"$work/out" 2>"$work/err" &
zanfly_pid=$!

exited() {
  ! kill -0 "$zanfly_pid" 2>/dev/null
}
window=""
window_or_exit() {
  window=$("$probe" find zanfly 250) || exited
}
wait_until 30 window_or_exit
if [ -z "$window" ]; then
  if grep -q "not part of this build" "$work/err"; then
    echo "this build has no window front end yet: skipped"
    exit 77
  fi
  fail "no window appeared"
fi

colour_is() {
  [ "$("$probe" colour "$window" "$2" "$3" 2>/dev/null)" = "$1" ]
}
finish_with_status_0() {
  wait_until 60 exited || fail "zanfly did not end"
  wait "$zanfly_pid"
  local status=$?
  zanfly_pid=""
  [ "$status" -eq "$closed_status" ] || fail "exit status $status, not $closed_status"
}

# The X connection lost (`how`: the server killed, or the window's client): zanfly ends by
# itself, with a closed window's status and a notice.
lose_the_x_connection() {
  if [ "$1" = server ]; then
    kill "$xvfb_pid"
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
  else
    "$probe" kill "$window" || fail "the window's client could not be killed"
  fi
  wait_until 10 exited || fail "zanfly did not end when the X server went away"
  wait "$zanfly_pid"
  local status=$?
  zanfly_pid=""
  [ "$status" -lt 128 ] || fail "ended by signal $((status - 128))"
  [ "$status" -eq "$closed_status" ] || fail "exit status $status, not $closed_status"
  grep -q "the connection to the X display was lost" "$work/err" ||
    fail "no notice that the X connection was lost"
}

# A little-endian 32-bit number at byte `offset` of `file`.
u32_at() {
  od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '
}
bytes_at() {
  od -An -c -j "$2" -N "$3" "$1" | tr -d ' '
}

# audio.wav as the recording's end leaves it: RIFF/WAVE, its data chunk right after the
# format, the header's lengths those of the file, and some sound in it.
wav_is_whole() {
  local wav=$work/rec/audio.wav size
  [ -f "$wav" ] || fail "no audio.wav"
  size=$(stat -c %s "$wav")
  [ "$(bytes_at "$wav" 0 4)$(bytes_at "$wav" 8 8)" = "RIFFWAVEfmt" ] ||
    fail "audio.wav is not a WAV"
  [ "$(bytes_at "$wav" 36 4)" = "data" ] || fail "audio.wav has no data chunk after its format"
  [ "$(u32_at "$wav" 4)" -eq $((size - 8)) ] || fail "audio.wav's RIFF length is not its size"
  [ "$(u32_at "$wav" 40)" -eq $((size - 44)) ] || fail "audio.wav's data length is not its size"
  [ "$size" -gt 44 ] || fail "audio.wav holds no sound"
}

# Every frame a whole PNG: its signature first, its IEND chunk last.
frames_are_whole() {
  local frame count=0
  for frame in "$work/rec/frames"/*.png; do
    [ -f "$frame" ] || fail "no frame was recorded"
    [ "$(od -An -tx1 -N8 "$frame" | tr -d ' ')" = "89504e470d0a1a0a" ] ||
      fail "$frame does not start as a PNG"
    [ "$(tail -c 12 "$frame" | od -An -tx1 | tr -d ' ')" = "0000000049454e44ae426082" ] ||
      fail "$frame does not end with IEND"
    count=$((count + 1))
  done
  [ "$count" -gt 0 ] || fail "no frame was recorded"
}

# Whether none of the command's processes runs (a zombie waiting for its parent has ended).
none_left() {
  local pid state
  for pid in $(cat "$work/pids"); do
    state=$(sed -n 's/.*) \(.\).*/\1/p' "/proc/$pid/stat" 2>/dev/null)
    case "$state" in "" | Z | X) ;; *) return 1 ;; esac
  done
}
command_holds_on() {
  wait_until 30 test -e "$work/pids.ready" || fail "the command did not start"
}

case "$scenario" in
  close-during-command)
    command_holds_on
    "$probe" close "$window"
    finish_with_status_0
    wait_until 30 none_left || fail "the command's processes are left: $(cat "$work/pids")"
    ;;
  x-lost | x-killed)
    command_holds_on
    if [ "$scenario" = x-lost ]; then
      lose_the_x_connection server
    else
      lose_the_x_connection client
    fi
    wait_until 30 none_left || fail "the command's processes are left: $(cat "$work/pids")"
    wav_is_whole
    frames_are_whole
    ;;
  x-lost-in-alarm)
    wait_until 30 colour_is FFFFFF 240 240 || fail "the alarm's first circle did not show"
    lose_the_x_connection server
    wav_is_whole
    frames_are_whole
    ;;
  keys)
    # The alarm: white circles on black in the 640x200 two-colour mode. The first circle's
    # leftmost pixel (240, 100) shows at (240, 240) in the 640x480 window, and stays lit until
    # the circles start again from the smallest.
    wait_until 30 colour_is FFFFFF 240 240 || fail "the alarm's first circle did not show"
    colour_is 000000 8 8 || fail "the alarm's background is not black"
    xdotool key --window "$window" a
    # The reveal: 320x200 four-colour mode on a green background.
    wait_until 30 colour_is 00AA00 8 8 || fail "the reveal's green screen did not show"
    xdotool key --window "$window" b
    finish_with_status_0
    ;;
  lines)
    wait_until 30 colour_is FFFFFF 240 240 || fail "the alarm's first circle did not show"
    xdotool key --window "$window" a
    wait_until 30 colour_is 00AA00 8 8 || fail "the reveal's green screen did not show"
    xdotool key --window "$window" b
    # The reveal leaves the cursor on row 18 (from 1): line i's block is the 320x200 picture's
    # cell (16 + i, 0), x 0 to 15 and y 19.2 * (16 + i) onwards in the 640x480 window.
    started=$(date +%s%N)
    for i in 1 2 3 4 5 6; do
      y=$(((16 + i) * 192 / 10 + 10))
      wait_until 30 eval '! colour_is 00AA00 8 $y' || fail "line $i did not show"
      : >"$work/ack$i"
    done
    elapsed_ms=$((($(date +%s%N) - started) / 1000000))
    [ "$elapsed_ms" -lt 3000 ] || fail "six lines took $elapsed_ms ms to show"
    finish_with_status_0
    ;;
  error-held)
    # "Error 5 at pgm-ctr: 20" in white on row 2: the E's top stroke from (0, 8) in the
    # picture, (2, 20) in the window.
    wait_until 30 colour_is FFFFFF 2 20 || fail "the report did not show"
    sleep 1
    exited && fail "the window closed with the report on it"
    colour_is FFFFFF 2 20 || fail "the report went away"
    xdotool key --window "$window" space
    finish_with_status_0
    ;;
  close)
    wait_until 30 colour_is FFFFFF 240 240 || fail "the alarm's first circle did not show"
    "$probe" close "$window"
    finish_with_status_0
    grep -q "the window was closed" "$work/err" || fail "no notice that the window was closed"
    ;;
  *)
    fail "unknown scenario $scenario"
    ;;
esac
echo "ok: $scenario"
