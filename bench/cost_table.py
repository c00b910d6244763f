#!/usr/bin/env python3
"""What waiting costs, per front end and phase, with the emulator's figures beside them.

Runs the real `zanfly` (real time, sound on: through the host's own sound server or device, none
on a machine without sound, or with --sound-server a private PulseAudio server's null sink)
headless, in a terminal (tmux) and in a window (Xvfb), and DOSBox running our own equivalent DOS
programs (../shared/anchors/dosbox: ALARM.COM for the alarm, POLL.COM for the final wait), and
prints for each phase the processor share of the process and all its threads (the kernel's CPU
clock of the process, to the nanosecond; utime+stime ticks from /proc where it is missing), the
wake-ups per second of each thread (voluntary context switches) with its own share (schedstat),
what the same wake-ups cost bare threads on this machine (zanfly_bench_wake_floor: the part of
the figure that no work inside the wake-ups can remove), the peak memory (VmHWM), the
window's time to map, and zanfly's key latency (from zanfly_bench_idle_cost: a key pushed while
the machine thread sleeps in the final wait, until the poll takes it).

    bench/cost_table.py BUILD_DIR [ANCHOR_DIR] [--seconds N] [--rounds N] [--sound-server]

Needs Xvfb, tmux, xdotool (and pulseaudio, pulseaudio-utils for --sound-server); for the
emulator's column dosbox and nasm, scripts/packages-bench.txt (without them that column is left
out).
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from sound_server import SoundServer

TICK = os.sysconf("SC_CLK_TCK")


def threads(pid):
    """tid -> (name, run time in ns, voluntary switches) for every thread of `pid`: the run time
    from the scheduler's own account (schedstat), utime+stime ticks where that is missing."""
    out = {}
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except FileNotFoundError:
        return out
    for tid in tids:
        try:
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                stat = f.read()
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                status = f.read()
        except (FileNotFoundError, ProcessLookupError):
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        run_ns = (int(fields[11]) + int(fields[12])) * 1_000_000_000 // TICK
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                run_ns = int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError, ValueError, IndexError):
            pass
        switches = 0
        for line in status.splitlines():
            if line.startswith("voluntary_ctxt_switches"):
                switches = int(line.split()[1])
        label = "main" if tid == str(pid) else name
        out[tid] = (label, run_ns, switches)
    return out


