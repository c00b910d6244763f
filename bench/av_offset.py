#!/usr/bin/env python3
"""How far the shown picture and the heard sound lie apart, through a real sound server.

Starts a PulseAudio server of its own (a null sink, in a temporary folder), records the sink's
monitor with parecord, and runs the real `zanfly` (real time, the terminal front end on a
pseudo-terminal this script reads, --record for the machine times of its frames and its own
audio.wav) through the alarm, a key and the reveal. Then:

- the heard sound against the run's own audio.wav: where it lies in the recording, and whether
  it is the same sample for sample (zanfly at --volume 100 plays the speaker's full scale);
- each frame the terminal was sent (the time its first byte arrived) against the time its
  machine time was heard: the picture-to-sound offset (positive: the picture comes late). The
  reveal's frame is the one that cannot be matched to a wrong pass.

With --headless the run is headless (nobody watches it, and the machine runs a little ahead of
the present): only the heard sound is compared.

    bench/av_offset.py BUILD_DIR [--seconds 8] [--typed | --headless]

Needs pulseaudio and pulseaudio-utils (parecord).
"""
import argparse
import array
import os
import pty
import re
import select
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import wave

from sound_server import SoundServer

RATE = 48000


class Capture:
    """parecord of the sink's monitor; each chunk's arrival on the host's monotonic clock."""

    def __init__(self, env):
        self.proc = subprocess.Popen(
            ["parecord", "--raw", "--format=s16le", f"--rate={RATE}", "--channels=1",
             "--latency-msec=5", "-d", "speaker.monitor"],
            env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.data = bytearray()
        self.anchor = None  # host time of capture sample 0: the earliest that any chunk allows
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        fd = self.proc.stdout.fileno()
        while True:
            chunk = os.read(fd, 4096)
            if not chunk:
                return
            now = time.monotonic()
            self.data += chunk
            start = now - (len(self.data) // 2) / RATE
            if self.anchor is None or start < self.anchor:
                self.anchor = start

    def close(self):
        self.proc.terminate()
        self.thread.join(2)
        return array.array("h", bytes(self.data[: len(self.data) // 2 * 2]))


def run_terminal(zanfly, env, record, key, typed, seconds):
    """zanfly on a pseudo-terminal, `key` seconds into the run a key (scripted, or typed on the
    terminal when `typed`); returns the host time it was started at, the frames it wrote as
    (host time, bytes) and the host time the key was typed (None when scripted)."""
    started = time.monotonic()
    pid, fd = pty.fork()
    if pid == 0:
        keys = [] if typed else ["--keys", f"{key}:a"]
        os.execve(zanfly, [zanfly, "--display", "terminal", "--volume", "100", "--record", record,
                           *keys], dict(env, TERM="xterm-256color"))
    frames = []
    last = 0.0
    typed_at = None
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if typed and typed_at is None and time.monotonic() >= started + key:
            os.write(fd, b"a")
            typed_at = time.monotonic()
        wait = 0.05
        if typed and typed_at is None:
            wait = max(0.0, min(wait, started + key - time.monotonic()))
        ready, _, _ = select.select([fd], [], [], wait)
        if not ready:
            continue
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        now = time.monotonic()
        if frames and now - last < 0.002:
            frames[-1][1].extend(chunk)  # the same frame, split by the pseudo-terminal
        else:
            frames.append((now, bytearray(chunk)))
        last = now
    os.kill(pid, 15)
    try:
        while True:
            os.read(fd, 65536)
    except OSError:
        pass
    os.waitpid(pid, 0)
    return started, frames, typed_at


def run_headless(zanfly, env, record, key, seconds):
    """zanfly headless, a scripted key `key` seconds into the run; stopped after `seconds`."""
    proc = subprocess.Popen([zanfly, "--display", "headless", "--volume", "100", "--record",
                             record, "--keys", f"{key}:a"], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(seconds)
    proc.terminate()
    proc.wait()


def is_reveal(data):
    """Whether a frame sent to the terminal paints the reveal's green (in 256 or 24-bit colour)."""
    return b"48;5;34m" in data or b"48;2;0;170;0m" in data


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--seconds", type=float, default=8.0, help="alarm time before the key")
    parser.add_argument("--typed", action="store_true",
                        help="type the key on the terminal instead of scripting it, and report "
                             "how long its effect took to show")
    parser.add_argument("--headless", action="store_true",
                        help="run headless and compare only the heard sound")
    args = parser.parse_args()
    for tool in ("pulseaudio", "parecord", "pactl"):
        if not shutil.which(tool):
            print(f"{tool} is missing (Debian: pulseaudio, pulseaudio-utils)")
            return 1
    zanfly = os.path.abspath(os.path.join(args.build, "zanfly"))
    folder = tempfile.mkdtemp(prefix="zanfly-av-")
    os.chmod(folder, 0o700)
    server = SoundServer(folder, RATE)
    try:
        env = dict(os.environ, **server.env)
        env.pop("SDL_AUDIODRIVER", None)
        capture = Capture(env)
        # A null sink fresh from its start serves its first playback stream only after a
        # second or two (it is still sleeping through its idle block); a desktop's sink runs.
        time.sleep(2)
        record = os.path.join(folder, "rec")
        key = args.seconds
        if args.headless:
            run_headless(zanfly, env, record, key, key + 2.5)
            started, frames, typed_at = 0.0, [], None
        else:
            started, frames, typed_at = run_terminal(zanfly, env, record, key, args.typed,
                                                     key + 2.5)
        time.sleep(0.3)
        heard = capture.close()
        anchor = capture.anchor
        with wave.open(os.path.join(record, "audio.wav")) as w:
            own = array.array("h", w.readframes(w.getnframes()))
    finally:
        server.close()
    # Where the run's audio lies in what was heard: a stretch of it half a second after its
    # first tone, found byte for byte, then every sample compared.
    first_own = next(i for i, s in enumerate(own) if s != 0)
    probe = first_own + RATE // 2
    needle = own[probe:probe + 256].tobytes()
    haystack = heard.tobytes()
    at = haystack.find(needle)
    while at >= 0 and at % 2:
        at = haystack.find(needle, at + 1)
    if at < 0:
        print("the heard sound holds no stretch of audio.wav: it is not the run's own")
        return 1
    shift = at // 2 - probe
    first_heard = first_own + shift
    start = max(first_own, -shift)
    overlap = min(len(own), len(heard) - shift)
    same = sum(1 for i in range(start, overlap) if own[i] == heard[i + shift])
    print(f"heard sound: {overlap - start} samples from the first tone on, "
          f"{same} the same as audio.wav ({100.0 * same / max(1, overlap - start):.3f} %)")

    # Once the tone queue is full, each pass of the alarm draws its circle right after a tone
    # has ended: the changes lie on the grid of tones (one clock tick each) from the first
    # tone on, and so does the reveal, drawn by the first pass that finds the key.
    tick = 65536 / 1193182
    first_tone = first_own / RATE  # machine time, seconds
    heard_first = anchor + first_heard / RATE  # host time

    def grid_offset(sent):  # sent minus the nearest tone boundary heard, and its index
        k = round((sent - heard_first) / tick)
        return (sent - (heard_first + k * tick)) * 1000.0, k

    offsets = []
    for sent, data in frames:
        machine = first_tone + (sent - heard_first)
        if first_tone + 2.5 <= machine < key - 0.2 and not is_reveal(data):
            offsets.append(grid_offset(sent)[0])
    offsets.sort()
    if offsets:
        print(f"alarm frames: {len(offsets)}; picture minus sound: median "
              f"{offsets[len(offsets) // 2]:.1f} ms, from {offsets[0]:.1f} to {offsets[-1]:.1f} ms")
    reveal = next((t for t, data in frames if is_reveal(data)), None)
    if reveal is not None:
        k = -(-(key - first_tone) // tick)  # the first tone boundary at or after the key
        print(f"reveal frame: picture minus sound "
              f"{(reveal - (heard_first + k * tick)) * 1000.0:.1f} ms; shown "
              f"{(reveal - started - (first_tone + k * tick)) * 1000.0:.0f} ms after its machine "
              "time (at most: machine time 0 is taken as the moment zanfly was started)")
        if typed_at is not None:
            # The typed key enters the keyboard buffer where the program's wait ends (its tone
            # queue full, at the next tone's end, as on the PC), and its pass draws the reveal.
            print(f"typed key to the reveal's first byte on the terminal: "
                  f"{(reveal - typed_at) * 1000.0:.0f} ms, of which up to one tone "
                  f"({tick * 1000.0:.0f} ms) is the program's own wait")
    shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
