"""pip install . in a venv over Debian's Python, offline, with Debian's
setuptools and pybind11: the module and the GNU Radio blocks (their C++ part
too) built by the CMake build's targets, and the example compiled by grcc
from the venv."""

import filecmp
import os
import subprocess
import sys

from conftest import SOURCE_DIR
from test_grc import compile_example, run_example


def test_pip_install_in_a_venv_with_system_site_packages(tmp_path):
    # What the build needs, from Debian (python3-pybind11, python3-setuptools).
    import pybind11  # noqa: F401
    import setuptools  # noqa: F401

    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], check=True)
    python = str(venv / "bin" / "python")
    installed = subprocess.run(
        [python, "-m", "pip", "install", "--no-build-isolation", "--no-index", "--no-deps", str(SOURCE_DIR)],
        capture_output=True,
        text=True,
        env={"PATH": "/usr/bin:/bin", "HOME": str(tmp_path), "PIP_NO_CACHE_DIR": "1"},
    )
    assert installed.returncode == 0, installed.stdout + installed.stderr
    check = (
        "import radioframe, os; print(radioframe.expand('0110'));"
        "print(os.path.dirname(radioframe.__file__));"
        "from gnuradio import radioframe as grf; print(os.path.dirname(grf.__file__));"
        "print(grf.frame_decoder().preamble_bits() == grf.SCAN_DEFAULT_PREAMBLE_BITS)"
    )
    out = subprocess.run([python, "-c", check], capture_output=True, text=True, cwd=tmp_path, env={})
    assert out.returncode == 0, out.stderr
    expanded, where, blocks_where, decoder = out.stdout.split()
    assert expanded == "0001111000"
    assert where.startswith(str(venv)) and blocks_where.startswith(str(venv))
    assert decoder == "True"

    # The extensions are the ones the CMake build's targets made, not compiled apart.
    built = SOURCE_DIR / "build" / "pip" / "cmake" / "python"
    for package, name in [("radioframe", "_radioframe"), ("gnuradio/radioframe", "radioframe_python")]:
        (installed_so,) = (venv / "lib").glob(f"python3*/site-packages/{package}/{name}.*.so")
        (made,) = (built / package).glob(f"{name}.*.so")
        assert filecmp.cmp(installed_so, made, shallow=False), (installed_so, made)

    # Of GNU Radio's package directory the wheel fills gnuradio/radioframe/ alone.
    (record,) = (venv / "lib").glob("python3*/site-packages/radioframe-*.dist-info/RECORD")
    files = [line.split(",")[0] for line in record.read_text().splitlines()]
    in_gnuradio = [f for f in files if f.startswith("gnuradio/")]
    assert in_gnuradio and all(f.startswith("gnuradio/radioframe/") for f in in_gnuradio), in_gnuradio
    assert not any("qa_" in f for f in in_gnuradio)

    # GRC finds the venv's block definitions through GRC_BLOCKS_PATH.
    env = dict(os.environ, GRC_BLOCKS_PATH=str(venv / "share" / "gnuradio" / "grc" / "blocks"),
               GR_CONF_LOG_LOG_LEVEL="warn")  # fmt: skip
    env.pop("PYTHONPATH", None)
    out_dir = tmp_path / "example"
    out_dir.mkdir()
    run_example(compile_example(out_dir, env, python), env, python)
