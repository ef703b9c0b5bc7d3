"""Shared fixtures of the Python module's tests: the sample meshes, meshgen boxes, and the
reference that meshdump takes from MeshLoader's store for a mesh file."""

import json
import os
import subprocess
from pathlib import Path

import numpy as np
import pytest

SOURCE_DIR = Path(os.environ.get("MESHPROBE_SOURCE_DIR", Path(__file__).resolve().parents[2]))
BUILD_DIR = SOURCE_DIR / "build"
MESHGEN = Path(os.environ.get("MESHPROBE_MESHGEN", BUILD_DIR / "tools" / "meshgen"))
MESHTOOL = Path(os.environ.get("MESHPROBE_MESHTOOL", BUILD_DIR / "meshtool"))
MESHDUMP = Path(os.environ.get("MESHPROBE_MESHDUMP", BUILD_DIR / "python" / "meshdump"))

SAMPLES = sorted((SOURCE_DIR / "meshes").iterdir()) + [SOURCE_DIR / "myfile.aneu"]


def sample_id(path):
    return path.name


def run_meshgen(path, *cubes, file_format="aneu"):
    subprocess.run(
        [str(MESHGEN), "--format", file_format, "-o", str(path), *map(str, cubes)], check=True
    )
    return path


@pytest.fixture(scope="session")
def box(tmp_path_factory):
    """A meshgen box of 4 x 3 x 2 cubes (144 tetrahedra), ANEU."""
    return run_meshgen(tmp_path_factory.mktemp("box") / "box.aneu", 4, 3, 2)


@pytest.fixture(scope="session")
def larger_box(tmp_path_factory):
    """A box of 24^3 cubes (82,944 tetrahedra), whose tables take some megabytes."""
    return run_meshgen(tmp_path_factory.mktemp("larger") / "box.aneu", 24, 24, 24)


@pytest.fixture(scope="session")
def box_neu(tmp_path_factory):
    """The same box as NEU (boundary records of four ids)."""
    return run_meshgen(tmp_path_factory.mktemp("box") / "box.neu", 4, 3, 2, file_format="neu")


@pytest.fixture(params=SAMPLES, ids=sample_id)
def sample(request):
    return request.param


@pytest.fixture(params=[path.name for path in SAMPLES] + ["box.aneu", "box.neu"])
def mesh_file(request, box, box_neu):
    """Every sample mesh and both meshgen boxes."""
    boxes = {"box.aneu": box, "box.neu": box_neu}
    if request.param in boxes:
        return boxes[request.param]
    return next(path for path in SAMPLES if path.name == request.param)


_references = {}


def reference(path):
    """What MeshLoader's store gives for the file: tables, queries, neighbours, geometry, and the
    tables after Insertion (see meshdump.cpp)."""
    key = str(path)
    if key not in _references:
        output = subprocess.run(
            [str(MESHDUMP), key], check=True, stdout=subprocess.PIPE
        ).stdout
        _references[key] = json.loads(output)
    return _references[key]


def rows(records, dtype=np.int32):
    """A list of equally long lists as a 2-D array, (0, 0) when there are none."""
    return np.array(records, dtype=dtype).reshape(len(records), -1)


def bits(values):
    """float64 values as their bit patterns, so that comparisons are exact (-0.0 and NaN too)."""
    return np.ascontiguousarray(values, dtype=np.float64).view(np.uint64)
