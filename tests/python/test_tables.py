"""The tables as NumPy arrays: the same values as MeshLoader's store, views of the mesh's own
memory that keep it alive, and a Mesh built from arrays that checks every value."""

import gc

import numpy as np
import pytest
from conftest import bits, reference, rows

import meshprobe

TETRA_POINTS = np.array([[0, 0, 0], [0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1], [1, 1, 1]], float)


def tetra_mesh():
    return meshprobe.Mesh(TETRA_POINTS, [[1, 2, 3, 4], [2, 3, 4, 5]], [5, 6], [[1, 2, 3]], [7])


def test_tables_equal_the_stores(mesh_file):
    expected = reference(mesh_file)
    mesh = meshprobe.read(mesh_file)
    assert mesh.points.dtype == np.float64
    assert np.array_equal(bits(mesh.points), bits(expected["points"]))
    assert mesh.summits.dtype == np.bool_
    assert mesh.summits.tolist() == expected["summits"]
    assert mesh.elements.dtype == np.int32
    assert np.array_equal(mesh.elements, rows(expected["elements"]))
    assert mesh.materials.dtype == np.int32
    assert mesh.materials.tolist() == expected["materials"]
    assert np.array_equal(mesh.boundary, rows(expected["boundary"]))
    assert mesh.borders.tolist() == expected["borders"]
    # The flat form holds the same ids; the offsets of a uniform table are computed.
    assert np.array_equal(mesh.element_ids, mesh.elements.ravel())
    width = mesh.elements.shape[1]
    assert np.array_equal(mesh.element_offsets, np.arange(len(mesh.elements) + 1) * width)
    assert np.array_equal(mesh.boundary_ids, mesh.boundary.ravel())


def test_a_format_argument_overrides_the_extension(tmp_path, sample):
    copy = tmp_path / "mesh.txt"
    copy.write_bytes(sample.read_bytes())
    file_format = "aneu" if sample.suffix == ".aneu" else "neu"
    assert np.array_equal(meshprobe.read(copy, file_format).elements,
                          meshprobe.read(sample).elements)
    assert np.array_equal(meshprobe.read(str(copy), format=file_format).points,
                          meshprobe.read(sample).points)


def test_arrays_view_the_tables_without_copying():
    mesh = tetra_mesh()
    for name in ["points", "summits", "elements", "materials", "boundary", "borders",
                 "element_ids", "boundary_ids"]:
        first, second = getattr(mesh, name), getattr(mesh, name)
        assert not first.flags.owndata, name
        assert first.ctypes.data == second.ctypes.data, name
        assert np.shares_memory(first, second), name
    assert np.shares_memory(mesh.elements, mesh.element_ids)


def test_arrays_keep_the_tables_alive():
    mesh = tetra_mesh()
    points, elements, summits = mesh.points, mesh.elements, mesh.summits
    del mesh
    gc.collect()
    # Memory that was freed would have been taken by these allocations.
    clutter = [np.full(18, 7.0) for _ in range(1000)]
    assert np.array_equal(points, TETRA_POINTS)
    assert elements.tolist() == [[1, 2, 3, 4], [2, 3, 4, 5]]
    assert summits.tolist() == [False, True, True, True, False, False]
    del clutter


def test_arrays_are_read_only():
    mesh = tetra_mesh()
    with pytest.raises(ValueError):
        mesh.elements[0, 0] = 3
    with pytest.raises(ValueError):
        mesh.points[1] = 5.0
    assert mesh.elements[0, 0] == 1


def test_refine_leaves_earlier_arrays_as_they_were():
    mesh = tetra_mesh()
    before_points, before_elements = mesh.points, mesh.elements
    copy = mesh.copy()
    mesh.refine()
    assert mesh.elements.shape == (2, 10)
    assert before_elements.tolist() == [[1, 2, 3, 4], [2, 3, 4, 5]]
    assert np.array_equal(before_points, TETRA_POINTS)
    # A copy shares the tables until one of the two changes, and does not see the change.
    assert copy.elements.shape == (2, 4)
    assert len(mesh.points) > len(copy.points)


def test_rebuilt_from_its_arrays_a_mesh_is_the_same():
    mesh = tetra_mesh()
    again = meshprobe.Mesh(mesh.points, mesh.elements, mesh.materials, mesh.boundary,
                           mesh.borders)
    for name in ["points", "summits", "elements", "materials", "boundary", "borders"]:
        assert np.array_equal(getattr(again, name), getattr(mesh, name)), name
    assert again.summits.tolist() == [False, True, True, True, False, False]


