"""The blocks' GNU Radio Companion definitions, compiled by grcc into a
flowgraph whose format a variable drives."""

import importlib.util
import os
import shutil
import subprocess
import sys
import time

import pmt
import yaml


def compiled(tmp_path, frame_format):
    """The example flowgraph with its variable frame_format set, compiled by
    grcc: the completed run, and the script's path."""
    graph = yaml.safe_load(open(os.environ["RADIOFRAME_EXAMPLE"]))
    variable = next(b for b in graph["blocks"] if b["name"] == "frame_format")
    variable["parameters"]["value"] = repr(frame_format)
    source = tmp_path / "radioframe_loopback.grc"
    source.write_text(yaml.safe_dump(graph))
    grcc = shutil.which("grcc")
    assert grcc is not None, "grcc is not installed (Debian's gnuradio)"
    done = subprocess.run([sys.executable, grcc, "-o", str(tmp_path), str(source)], capture_output=True, text=True)
    return done, tmp_path / "radioframe_loopback.py"


def pdu(data):
    return pmt.cons(pmt.make_dict(), pmt.init_u8vector(len(data), list(data)))


def test_the_format_variable_drives_both_blocks_while_the_flowgraph_runs(tmp_path):
    done, script = compiled(tmp_path, "sx1231")
    assert done.returncode == 0, done.stdout + done.stderr
    found = importlib.util.spec_from_file_location("radioframe_loopback", script)
    example = importlib.util.module_from_spec(found)
    found.loader.exec_module(example)
    tb = example.radioframe_loopback()
    encoder, decoder, debug = tb.radioframe_frame_encoder_0, tb.radioframe_frame_decoder_0, tb.blocks_message_debug_0
    tb.msg_disconnect(tb.blocks_message_strobe_0, "strobe", encoder, "pdus")
    assert (encoder.format(), decoder.format()) == ("sx1231", "sx1231")

    def received():
        return [bytes(pmt.u8vector_elements(pmt.cdr(debug.get_message(i)))) for i in range(debug.num_messages())]

    def send_and_wait(payloads, count):
        for payload in payloads:
            encoder._post(pmt.intern("pdus"), pdu(payload))
        end = time.monotonic() + 20
        while len(received()) < count and time.monotonic() < end:
            time.sleep(0.02)

    first = [b"\xee" + bytes([n]) * n for n in range(1, 21)]
    second = [b"\xdd" + bytes([n]) * n for n in range(1, 21)]
    tb.start()
    send_and_wait(first, len(first))
    # The variable's setter, as a GUI's widget calls it, changes both blocks.
    tb.set_frame_format("cc1101,sync={16}d391,check=CRC-16/XMODEM")
    assert (encoder.format(), decoder.format()) == ("cc1101,sync={16}d391,check=CRC-16/XMODEM",) * 2
    # A frame more pushes the last one out of the modulator's filters.
    send_and_wait(second + [b"\x00"], len(first) + len(second))
    tb.stop()
    tb.wait()
    assert received()[: len(first) + len(second)] == first + second


def test_a_format_that_does_not_parse_stops_grcc(tmp_path):
    done, _ = compiled(tmp_path, "sync={7}7f")
    assert done.returncode != 0
    assert "format_error" in done.stdout + done.stderr
