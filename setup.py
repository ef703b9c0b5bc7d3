"""Builds the compiled part of the Python package, meshprobe._meshprobe, with the project's own
CMake build (the library and the module only), for the interpreter that runs the build. The
package's metadata is in pyproject.toml; its version is the CMake project's."""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE_DIR = Path(__file__).resolve().parent


def project_version():
    """The VERSION of CMakeLists.txt's project(), the one version of everything."""
    text = (SOURCE_DIR / "CMakeLists.txt").read_text()
    match = re.search(r"project\(\s*meshprobe\s+VERSION\s+([0-9][0-9.]*)", text)
    if not match:
        raise RuntimeError("CMakeLists.txt: no project(meshprobe VERSION ...)")
    return match.group(1)


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build_dir = Path(self.build_temp).resolve() / "cmake"
        configure = [
            "cmake", "-S", str(SOURCE_DIR), "-B", str(build_dir),
            "-DCMAKE_BUILD_TYPE=Release",
            "-DMESHPROBE_PYTHON=ON",
            f"-DPython_EXECUTABLE={sys.executable}",
            "-DMESHPROBE_BUILD_TESTS=OFF",
            "-DMESHPROBE_BUILD_BENCH=OFF",
            "-DMESHPROBE_BUILD_TOOLS=OFF",
            "-DMESHPROBE_BUILD_PROGRAMS=OFF",
            "-DMESHPROBE_INSTALL=OFF",
            "-DBUILD_SHARED_LIBS=OFF",
        ]
        if shutil.which("ninja") and "CMAKE_GENERATOR" not in os.environ:
            configure += ["-G", "Ninja"]
        subprocess.run(configure, check=True)
        build = ["cmake", "--build", str(build_dir), "--target", "meshprobe_python"]
        if self.parallel:
            build += ["--parallel", str(self.parallel)]
        subprocess.run(build, check=True)
        built = list((build_dir / "python" / "meshprobe").glob("_meshprobe*.so"))
        if len(built) != 1:
            raise RuntimeError(f"the CMake build made {len(built)} compiled modules, not one")
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)


setup(
    version=project_version(),
    ext_modules=[CMakeExtension("meshprobe._meshprobe")],
    cmdclass={"build_ext": CMakeBuild},
    # Beside, not inside, the build/ that the README's CMake commands use.
    options={"build": {"build_base": "build-pip"}},
)