def test_optional_tables_and_other_integer_types():
    mesh = meshprobe.Mesh(TETRA_POINTS.astype(np.float32), np.array([[1, 2, 3, 4]], np.uint16),
                          np.array([3], np.int64))
    assert mesh.boundary.shape == (0, 3) and mesh.borders.shape == (0,)
    assert mesh.elements.dtype == np.int32 and mesh.materials.tolist() == [3]
    empty = meshprobe.Mesh([[0, 0, 0]], np.zeros((0, 4), np.int32), [])
    assert empty.points.shape == (1, 3) and empty.elements.shape == (0, 4)
    assert repr(empty) == ("<meshprobe.Mesh: 0 nodes, 0 elements of 4 nodes, "
                           "0 boundary elements of 3 nodes>")


BAD_ARRAYS = {
    "points None": (dict(points=None), TypeError, "points: expected an array, found None"),
    "points of strings": (dict(points=[["a", "b", "c"]]), TypeError, "points: expected numbers"),
    "points of two columns": (dict(points=np.zeros((3, 2))), ValueError,
                              "points: expected shape (nodes + 1, 3), found (3, 2)"),
    "points without placeholder row": (dict(points=TETRA_POINTS[1:] + 1), ValueError,
                                       "row 0 is the placeholder node"),
    "no points": (dict(points=np.zeros((0, 3))), ValueError, "at least row 0"),
    "infinite coordinate": (dict(points=np.vstack([TETRA_POINTS[:2], [[0, np.inf, 0]],
                                                   TETRA_POINTS[3:]])),
                            ValueError, "points: row 2 holds inf, not a finite number"),
    "undefined coordinate": (dict(points=np.vstack([TETRA_POINTS[:5], [[np.nan, 0, 0]]])),
                             ValueError, "points: row 5 holds nan, not a finite number"),
    "elements None": (dict(elements=None), TypeError, "elements: expected an array, found None"),
    "elements of floats": (dict(elements=[[1.0, 2, 3, 4]]), TypeError, "expected integers"),
    "elements 1-D": (dict(elements=[1, 2, 3, 4]), ValueError, "elements: expected shape"),
    "negative node id": (dict(elements=[[1, 2, -3, 4]]), ValueError, "node id -3, which is not"),
    "node id past the table": (dict(elements=[[1, 2, 3, 6]]), ValueError,
                               "names node id 6, which is not a row of points (0 to 5)"),
    "node id past int32": (dict(elements=[[1, 2, 3, 2**40]]), ValueError, "does not fit int32"),
    "huge unsigned id": (dict(elements=np.array([[1, 2, 3, 2**63]], np.uint64)), ValueError,
                         "does not fit int32"),
    "materials None": (dict(materials=None), TypeError, "materials: expected one id per row"),
    "materials too short": (dict(materials=[1]), ValueError,
                            "materials: expected shape (2,), one per row of elements"),
    "boolean materials": (dict(materials=[True, False]), TypeError, "expected numbers"),
    "borders without boundary rows": (dict(borders=[1, 2]), ValueError,
                                      "borders: expected shape (1,)"),
    "boundary node past the table": (dict(boundary=[[1, 2, 9]]), ValueError,
                                     "boundary: record 0 names node id 9"),
}


@pytest.mark.parametrize("change, error, message", BAD_ARRAYS.values(), ids=BAD_ARRAYS.keys())
def test_bad_arrays_are_refused(change, error, message):
    arguments = dict(points=TETRA_POINTS, elements=[[1, 2, 3, 4], [2, 3, 4, 5]], materials=[5, 6],
                     boundary=[[1, 2, 3]], borders=[7])
    arguments.update(change)
    with pytest.raises(error) as raised:
        meshprobe.Mesh(**arguments)
    assert message in str(raised.value)


def test_records_of_different_lengths_come_as_offsets_and_ids():
    mesh = meshprobe.Mesh(TETRA_POINTS, [1, 2, 3, 4, 2, 3, 4, 5, 1], [5, 6],
                          element_offsets=[0, 4, 9])
    with pytest.raises(ValueError, match="use element_offsets and element_ids instead"):
        mesh.elements
    assert mesh.element_offsets.tolist() == [0, 4, 9]
    assert mesh.element_ids.tolist() == [1, 2, 3, 4, 2, 3, 4, 5, 1]
    assert np.shares_memory(mesh.element_offsets, mesh.element_offsets)
    assert mesh.materials.tolist() == [5, 6]
    assert "2 elements of different lengths" in repr(mesh)



