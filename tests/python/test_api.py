"""The API as help() and editors show it: docstrings for every public name, and type stubs that
name exactly what the module has."""

import ast
import inspect
from pathlib import Path

import pytest

import meshprobe
from meshprobe import _meshprobe

PACKAGE = Path(meshprobe.__file__).parent


def stub_names(path, class_name=None):
    tree = ast.parse(path.read_text())
    body = tree.body
    if class_name is not None:
        body = next(node.body for node in body
                    if isinstance(node, ast.ClassDef) and node.name == class_name)
    names = set()
    for node in body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            names.add(node.name)
        elif isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name):
            names.add(node.target.id)
    return names


def public(names):
    return {name for name in names if not name.startswith("_")}


def test_the_stubs_name_what_the_module_has():
    assert public(stub_names(PACKAGE / "_meshprobe.pyi")) == public(dir(_meshprobe))
    members = public(name for name in dir(_meshprobe.Mesh))
    assert public(stub_names(PACKAGE / "_meshprobe.pyi", "Mesh")) == members
    assert (PACKAGE / "py.typed").exists()
    assert set(meshprobe.__all__) <= set(dir(meshprobe))


@pytest.mark.parametrize("name", sorted(public(dir(_meshprobe.Mesh))))
def test_every_method_and_table_has_a_docstring(name):
    member = inspect.getattr_static(meshprobe.Mesh, name)
    assert inspect.getdoc(member) or inspect.getdoc(getattr(meshprobe.Mesh, name))


def test_help_shows_the_api():
    text = inspect.getdoc(meshprobe.Mesh)
    assert "placeholder node" in text
    for function in [meshprobe.read, meshprobe.from_meshio, meshprobe.to_meshio,
                     meshprobe.register_meshio]:
        assert len(inspect.getdoc(function)) > 40, function
    assert "path: a str or os.PathLike" in meshprobe.read.__doc__
