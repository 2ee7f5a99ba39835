"""The module as its users' tools see it: the type stubs under mypy --strict
(Debian's mypy), numpydoc docstrings on every function and class, and the
docstrings' examples run as doctests."""

import doctest
import inspect
import os
import re
import shutil
import subprocess
import sys

import pytest

import radioframe
from conftest import SOURCE_DIR, missing

PACKAGE_DIR = os.path.dirname(os.path.dirname(radioframe.__file__))
ALLOWLIST = SOURCE_DIR / "python" / "tests" / "stubtest_allowlist.txt"
BLOCK = re.compile(r"^```python\n(.*?)^```", re.S | re.M)


def readme_examples():
    """The Python examples of the README and the Python guide on the module (GNU Radio
    has no types), as one script."""
    lines = []
    for name in ["README.md", "docs/python.md"]:
        for block in BLOCK.findall((SOURCE_DIR / name).read_text()):
            if ">>> " in block and "gnuradio" not in block:
                lines += [line[4:] for line in block.splitlines() if line.startswith((">>> ", "... "))]
    assert lines
    return "\n".join(lines) + "\n"


# Calls the stubs must refuse, each with mypy's complaint.
WRONG_CALLS = [
    ("radioframe.decode(12345)", 'Argument 1 to "decode" has incompatible type "int"'),
    ("radioframe.scan(b'', form='ascii')", 'Argument "form" to "scan" has incompatible type'),
    ("radioframe.decode_many([''], errors='ignore')", 'Argument "errors" to "decode_many"'),
    ("n: int = radioframe.decode_many([''])[0]", 'expression has type "Optional[str]"'),
    ("m: int = radioframe.scan('')[0].payload", 'expression has type "bytes"'),
    ("radioframe.scan('', format=16)", 'Argument "format" to "scan" has incompatible type "int"'),
    ("g: int = radioframe.guess([''])[0]", 'expression has type "Optional[Format]"'),
]


def test_the_stubs_pass_the_readme_and_refuse_wrong_calls(tmp_path):
    if shutil.which("mypy", path="/usr/bin") is None:
        missing("Debian's mypy is not installed")
    (tmp_path / "readme.py").write_text(readme_examples())
    (tmp_path / "wrong.py").write_text("import radioframe\n" + "".join(f"{call}\n" for call, _ in WRONG_CALLS))
    result = subprocess.run(
        ["/usr/bin/mypy", "--strict", "--no-incremental", "--cache-dir", str(tmp_path / "cache"),
         str(tmp_path / "readme.py"), str(tmp_path / "wrong.py")],
        capture_output=True, text=True, env={**os.environ, "MYPYPATH": PACKAGE_DIR}, cwd=tmp_path, check=False,
    )  # fmt: skip
    errors = [line for line in result.stdout.splitlines() if ": error: " in line]
    assert not [line for line in errors if not line.startswith("wrong.py:")], result.stdout
    for number, (call, complaint) in enumerate(WRONG_CALLS, start=2):
        assert [line for line in errors if line.startswith(f"wrong.py:{number}:") and complaint in line], (
            call,
            result.stdout,
        )


def test_the_stubs_agree_with_the_module():
    result = subprocess.run(
        [sys.executable, "-m", "mypy.stubtest", "--allowlist", str(ALLOWLIST), "radioframe._radioframe"],
        capture_output=True, text=True, env={**os.environ, "MYPYPATH": PACKAGE_DIR}, check=False,
    )  # fmt: skip
    if "No module named mypy" in result.stderr:
        missing("Debian's mypy is not installed")
    assert result.returncode == 0, result.stdout + result.stderr


def documented():
    """Every public function, class and method of the module, with what its docstring must hold."""
    for name in radioframe.__all__:
        value = getattr(radioframe, name)
        if isinstance(value, str):
            continue
        if inspect.isclass(value):
            yield name, value, ("Examples",)
            for member, method in vars(value).items():
                if not member.startswith("_") and callable(method):
                    yield f"{name}.{member}", getattr(value, member), ("Returns", "Examples")
        else:
            yield name, value, ("Parameters", "Returns", "Raises", "Examples")


@pytest.mark.parametrize("name, value, sections", list(documented()), ids=lambda v: v if isinstance(v, str) else "")
def test_every_function_and_class_has_numpydoc_sections(name, value, sections):
    doc = inspect.getdoc(value) or ""
    for section in sections:
        assert re.search(rf"^{section}\n-+$", doc, re.M), f"{name} has no {section} section"
    # A parameter named in the signature is described under Parameters.
    signature = re.match(r"^\w+\((.*?)\)", value.__doc__ or "")
    for parameter in re.findall(r"(\w+): ", signature[1] if signature else ""):
        if parameter != "self":
            assert re.search(rf"^{parameter} : ", doc, re.M), f"{name}: {parameter} undescribed"


def test_the_docstring_examples_run():
    finder = doctest.DocTestFinder()
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
    tests = finder.find(radioframe) + finder.find(radioframe._radioframe)
    for test in tests:
        runner.run(test)
    failed, attempted = runner.summarize(verbose=False)
    assert attempted > 30 and failed == 0
