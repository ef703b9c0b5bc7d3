"""cmake --install puts the package where Debian's /usr/bin/python3 finds it by itself."""

import os
import subprocess
import sys

import pytest

BUILD_DIR = os.environ.get("MESHPROBE_BUILD_DIR")
CMAKE = os.environ.get("MESHPROBE_CMAKE", "cmake")
CLEAN_ENVIRONMENT = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}


def interpreter_path():
    return subprocess.run([sys.executable, "-c", "import sys; print('\\n'.join(sys.path))"],
                          check=True, stdout=subprocess.PIPE, text=True,
                          env=CLEAN_ENVIRONMENT).stdout.split()


@pytest.mark.skipif(BUILD_DIR is None, reason="needs the build directory (CTest names it)")
@pytest.mark.parametrize("prefix", ["/usr", "/usr/local"])
def test_the_installed_package_is_on_the_interpreters_path(tmp_path, prefix):
    root = tmp_path / "root"
    # Everything, so that a module linked with the shared library finds it (by its RPATH).
    subprocess.run([CMAKE, "--install", BUILD_DIR, "--prefix", prefix], check=True,
                   stdout=subprocess.DEVNULL, env=dict(os.environ, DESTDIR=str(root)))
    installed = sorted(root.rglob("meshprobe/__init__.py"))
    assert len(installed) == 1
    package_dir = installed[0].parent
    names = {path.name for path in package_dir.iterdir()}
    assert {"__init__.py", "__init__.pyi", "_meshprobe.pyi", "meshio_plugin.py",
            "py.typed"} <= names
    assert any(name.startswith("_meshprobe.") and name.endswith(".so") for name in names)
    site = "/" + str(package_dir.parent.relative_to(root))
    assert site.startswith(prefix + "/lib/")
    assert site in interpreter_path()
    # The installed copy imports and works from there, without the build tree.
    check = ("import meshprobe; m = meshprobe.Mesh([[0, 0, 0]] * 5, [[1, 2, 3, 4]], [1]); "
             "print(meshprobe.__file__); print(m.elements.tolist())")
    result = subprocess.run([sys.executable, "-c", check], check=True, stdout=subprocess.PIPE,
                            text=True, cwd=tmp_path,
                            env=dict(CLEAN_ENVIRONMENT, PYTHONPATH=str(package_dir.parent)))
    assert result.stdout.splitlines() == [str(installed[0]), "[[1, 2, 3, 4]]"]
