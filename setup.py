"""The extensions radioframe._radioframe and gnuradio.radioframe.radioframe_python,
built by the project's own CMake build (the targets of python/CMakeLists.txt and
gr-radioframe/), which compiles them as `cmake --build` does; the metadata is in
pyproject.toml."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext
from setuptools.command.build_py import build_py

ROOT = Path(__file__).resolve().parent


class CMakeExtension(Extension):
    """An extension that a target of the CMake build makes: `target`, written
    to `directory` of the build tree."""

    def __init__(self, name, target, directory):
        super().__init__(name, sources=[])
        self.target = target
        self.directory = directory


def extensions():
    """The module, and the GNU Radio blocks written in C++ where GNU Radio's
    development files are installed (as the CMake build finds them)."""
    made = [CMakeExtension("radioframe._radioframe", "_radioframe", "python/radioframe")]
    if subprocess.run(["pkg-config", "--exists", "gnuradio-runtime"], check=False).returncode == 0:
        made.append(CMakeExtension("gnuradio.radioframe.radioframe_python", "radioframe_python",
                                   "python/gnuradio/radioframe"))  # fmt: skip
    return made


class cmake_build_ext(build_ext):
    """Configures the CMake build once (Release, for the Python that runs pip,
    without tests or install rules), builds each extension's target and copies
    the library it wrote to where setuptools puts the extension."""

    def run(self):
        self.cmake_dir = ROOT / "build" / "pip" / "cmake"
        generator = ["-G", "Ninja"] if shutil.which("ninja") else []
        subprocess.run(
            ["cmake", "-S", str(ROOT), "-B", str(self.cmake_dir), *generator, "-DCMAKE_BUILD_TYPE=Release",
             "-DRADIOFRAME_TESTS=OFF", "-DRADIOFRAME_INSTALL=OFF", f"-DPython3_EXECUTABLE={sys.executable}"],
            check=True,
        )  # fmt: skip
        targets = [target for ext in self.extensions for target in ("--target", ext.target)]
        jobs = str(len(os.sched_getaffinity(0)))
        subprocess.run(["cmake", "--build", str(self.cmake_dir), *targets, "--parallel", jobs], check=True)
        super().run()

    def build_extension(self, ext):
        (built,) = (self.cmake_dir / ext.directory).glob(ext.target + ".*.so")
        destination = Path(self.get_ext_fullpath(ext.name))
        destination.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, destination)


class build_py_without_tests(build_py):
    """The packages without the blocks' qa_*.py tests."""

    def find_package_modules(self, package, package_dir):
        return [m for m in super().find_package_modules(package, package_dir) if not m[1].startswith("qa_")]


setup(
    ext_modules=extensions(),
    cmdclass={"build_ext": cmake_build_ext, "build_py": build_py_without_tests},
    package_dir={"": "python", "gnuradio.radioframe": "gr-radioframe/python/radioframe"},
    packages=["radioframe", "gnuradio.radioframe"],
    package_data={"radioframe": ["py.typed", "*.pyi"]},
    data_files=[("share/gnuradio/grc/blocks", [str(p.relative_to(ROOT)) for p in sorted((ROOT / "gr-radioframe" / "grc").glob("*.yml"))])],
    options={"build": {"build_base": "build/pip"}, "egg_info": {"egg_base": "build/pip"}},
    zip_safe=False,
)