def peak_mb(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM"):
                    return int(line.split()[1]) / 1024
    except FileNotFoundError:
        pass
    return float("nan")


def process_cpu_ns(pid):
    """The processor time of the whole process (every thread, also those gone), to the
    nanosecond: the kernel's CPU clock of the process (MAKE_PROCESS_CPUCLOCK(pid, SCHED))."""
    try:
        return time.clock_gettime_ns(((~pid) << 3) | 2)
    except OSError:
        return None


def measure(pid, seconds):
    """CPU % of a core over `seconds`, and per thread (busiest first) the wake-ups a second and
    the CPU % of a core."""
    before = threads(pid)
    cpu_before = process_cpu_ns(pid)
    start = time.monotonic()
    time.sleep(seconds)
    cpu_after = process_cpu_ns(pid)
    after = threads(pid)
    wall = time.monotonic() - start
    cpu = 0.0
    wakes = []
    for tid, (name, run_ns, switches) in after.items():
        old = before.get(tid, (name, 0, 0))
        cpu += (run_ns - old[1]) / 1e9
        wakes.append(((switches - old[2]) / wall, name, 100.0 * (run_ns - old[1]) / 1e9 / wall))
    if cpu_before is not None and cpu_after is not None:
        cpu = (cpu_after - cpu_before) / 1e9  # the clock's figure, not the ticks'
    wakes.sort(reverse=True)
    return 100.0 * cpu / wall, wakes


def wake_text(wakes):
    shown = [f"{name} {rate:.0f} ({share:.2f} %)" for rate, name, share in wakes
             if rate >= 0.5][:4]
    return ", ".join(shown) if shown else "none"


def written_bytes(pid):
    """Bytes the process has written so far (every thread, /proc's wchar)."""
    try:
        with open(f"/proc/{pid}/io") as f:
            for line in f:
                if line.startswith("wchar:"):
                    return int(line.split()[1])
    except (FileNotFoundError, PermissionError, ProcessLookupError):
        pass
    return 0


def start_in_tmux(session, command, env=None):
    """Runs the shell `command` in a new detached tmux session of 80x25 (one of that name gone
    first); the pid of its pane's process."""
    subprocess.run(["tmux", "kill-session", "-t", session], stderr=subprocess.DEVNULL)
    subprocess.run(["tmux", "new-session", "-d", "-s", session, "-x", "80", "-y", "25", command],
                   check=True, env=env)
    return int(subprocess.run(["tmux", "display", "-p", "-t", session, "#{pane_pid}"],
                              capture_output=True, text=True, check=True).stdout)


def wake_floor(build, wakes, seconds, terminal_bytes=0.0):
    """What the same wake-ups cost with no work in them: zanfly_bench_wake_floor runs one bare
    thread for each of zanfly's threads (at its rate), measured the same way. In a terminal the
    busiest thread (the one that presents) also writes what zanfly wrote a second, spread over
    its wake-ups, to a tmux pane of the same size: the kernel's share of the frames."""
    shown = [(rate, name) for rate, name, _ in wakes if rate >= 0.5]
    if not shown:
        return 0.0
    rates = [f"{rate:.2f}" for rate, _ in shown]
    if terminal_bytes > 0:
        rates[0] += f":{round(terminal_bytes / shown[0][0])}"
    command = [os.path.join(build, "bench", "zanfly_bench_wake_floor"), str(seconds + 2), *rates]
    if terminal_bytes > 0:
        session = f"zanfly-floor-{os.getpid()}"
        pid = start_in_tmux(session, "exec " + " ".join(command))
        time.sleep(1)
        cpu, _ = measure(pid, seconds)
        subprocess.run(["tmux", "kill-session", "-t", session], stderr=subprocess.DEVNULL)
        return cpu
    proc = subprocess.Popen(command)
    time.sleep(1)
    cpu, _ = measure(proc.pid, seconds)
    proc.wait()
    return cpu


class Xvfb:
    def __init__(self):
        read, write = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
            pass_fds=(write,), stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            self.display = ":" + f.readline().strip()

    def close(self):
        self.proc.terminate()
        self.proc.wait()


def run_zanfly(kind, zanfly, probe, env, seconds, rows):
    """Alarm, then a key, then the final wait; one row per phase."""
    mapped = ""
    if kind == "headless":
        key_at = 1 + seconds + 0.5
        proc = subprocess.Popen([zanfly, "--display", "headless", "--keys", f"{key_at}:a"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        pid = proc.pid
        press = None
    elif kind == "terminal":
        session = f"zanfly-bench-{os.getpid()}"
        pid = start_in_tmux(session, f"exec {zanfly} --display terminal 2>/dev/null", env)
        proc = None

        def press():
            subprocess.run(["tmux", "send-keys", "-t", session, "a"], check=True)
    else:
        launched = subprocess.run([probe, "launch", "zanfly", "--", zanfly, "--display", "window",
                                   "--no-sound"], capture_output=True, text=True, env=env)
        mapped = launched.stdout.strip()
        proc = subprocess.Popen([zanfly, "--display", "window"], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, env=env)
        pid = proc.pid
        window = subprocess.run([probe, "find", "zanfly", "30000"], capture_output=True,
                                text=True, env=env).stdout.strip()

        def press():
            subprocess.run(["xdotool", "key", "--window", window, "a"], check=True, env=env)
    time.sleep(1)
    written = written_bytes(pid)
    cpu, wakes = measure(pid, seconds)
    byte_rate = (written_bytes(pid) - written) / seconds if kind == "terminal" else 0.0
    rows.append((kind, "alarm", cpu, wakes, peak_mb(pid), mapped, byte_rate))
    if press:
        press()
    # The tones still queued play out (up to 1.8 s), and the device rests after a second of
    # silence: the final wait is measured after that.
    time.sleep(3.5 if press else 4)
    written = written_bytes(pid)
    cpu, wakes = measure(pid, seconds)
    byte_rate = (written_bytes(pid) - written) / seconds if kind == "terminal" else 0.0
    rows.append((kind, "final wait", cpu, wakes, peak_mb(pid), "", byte_rate))
    if kind == "terminal":
        subprocess.run(["tmux", "kill-session", "-t", session], stderr=subprocess.DEVNULL)
    else:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            proc.kill()


def run_dosbox(anchor, env, seconds, rows):
    work = tempfile.mkdtemp()
    try:
        for name in ("alarm", "poll"):
            subprocess.run(["nasm", "-f", "bin", os.path.join(anchor, f"{name}.asm"), "-o",
                            os.path.join(work, f"{name.upper()}.COM")], check=True)
        for program, phase in (("ALARM.COM", "alarm"), ("POLL.COM", "final wait")):
            dos_env = dict(env, SDL_AUDIODRIVER="dummy")
            for _ in range(3):  # DOSBox now and then fails to open the display: once more
                proc = subprocess.Popen(
                    ["dosbox", "-conf", os.path.join(anchor, "dos-default.conf"), "-c",
                     f"mount c {work}", "-c", "c:", "-c", program],
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=dos_env, cwd=work)
                time.sleep(2)
                if proc.poll() is None:
                    break
            cpu, wakes = measure(proc.pid, seconds)
            rows.append(("DOSBox", phase, cpu, wakes, peak_mb(proc.pid), "", 0.0))
            proc.kill()
            proc.wait()
    finally:
        shutil.rmtree(work, ignore_errors=True)


def key_latency(build):
    out = subprocess.run([os.path.join(build, "bench", "zanfly_bench_idle_cost")],
                         capture_output=True, text=True).stdout
    for line in out.splitlines():
        if line.startswith("key seen after"):
            return line.split(":", 1)[1].strip()
    return "?"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("anchor", nargs="?", default=None)
    parser.add_argument("--seconds", type=float, default=15.0)
    parser.add_argument("--rounds", type=int, default=1,
                        help="rounds of every configuration; the table shows medians")
    parser.add_argument("--only", choices=("headless", "terminal", "window", "DOSBox"))
    parser.add_argument("--sound-server", action="store_true",
                        help="play zanfly's sound through a private PulseAudio server's null "
                             "sink (needs pulseaudio) instead of SDL's dummy driver")
    args = parser.parse_args()
    if args.anchor is None:
        # The team's shared anchors sit beside the repository (or beside its worktrees).
        here = os.path.dirname(os.path.abspath(__file__))
        for up in ("../..", "../../.."):
            candidate = os.path.join(here, up, "shared", "anchors", "dosbox")
            if os.path.isdir(candidate):
                args.anchor = candidate
                break
    zanfly = os.path.abspath(os.path.join(args.build, "zanfly"))
    probe = os.path.abspath(os.path.join(args.build, "tests", "host", "window", "x_window_probe"))
    xvfb = Xvfb()
    env = dict(os.environ, DISPLAY=xvfb.display)
    env.pop("WAYLAND_DISPLAY", None)
    server = None
    if args.sound_server:
        server_folder = tempfile.mkdtemp()
        server = SoundServer(server_folder)
        env.update(server.env)
    rounds = []
    try:
        for _ in range(max(1, args.rounds)):
            rows = []
            for kind in ("headless", "terminal", "window"):
                if args.only in (None, kind):
                    run_zanfly(kind, zanfly, probe, env, args.seconds, rows)
            if (args.only in (None, "DOSBox") and shutil.which("dosbox") and
                    shutil.which("nasm") and args.anchor):
                run_dosbox(os.path.abspath(args.anchor), env, args.seconds, rows)
            rounds.append(rows)
    finally:
        xvfb.close()
        if server:
            server.close()
            shutil.rmtree(server_folder, ignore_errors=True)
    if not (shutil.which("dosbox") and shutil.which("nasm") and args.anchor):
        print("(no emulator column: dosbox, nasm or the anchors are missing)")
    # Per row: the median CPU share over the rounds, with that round's other figures.
    rows = []
    for i in range(len(rounds[0])):
        ranked = sorted((r[i] for r in rounds), key=lambda row: row[2])
        rows.append(ranked[len(ranked) // 2])
    precise = process_cpu_ns(os.getpid()) is not None
    resolution = ("CPU from the process's CPU clock (ns)" if precise else
                  f"CPU resolution {100.0 / TICK / args.seconds:.2f} %")
    sound = ("a private PulseAudio server's null sink" if server else
             "the host's own server or device, if any")
    print(f"{args.seconds:g} s per phase, {len(rounds)} round(s), medians; {resolution}; "
          f"sound through {sound}; wake-ups a second of the busiest threads, each with its "
          "CPU % of a core")
    print(f"zanfly key latency (final wait, machine thread asleep): {key_latency(args.build)}")
    print("bare wake-ups: the same threads waking as often with no work in them "
          "(zanfly_bench_wake_floor), what this machine charges for the wake-ups alone; "
          "in the terminal also writing the same bytes to a tmux pane (KiB/s)")
    print("| front end | phase | CPU % of a core | bare wake-ups % | wake-ups/s per thread (CPU %) "
          "| peak MB | mapped ms |")
    print("|---|---|---|---|---|---|---|")
    for kind, phase, cpu, wakes, peak, mapped, byte_rate in rows:
        floor = ""
        if kind != "DOSBox":
            floor = f"{wake_floor(args.build, wakes, args.seconds, byte_rate):.2f}"
            if byte_rate > 0:
                floor += f" (writing {byte_rate / 1024:.1f})"
        print(f"| {kind} | {phase} | {cpu:.2f} | {floor} | {wake_text(wakes)} | {peak:.1f} "
              f"| {mapped} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
