#!/usr/bin/env python3
"""The terminal front end's output rate and CPU during the alarm phase, measured on the real
program: zanfly runs in a pseudo-terminal of 100x30 cells of 10x20 pixels for a number of
seconds of its alarm, every byte it writes is counted, and the CPU time and the wake-ups
(voluntary context switches) of its main thread and the CPU time of the whole process are read
from /proc. Then a SIGTERM ends it. With no sound (as here) the machine thread presents each
picture at the end of the pass that drew it, and the main thread only waits for keys: the
process's figure holds the front end's work.

Usage: bench/terminal_pty_rate.py [path/to/zanfly] [seconds] [zanfly options...]
       (default build/zanfly, 10 s; e.g. "--pixels sixel" after the seconds)
"""
import fcntl
import os
import select
import signal
import struct
import sys
import termios
import time


def cpu_seconds(stat_path):
    with open(stat_path) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def process_cpu_seconds(pid):
    """The whole process's processor time (every thread), to the nanosecond: the kernel's CPU
    clock of the process (MAKE_PROCESS_CPUCLOCK(pid, SCHED)); the ticks of /proc where missing."""
    try:
        return time.clock_gettime_ns(((~pid) << 3) | 2) / 1e9
    except OSError:
        return cpu_seconds(f"/proc/{pid}/stat")


def wakeups(status_path):
    with open(status_path) as f:
        for line in f:
            if line.startswith("voluntary_ctxt_switches:"):
                return int(line.split()[1])
    return 0


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else "build/zanfly"
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
    pid, master = os.forkpty()
    if pid == 0:
        os.environ.setdefault("TERM", "xterm-256color")
        os.execv(binary, [binary, "--no-sound", "--display", "terminal"] + sys.argv[3:])
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 100, 1000, 600))
    os.kill(pid, signal.SIGWINCH)
    start = time.monotonic()
    warm_up = 2.0  # the first frame paints the whole screen; measure the steady alarm after it
    counted = 0
    cpu_start = None
    while True:
        now = time.monotonic()
        if cpu_start is None and now - start >= warm_up:
            cpu_start = (cpu_seconds(f"/proc/{pid}/task/{pid}/stat"),
                         process_cpu_seconds(pid), now,
                         wakeups(f"/proc/{pid}/task/{pid}/status"))
            counted = 0
        if cpu_start is not None and now - cpu_start[2] >= seconds:
            break
        ready, _, _ = select.select([master], [], [], 0.1)
        if ready:
            try:
                counted += len(os.read(master, 65536))
            except OSError:
                break
    elapsed = time.monotonic() - cpu_start[2]
    front_end_cpu = cpu_seconds(f"/proc/{pid}/task/{pid}/stat") - cpu_start[0]
    process_cpu = process_cpu_seconds(pid) - cpu_start[1]
    front_end_wakeups = wakeups(f"/proc/{pid}/task/{pid}/status") - cpu_start[3]
    os.kill(pid, signal.SIGTERM)
    # Keep reading: the terminal is given back on the way out.
    while os.waitpid(pid, os.WNOHANG) == (0, 0):
        if select.select([master], [], [], 0.1)[0]:
            try:
                os.read(master, 65536)
            except OSError:
                pass
    print(f"alarm phase, {elapsed:.1f} s on a 100x30 terminal:")
    print(f"  output        {counted / elapsed / 1024:.2f} KiB/s ({counted} bytes)")
    print(f"  main thread   {100 * front_end_cpu / elapsed:.1f} % CPU")
    print(f"  process CPU   {100 * process_cpu / elapsed:.2f} % (all threads)")
    print(f"  main thread   {front_end_wakeups / elapsed:.1f} wake-ups a second")


if __name__ == "__main__":
    main()