# Six points of a prism on the unit triangle, and a seventh for a tetrahedron on its top.
PRISM_POINTS = np.array([[0, 0, 0], [0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1], [1, 0, 1],
                         [0, 1, 1], [0, 0, 2]], float)


def mixed_mesh(store_records=False):
    """A prism and a tetrahedron; a triangle and a quadrangle."""
    mesh = meshprobe.Mesh(PRISM_POINTS, [1, 2, 3, 4, 5, 6, 4, 5, 6, 7], [1, 2],
                          [1, 3, 2, 1, 2, 5, 4], [8, 9], element_offsets=[0, 6, 10],
                          boundary_offsets=[0, 3, 7])
    mesh.store_records = store_records
    return mesh


MIXED_TABLES = {
    "elements": (lambda mesh: mesh.elements, "elements: the table mixes 1 tetrahedron and 1 prism",
                 "element_offsets and element_ids", [("wedge", [[0, 1, 2, 3, 4, 5]]),
                                                     ("tetra", [[3, 4, 5, 6]])]),
    "boundary": (lambda mesh: mesh.boundary,
                 "boundary: the table mixes 1 triangle and 1 quadrangle",
                 "boundary_offsets and boundary_ids", [("triangle", [[0, 2, 1]]),
                                                       ("quad", [[0, 1, 4, 3]])]),
}


@pytest.mark.parametrize("table", MIXED_TABLES.keys())
def test_tables_of_several_kinds_name_cell_blocks(table):
    """No 2-D array holds cells of several kinds: the error names what gives them."""
    rows_of, mixes, instead, blocks = MIXED_TABLES[table]
    mesh = mixed_mesh()
    with pytest.raises(ValueError) as raised:
        rows_of(mesh)
    message = str(raised.value)
    assert message.startswith(mixes) and "cell_blocks() gives an array per kind" in message
    assert f"use {instead} instead" in message
    found = [(meshio, ids.tolist()) for _, meshio, _, ids, _ in mesh.cell_blocks()]
    assert all(block in found for block in blocks), found
    # Records read as the store's are all of one kind, whatever their lengths.
    with pytest.raises(ValueError, match=f"records differ in length, so they make no 2-D array; use {instead}"):
        rows_of(mixed_mesh(store_records=True))

BAD_OFFSETS = {
    "not ending at the ids' end": ([0, 4, 8], "offsets must run from 0 to the number of ids"),
    "not starting at 0": ([1, 4, 9], "offsets must run from 0 to the number of ids"),
    "decreasing": ([0, 5, 4, 9], "offsets must not decrease"),
    "of floats": ([0.0, 4.0, 9.0], "element_offsets: expected integers"),
}


@pytest.mark.parametrize("offsets, message", BAD_OFFSETS.values(), ids=BAD_OFFSETS.keys())
def test_bad_offsets_are_refused(offsets, message):
    with pytest.raises((ValueError, TypeError), match=message):
        meshprobe.Mesh(TETRA_POINTS, [1, 2, 3, 4, 2, 3, 4, 5, 1], [5, 6, 7][:len(offsets) - 1],
                       element_offsets=offsets)


WRITTEN_FORMATS = {
    "msh 4.1": ("mesh.msh", {}),
    "msh 4.1 binary": ("mesh.msh", dict(binary=True)),
    "msh 2.2": ("mesh.msh", dict(msh_version="2.2")),
    "msh 2.2 binary": ("mesh.msh", dict(msh_version="2.2", binary=True)),
    "tetgen": ("mesh.ele", {}),
    "aneu": ("mesh.aneu", {}),
}


@pytest.mark.parametrize("name, options", WRITTEN_FORMATS.values(), ids=WRITTEN_FORMATS.keys())
def test_every_format_written_reads_back_the_same(tmp_path, box, name, options):
    mesh = meshprobe.read(box)
    mesh.refine()
    target = tmp_path / name
    mesh.write(target, **options)
    again = meshprobe.read(target)
    assert np.array_equal(bits(again.points), bits(mesh.points))
    for table in ["elements", "materials", "boundary", "borders"]:
        assert np.array_equal(getattr(again, table), getattr(mesh, table)), table
    assert again.info()["format"] == ("tetgen" if name.endswith(".ele") else name.split(".")[1])
