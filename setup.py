"""The extension radioframe._radioframe: the binding and the library's own
sources, compiled together; the metadata is in pyproject.toml."""

from pathlib import Path

from pybind11.setup_helpers import Pybind11Extension, build_ext
from setuptools import setup

ROOT = Path(__file__).resolve().parent
LIBRARY = sorted(str(p.relative_to(ROOT)) for p in (ROOT / "lib" / "src").glob("*.cpp"))

extension = Pybind11Extension(
    "radioframe._radioframe",
    ["python/src/module.cpp", *LIBRARY],
    include_dirs=["lib/include", "programs/shell"],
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
