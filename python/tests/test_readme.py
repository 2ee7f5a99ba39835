"""The Python examples of the README and of the Python and GNU Radio guides:
every ```python block with >>> lines is a doctest, run in order in one
namespace (the README's, then each guide's), as one session would run them."""

import doctest
import importlib.util
import re

from conftest import REQUIRED, SOURCE_DIR

# The files whose examples run, in the order of the session.
FILES = ["README.md", "docs/python.md", "docs/gnuradio.md"]

BLOCK = re.compile(r"^```python\n(.*?)^```", re.S | re.M)


def test_readme_python_examples():
    parser = doctest.DocTestParser()
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
    session = {}
    for name in FILES:
        blocks = [b for b in BLOCK.findall((SOURCE_DIR / name).read_text()) if ">>> " in b]
        assert blocks, f"{name} has no Python examples"
        for number, block in enumerate(blocks, start=1):
            if "from gnuradio" in block and importlib.util.find_spec("gnuradio") is None:
                # Where the tests are required, GNU Radio must be there to run its examples.
                assert not REQUIRED, "GNU Radio is not installed (RADIOFRAME_TESTS_REQUIRED is set)"
                continue
            test = parser.get_doctest(block, session, f"{name} python block {number}", name, 0)
            runner.run(test, clear_globs=False)
            session = test.globs
    failed, attempted = runner.summarize(verbose=False)
    assert attempted > 0 and failed == 0
