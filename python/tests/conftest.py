"""What the tests share: the built programs, run as a user runs them, and
generated inputs.

Where RADIOFRAME_TESTS_REQUIRED is set (ctest sets it in a build configured
with RADIOFRAME_REQUIRE_TOOLS), a program or tool that is missing fails the
test instead of skipping it."""

import os
import pathlib
import random
import subprocess

import pytest

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[2]
BIN_DIR = pathlib.Path(os.environ.get("RADIOFRAME_BIN_DIR", SOURCE_DIR / "build" / "default" / "bin"))


REQUIRED = os.environ.get("RADIOFRAME_TESTS_REQUIRED", "") not in ("", "0")


def missing(what):
    """Skips the test for want of `what`, or fails it where the tests are required."""
    if REQUIRED:
        pytest.fail(f"{what} (RADIOFRAME_TESTS_REQUIRED is set)")
    pytest.skip(what)


def _skip_fails(report):
    """Where the tests are required, a skip (pytest.skip, importorskip) is a failure."""
    if REQUIRED and report.skipped and not hasattr(report, "wasxfail"):
        reason = report.longrepr[2] if isinstance(report.longrepr, tuple) else report.longrepr
        report.outcome = "failed"
        report.longrepr = f"skipped, but RADIOFRAME_TESTS_REQUIRED is set: {reason}"


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    _skip_fails((yield).get_result())


@pytest.hookimpl(hookwrapper=True)
def pytest_make_collect_report(collector):
    _skip_fails((yield).get_result())


def program(name):
    path = BIN_DIR / name
    if not path.exists():
        missing(f"{path} is not built")
    return str(path)


def run(name, *args, stdin=None):
    """The program's standard output, standard error and status."""
    result = subprocess.run(
        [program(name), *args], input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False
    )
    return result.stdout, result.stderr, result.returncode


def printed(name, *args):
    """What the program prints, as text without a final newline; it must succeed quietly."""
    out, err, status = run(name, *args)
    assert (status, err) == (0, b""), (name, args, status, err)
    return out.decode("latin-1").removesuffix("\n")


def random_bits(rng, n, alphabet="01"):
    return "".join(rng.choice(alphabet) for _ in range(n))


def random_body(rng, payload_bytes=None, shortest=0):
    """A frame's bytes from the length byte on: the length byte and the payload."""
    n = rng.randrange(shortest, 40) if payload_bytes is None else payload_bytes
    return bytes([n]) + rng.randbytes(n)


def flip(rng, bits, count):
    bits = list(bits)
    for _ in range(count):
        i = rng.randrange(len(bits))
        bits[i] = "1" if bits[i] == "0" else "0"
    return "".join(bits)


@pytest.fixture
def rng():
    return random.Random(1729)
