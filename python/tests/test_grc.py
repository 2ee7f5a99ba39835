"""The example flowgraph: compiled by grcc and run headless for a bounded time."""

import os
import shutil
import signal
import subprocess
import sys
import time

import pytest

from conftest import SOURCE_DIR


def test_loopback_example_compiles_and_receives_its_frames(tmp_path):
    grcc = shutil.which("grcc")
    if grcc is None:
        pytest.skip("grcc is not installed")
    env = dict(os.environ, GRC_BLOCKS_PATH=str(SOURCE_DIR / "python" / "grc"))
    example = SOURCE_DIR / "examples" / "radioframe_loopback.grc"
    compiled = subprocess.run([grcc, "-o", str(tmp_path), str(example)], env=env, capture_output=True, text=True)
    assert compiled.returncode == 0, compiled.stdout + compiled.stderr
    script = tmp_path / "radioframe_loopback.py"
    printed = tmp_path / "printed.txt"
    frame = "01 a0 11 12 34 56 65 43 21 02 03"
    with open(printed, "w") as out:
        run = subprocess.Popen([sys.executable, "-u", str(script)], env=env, stdout=out, stderr=subprocess.STDOUT)
        # It sends a frame every 50 ms until stopped: stopped once ten came back,
        # or after 60 s.
        end = time.monotonic() + 60
        while time.monotonic() < end and run.poll() is None and printed.read_text().count(frame) < 10:
            time.sleep(0.1)
        running = run.poll() is None
        run.send_signal(signal.SIGTERM)
        status = run.wait(timeout=30)
    text = printed.read_text()
    assert running, "the flowgraph ended by itself:\n" + text[-2000:]
    assert status == 0, text[-2000:]
    assert text.count(frame) >= 10, text[-2000:]
    assert "(valid . #f)" not in text
