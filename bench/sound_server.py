"""A private PulseAudio server for the bench scripts: one null sink named "speaker" at 48,000 Hz,
its socket in a folder of the caller's, nothing of the session's touched. Needs pulseaudio and
pulseaudio-utils (pactl)."""
import os
import subprocess
import time


class SoundServer:
    """Started in `folder`; `env` holds what a client needs to reach it (PULSE_SERVER)."""

    def __init__(self, folder, rate=48000):
        socket = os.path.join(folder, "native")
        self.proc = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--system=no",
             "--use-pid-file=no", "-L", f"module-native-protocol-unix socket={socket}",
             "-L", f"module-null-sink sink_name=speaker rate={rate}"],
            env=dict(os.environ, XDG_RUNTIME_DIR=folder, HOME=folder),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.env = {"PULSE_SERVER": f"unix:{socket}"}
        for _ in range(100):
            if subprocess.run(["pactl", "info"], env=dict(os.environ, **self.env),
                              capture_output=True).returncode == 0:
                return
            time.sleep(0.05)
        self.close()
        raise RuntimeError("the PulseAudio server did not start")

    def close(self):
        self.proc.terminate()
        self.proc.wait()
