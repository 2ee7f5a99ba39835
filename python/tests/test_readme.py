"""The README's Python examples: every ```python block with >>> lines is a
doctest, run in order in one namespace, as one session would run them."""

import doctest
import importlib.util
import re

from conftest import REQUIRED, SOURCE_DIR

BLOCK = re.compile(r"^```python\n(.*?)^```", re.S | re.M)


def test_readme_python_examples():
    readme = (SOURCE_DIR / "README.md").read_text()
    blocks = [b for b in BLOCK.findall(readme) if ">>> " in b]
    assert blocks, "README.md has no Python examples"
    parser = doctest.DocTestParser()
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
    session = {}
    for number, block in enumerate(blocks, start=1):
        if "from gnuradio" in block and importlib.util.find_spec("gnuradio") is None:
            # Where the tests are required, GNU Radio must be there to run its examples.
            assert not REQUIRED, "GNU Radio is not installed (RADIOFRAME_TESTS_REQUIRED is set)"
            continue
        test = parser.get_doctest(block, session, f"README.md python block {number}", "README.md", 0)
        runner.run(test, clear_globs=False)
        session = test.globs
    failed, attempted = runner.summarize(verbose=False)
    assert attempted > 0 and failed == 0
