"""pip install . in a venv over Debian's Python, offline, with Debian's
setuptools and pybind11."""

import subprocess
import sys

import pytest

from conftest import SOURCE_DIR


def test_pip_install_in_a_venv_with_system_site_packages(tmp_path):
    pytest.importorskip("pybind11")
    pytest.importorskip("setuptools")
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
        "print(os.path.dirname(radioframe.__file__))"
    )
    out = subprocess.run([python, "-c", check], capture_output=True, text=True, cwd=tmp_path, env={})
    assert out.returncode == 0, out.stderr
    expanded, where = out.stdout.split()
    assert expanded == "0001111000"
    assert where.startswith(str(venv))
