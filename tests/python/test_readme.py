"""The README's Python example runs as it stands and prints what it says."""

import contextlib
import io
import re
import shutil

import numpy as np
from conftest import SOURCE_DIR

import meshprobe


def python_section_example():
    readme = (SOURCE_DIR / "README.md").read_text()
    section = readme[readme.index("## Python\n"):]
    section = section[:section.index("\n## ", 1)]
    blocks = re.findall(r"```python\n(.*?)```", section, re.S)
    assert len(blocks) == 1
    return blocks[0]


def test_the_readme_example_runs(tmp_path, monkeypatch):
    shutil.copytree(SOURCE_DIR / "meshes", tmp_path / "meshes")
    monkeypatch.chdir(tmp_path)
    printed = io.StringIO()
    with contextlib.redirect_stdout(printed):
        exec(compile(python_section_example(), "README.md", "exec"), {})
    # The volumes computed with NumPy and the library's agree.
    numpy_total, library_total = map(float, printed.getvalue().split())
    assert np.isclose(numpy_total, library_total, rtol=1e-12)
    quadratic = meshprobe.read(tmp_path / "box-quadratic.msh")
    assert quadratic.elements.shape[1] == 10
    assert (tmp_path / "box-quadratic.vtu").stat().st_size > 0
    assert (tmp_path / "box-quadratic.vtk").stat().st_size > 0
    assert (tmp_path / "box.vtu").stat().st_size > 0
