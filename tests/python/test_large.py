"""A box of 10^6 tetrahedra: its tables reach Python without a copy and without a Python loop
per record (its read time is measured by hand, see the README)."""

import tracemalloc

import numpy as np
import pytest
from conftest import run_meshgen

import meshprobe

CUBES = 56  # 6 * 56^3 = 1,053,696 tetrahedra


@pytest.fixture(scope="module")
def large_box(tmp_path_factory):
    return run_meshgen(tmp_path_factory.mktemp("large") / "large.aneu", CUBES)


def test_a_million_tetrahedra_reach_numpy_without_copies(large_box):
    mesh = meshprobe.read(large_box)
    elements = mesh.elements
    assert elements.shape == (6 * CUBES**3, 4)
    assert mesh.points.shape == ((CUBES + 1) ** 3 + 1, 3)
    # NumPy reports its allocations to tracemalloc: taking every table again, a copy of the
    # elements alone would be 16 MB.
    tracemalloc.start()
    tables = [getattr(mesh, name) for name in
              ["points", "elements", "materials", "boundary", "borders", "summits",
               "element_ids", "boundary_ids"] for _ in range(3)]
    _, peak = tracemalloc.get_traced_memory()
    tracemalloc.stop()
    assert peak < 256 * 1024
    assert all(not table.flags.owndata for table in tables)
    assert np.shares_memory(tables[3], elements)
    assert elements.ctypes.data == mesh.element_ids.ctypes.data
    # The views are whole: the last record is the file's last element.
    with open(large_box) as text:
        lines = text.read().splitlines()
    element_header = 1 + (CUBES + 1) ** 3
    last = lines[element_header + 6 * CUBES**3].split()
    assert elements[-1].tolist() == [int(value) for value in last[1:]]
    assert mesh.materials[-1] == int(last[0])
