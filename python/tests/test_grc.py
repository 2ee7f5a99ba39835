"""The example flowgraph, compiled by grcc from each place the blocks are
installed: the source tree, a prefix other than /usr, and (test_pip.py) a
venv. GRC finds the blocks' definitions through GRC_BLOCKS_PATH, as the
GNU Radio guide (docs/gnuradio.md) says."""

import importlib.util
import os
import shutil
import subprocess
import sys
import time

import pmt

from conftest import BIN_DIR, SOURCE_DIR

EXAMPLE = SOURCE_DIR / "examples" / "radioframe_loopback.grc"
# The strobe's frame, as message_debug prints its payload.
PRINTED = "01 a0 11 12 34 56 65 43 21 02 03"


def grcc():
    path = shutil.which("grcc")
    assert path is not None, "grcc is not installed (Debian's gnuradio)"
    return path


def compile_example(out_dir, env, python=sys.executable):
    """The example compiled by grcc, run by `python` (whose packages GRC evaluates with)."""
    compiled = subprocess.run(
        [python, grcc(), "-o", str(out_dir), str(EXAMPLE)], env=env, capture_output=True, text=True
    )
    assert compiled.returncode == 0, compiled.stdout + compiled.stderr
    return out_dir / "radioframe_loopback.py"


def run_example(script, env, python=sys.executable):
    """Runs the compiled example until ten frames came back (at most 60 s),
    then stops it as a user does, with Enter; it must not end by itself.
    (Stopped by a signal instead, GRC's script at times crashes in GNU
    Radio, its handler's wait() racing the main thread's.)"""
    printed = script.parent / "printed.txt"
    with open(printed, "w") as out:
        run = subprocess.Popen([python, "-u", str(script)], env=env, stdin=subprocess.PIPE, stdout=out,
                               stderr=subprocess.STDOUT)  # fmt: skip
        end = time.monotonic() + 60
        while time.monotonic() < end and run.poll() is None and printed.read_text().count(PRINTED) < 10:
            time.sleep(0.1)
        running = run.poll() is None
        try:
            run.communicate(b"\n", timeout=30)
        finally:
            run.kill()
        status = run.returncode
    text = printed.read_text()
    assert running, "the flowgraph ended by itself:\n" + text[-2000:]
    assert status == 0, text[-2000:]
    assert text.count(PRINTED) >= 10, text[-2000:]
    assert "(valid . #f)" not in text


def source_tree_env():
    return dict(
        os.environ,
        GRC_BLOCKS_PATH=str(SOURCE_DIR / "gr-radioframe" / "grc"),
        PYTHONPATH=os.environ.get("PYTHONPATH", ""),
        GR_CONF_LOG_LOG_LEVEL="warn",
    )


def test_the_loopback_example_delivers_200_of_200_frames_sent_back_to_back(tmp_path):
    # The compiled graph itself, its strobe disconnected (its next frame would
    # push a frame stuck in the modulator out), with 200 numbered payloads
    # posted to its encoder at once: each must come back, once, in order.
    script = compile_example(tmp_path, source_tree_env())
    compiled = importlib.util.spec_from_file_location("radioframe_loopback", script)
    example = importlib.util.module_from_spec(compiled)
    compiled.loader.exec_module(example)
    tb = example.radioframe_loopback()
    tb.msg_disconnect(tb.blocks_message_strobe_0, "strobe", tb.radioframe_frame_encoder_0, "pdus")
    payloads = [b"\xee" + n.to_bytes(2, "big") + bytes(n % 50) for n in range(200)]
    tb.start()
    for payload in payloads:
        tb.radioframe_frame_encoder_0._post(pmt.intern("pdus"), pmt.cons(pmt.make_dict(), pmt.init_u8vector(len(payload), list(payload))))
    debug = tb.blocks_message_debug_0

    def received():
        got = (bytes(pmt.u8vector_elements(pmt.cdr(debug.get_message(i)))) for i in range(debug.num_messages()))
        return list(got)

    end = time.monotonic() + 20
    while len(received()) < len(payloads) and time.monotonic() < end:
        time.sleep(0.05)
    time.sleep(0.2)
    tb.stop()
    tb.wait()
    assert received() == payloads


def test_the_example_compiles_and_runs_from_the_source_tree(tmp_path):
    env = source_tree_env()
    run_example(compile_example(tmp_path, env), env)


def test_the_example_compiles_and_runs_from_another_prefix(tmp_path):
    prefix = tmp_path / "prefix"
    for component in ("python", "gnuradio"):
        installed = subprocess.run(
            ["cmake", "--install", str(BIN_DIR.parent), "--prefix", str(prefix), "--component", component],
            capture_output=True, text=True,
        )  # fmt: skip
        assert installed.returncode == 0, installed.stdout + installed.stderr
    blocks = prefix / "share" / "gnuradio" / "grc" / "blocks"
    env = dict(os.environ, PYTHONPATH=str(prefix / "lib" / "python3" / "dist-packages"), GR_CONF_LOG_LOG_LEVEL="warn")
    env.pop("GRC_BLOCKS_PATH", None)
    # Without the path GRC does not know the blocks...
    unknown = subprocess.run([sys.executable, grcc(), "-o", str(tmp_path), str(EXAMPLE)], env=env,
                             capture_output=True, text=True)  # fmt: skip
    assert unknown.returncode != 0
    # ...with it, the example compiles and runs on the installed packages alone.
    env["GRC_BLOCKS_PATH"] = str(blocks)
    out = tmp_path / "out"
    out.mkdir()
    run_example(compile_example(out, env), env)
