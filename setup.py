"""The extension radioframe._radioframe: the binding and the library's own
sources, compiled together; the metadata is in pyproject.toml."""

import re
import subprocess
from pathlib import Path

from pybind11.setup_helpers import Pybind11Extension, build_ext
from setuptools import setup
from setuptools.command.build_py import build_py

ROOT = Path(__file__).resolve().parent
LIBRARY = sorted(str(p.relative_to(ROOT)) for p in (ROOT / "lib" / "src").glob("*.cpp"))

# The project's version, as CMake's project() gives it to the programs.
VERSION = re.search(r"project\(radioframe VERSION ([0-9.]+)", (ROOT / "CMakeLists.txt").read_text())[1]

extension = Pybind11Extension(
    "radioframe._radioframe",
    [*sorted(str(p.relative_to(ROOT)) for p in (ROOT / "python" / "src").glob("*.cpp")), *LIBRARY],
    include_dirs=["lib/include"],
    define_macros=[("RADIOFRAME_VERSION", f'"{VERSION}"')],
    cxx_std=20,
)


def gnuradio_blocks():
    """The GNU Radio blocks written in C++ (gnuradio.radioframe.radioframe_python),
    where GNU Radio's development files are installed: gr-radioframe/'s sources
    and the library's, as its CMake build compiles them."""
    if subprocess.run(["pkg-config", "--exists", "gnuradio-runtime"], check=False).returncode != 0:
        return []
    module = ROOT / "gr-radioframe"
    sources = [*module.glob("lib/*.cc"), *module.glob("python/radioframe/bindings/*.cc")]
    defines = ["FMT_SHARED", "SPDLOG_COMPILED_LIB", "SPDLOG_FMT_EXTERNAL", "SPDLOG_SHARED_LIB", "GR_MPLIB_GMP"]
    return [
        Pybind11Extension(
            "gnuradio.radioframe.radioframe_python",
            [*sorted(str(p.relative_to(ROOT)) for p in sources), *LIBRARY],
            include_dirs=["lib/include", "gr-radioframe/include"],
            define_macros=[(name, None) for name in defines],
            libraries=["gnuradio-runtime", "gnuradio-pmt", "spdlog", "fmt"],
            cxx_std=20,
        )
    ]


class build_py_without_tests(build_py):
    """The packages without the blocks' qa_*.py tests."""

    def find_package_modules(self, package, package_dir):
        return [m for m in super().find_package_modules(package, package_dir) if not m[1].startswith("qa_")]


setup(
    ext_modules=[extension, *gnuradio_blocks()],
    cmdclass={"build_ext": build_ext, "build_py": build_py_without_tests},
    package_dir={"": "python", "gnuradio.radioframe": "gr-radioframe/python/radioframe"},
    packages=["radioframe", "gnuradio.radioframe"],
    package_data={"radioframe": ["py.typed", "*.pyi"]},
    data_files=[("share/gnuradio/grc/blocks", [str(p.relative_to(ROOT)) for p in sorted((ROOT / "gr-radioframe" / "grc").glob("*.yml"))])],
    options={"build": {"build_base": "build/pip"}, "egg_info": {"egg_base": "build/pip"}},
    zip_safe=False,
)
