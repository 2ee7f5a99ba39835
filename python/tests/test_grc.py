"""The example flowgraph: compiled by grcc and run headless for a bounded time."""

import os
import shutil
import signal
import subprocess
import sys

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
    run = subprocess.Popen(
        [sys.executable, "-u", str(script)], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True
    )
    try:
        out, err = run.communicate(timeout=60)
    except subprocess.TimeoutExpired:
        # It should end when it has received its bits; past the bound it is stopped.
        run.send_signal(signal.SIGTERM)
        out, err = run.communicate(timeout=10)
        pytest.fail("the flowgraph did not end by itself within 60 s:\n" + err)
    assert run.returncode == 0, err
    # message_debug prints each PDU's payload as hex bytes.
    frames = out.count("01 a0 11 12 34 56 65 43 21 02 03")
    assert frames >= 10, out[-2000:]
