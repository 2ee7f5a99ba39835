"""The extension radioframe._radioframe: the binding and the library's own
sources, compiled together; the metadata is in pyproject.toml."""

import re
from pathlib import Path

from pybind11.setup_helpers import Pybind11Extension, build_ext
from setuptools import setup

ROOT = Path(__file__).resolve().parent
LIBRARY = sorted(str(p.relative_to(ROOT)) for p in (ROOT / "lib" / "src").glob("*.cpp"))

# The project's version, as CMake's project() gives it to the programs.
VERSION = re.search(r"project\(radioframe VERSION ([0-9.]+)", (ROOT / "CMakeLists.txt").read_text())[1]

extension = Pybind11Extension(
    "radioframe._radioframe",
    [*sorted(str(p.relative_to(ROOT)) for p in (ROOT / "python" / "src").glob("*.cpp")), *LIBRARY],
    include_dirs=["lib/include", "programs/shell"],
    define_macros=[("RADIOFRAME_VERSION", f'"{VERSION}"')],
    cxx_std=20,
)

setup(
    ext_modules=[extension],
    cmdclass={"build_ext": build_ext},
    package_dir={"": "python"},
    packages=["radioframe", "gnuradio.radioframe"],
    package_data={"radioframe": ["py.typed", "*.pyi"]},
    data_files=[("share/gnuradio/grc/blocks", [str(p.relative_to(ROOT)) for p in sorted((ROOT / "python" / "grc").glob("*.yml"))])],
    options={"build": {"build_base": "build/pip"}, "egg_info": {"egg_base": "build/pip"}},
    zip_safe=False,
)
