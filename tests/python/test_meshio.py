"""meshio: conversions both ways with the node orders of quadratic cells, the ANEU and NEU
formats registered with meshio, and round trips through VTU that keep points, cells and ids."""

import gzip
import io
import os
import shutil
import subprocess
import sys

import meshio
import numpy as np
import pytest
from conftest import bits

import meshprobe

# meshio's (VTK's) midpoint edges of a 10-node tetrahedron and a 6-node triangle, by position.
VTK_TETRA10_EDGES = [(0, 1), (1, 2), (0, 2), (0, 3), (1, 3), (2, 3)]
VTK_TRIANGLE6_EDGES = [(0, 1), (1, 2), (0, 2)]


def assert_same_mesh(left, right):
    for name in ["elements", "materials", "boundary", "borders"]:
        assert np.array_equal(getattr(left, name), getattr(right, name)), name
    assert np.array_equal(bits(left.points), bits(right.points))


def assert_summits_of_boundary(mesh):
    """Summits are the nodes that boundary elements name, as a reader marks them. (Refining
    adds midpoints that are no summits; a mesh made from the refined one marks those of the
    boundary, as reading a refined file does.)"""
    named = np.zeros(len(mesh.points), dtype=bool)
    named[mesh.boundary.ravel()] = True
    assert np.array_equal(mesh.summits, named)


def assert_midpoints_in_vtk_order(points, cells, edges):
    for position, (a, b) in enumerate(edges, start=len(cells[0]) - len(edges)):
        midpoints = (points[cells[:, a]] + points[cells[:, b]]) / 2
        assert np.array_equal(points[cells[:, position]], midpoints), (position, a, b)


def test_to_meshio_keeps_points_cells_and_ids(mesh_file):
    mesh = meshprobe.read(mesh_file)
    converted = mesh.to_meshio()
    assert np.shares_memory(converted.points, mesh.points)
    assert np.array_equal(converted.points, mesh.points[1:])
    blocks = {block.type: block.data for block in converted.cells}
    assert np.array_equal(blocks["tetra"] + 1, mesh.elements)
    boundary_type = "triangle" if mesh.boundary.shape[1] == 3 else "quad"
    assert np.array_equal(blocks[boundary_type] + 1, mesh.boundary)
    assert np.array_equal(converted.cell_data["material"][0], mesh.materials)
    assert np.array_equal(converted.cell_data["border"][1], mesh.borders)
    assert not converted.cell_data["border"][0].any()
    assert not converted.cell_data["material"][1].any()
    assert np.array_equal(converted.point_data["summit"], mesh.summits[1:])
    again = meshprobe.from_meshio(converted)
    assert_same_mesh(again, mesh)
    assert np.array_equal(again.summits, mesh.summits)


def test_quadratic_cells_take_meshios_node_order(box):
    mesh = meshprobe.read(box)
    mesh.refine()
    converted = mesh.to_meshio()
    blocks = {block.type: block.data for block in converted.cells}
    assert set(blocks) == {"tetra10", "triangle6"}
    assert_midpoints_in_vtk_order(converted.points, blocks["tetra10"], VTK_TETRA10_EDGES)
    assert_midpoints_in_vtk_order(converted.points, blocks["triangle6"], VTK_TRIANGLE6_EDGES)
    again = meshprobe.from_meshio(converted)
    assert_same_mesh(again, mesh)
    assert_summits_of_boundary(again)


def test_vtk_reads_the_quadratic_cells_with_our_volumes(tmp_path, box):
    vtk = pytest.importorskip("vtkmodules.all")
    mesh = meshprobe.read(box)
    volumes = mesh.volumes()
    mesh.refine()
    path = tmp_path / "quadratic.vtu"
    meshio.write(path, mesh.to_meshio())
    reader = vtk.vtkXMLUnstructuredGridReader()
    reader.SetFileName(str(path))
    reader.Update()
    sizes = vtk.vtkCellSizeFilter()
    sizes.SetInputConnection(reader.GetOutputPort())
    sizes.Update()
    grid = sizes.GetOutput()
    from vtkmodules.util.numpy_support import vtk_to_numpy

    cell_volumes = vtk_to_numpy(grid.GetCellData().GetArray("Volume"))[: len(volumes)]
    # VTK integrates the quadratic cell: with straight edges and midpoints where they belong its
    # volume is the tetrahedron's; a midpoint out of place changes it. VTK orients a tetrahedron
    # the other way round from `volume` (corners 1, 2, 3 minus corner 0).
    assert np.allclose(-cell_volumes, volumes, rtol=1e-9, atol=0)


def test_round_trip_through_vtu_keeps_points_cells_and_ids(tmp_path, mesh_file):
    meshprobe.register_meshio()
    original = meshprobe.read(mesh_file)
    suffix = mesh_file.suffix
    converted = meshio.read(mesh_file, file_format=suffix[1:])
    vtu = tmp_path / "mesh.vtu"
    meshio.write(vtu, converted)
    back = tmp_path / ("back" + suffix)
    meshio.write(back, meshio.read(vtu))
    again = meshprobe.read(back)
    assert_same_mesh(again, original)
    assert np.array_equal(again.summits, original.summits)


def test_our_vtu_writer_and_to_meshio_agree(tmp_path, box):
    mesh = meshprobe.read(box)
    mesh.refine()
    mesh.write(tmp_path / "ours.vtu")
    ours = meshio.read(tmp_path / "ours.vtu")
    converted = mesh.to_meshio()
    assert np.array_equal(bits(ours.points), bits(converted.points))
    assert [block.type for block in ours.cells] == [block.type for block in converted.cells]
    for written, made in zip(ours.cells, converted.cells):
        assert np.array_equal(written.data, made.data), written.type
    for key in ["material", "border"]:
        for written, made in zip(ours.cell_data[key], converted.cell_data[key]):
            assert np.array_equal(written, made), key


def test_round_trip_of_a_refined_mesh_through_vtu(tmp_path, box):
    meshprobe.register_meshio()
    mesh = meshprobe.read(box)
    mesh.refine()
    vtu = tmp_path / "refined.vtu"
    meshio.write(vtu, mesh.to_meshio())
    back = tmp_path / "refined.aneu"
    meshio.write(back, meshio.read(vtu))
    again = meshprobe.read(back)
    assert_same_mesh(again, mesh)
    assert_summits_of_boundary(again)


def test_registered_formats_are_found_by_extension(tmp_path, sample):
    meshprobe.register_meshio()
    meshprobe.register_meshio()  # a second registration changes nothing
    assert meshio.extension_to_filetypes[".aneu"] == ["aneu"]
    assert meshio.extension_to_filetypes[".neu"] == ["neu"]
    converted = meshio.read(sample)
    assert np.array_equal(converted.points, meshprobe.read(sample).points[1:])
    target = tmp_path / ("copy" + sample.suffix)
    meshio.write(target, converted)
    again, original = meshprobe.read(target), meshprobe.read(sample)
    assert_same_mesh(again, original)
    assert np.array_equal(again.summits, original.summits)


def test_registered_formats_read_and_write_buffers(sample):
    meshprobe.register_meshio()
    file_format = sample.suffix[1:]
    with open(sample, "rb") as source:
        converted = meshio.read(source, file_format)
    text = io.StringIO()
    meshio.write(text, converted, file_format)
    data = io.BytesIO()
    meshio.write(data, converted, file_format)
    assert text.getvalue().encode() == data.getvalue()
    again = meshio.read(io.BytesIO(data.getvalue()), file_format)
    assert np.array_equal(again.points, converted.points)


def test_cells_of_every_dimension_are_kept_with_their_groups():
    points = np.array([[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1]], float)
    converted = meshio.Mesh(points, [("vertex", [[0], [1]]), ("tetra", [[0, 1, 2, 3]]),
                                     ("line", [[0, 1]]), ("triangle", [[0, 1, 2]])],
                            cell_data={"gmsh:physical": [[1, 2], [9], [3], [4]]},
                            field_data={"solid": np.array([9, 3]), "skin": np.array([4, 2]),
                                        "edge": np.array([3, 1])})
    mesh = meshprobe.from_meshio(converted)
    assert mesh.elements.tolist() == [[1, 2, 3, 4]] and mesh.materials.tolist() == [9]
    assert mesh.boundary.tolist() == [[1, 2, 3]] and mesh.borders.tolist() == [4]
    assert mesh.skipped_cells == {}
    blocks = {name: (ids.tolist(), tags.tolist()) for name, _, _, ids, tags in mesh.cell_blocks()}
    assert blocks["vertex"] == ([[0], [1]], [1, 2]) and blocks["line"] == ([[0, 1]], [3])
    assert mesh.physical_names == [(1, 3, "edge"), (2, 4, "skin"), (3, 9, "solid")]
    assert mesh.summits.tolist() == [False, True, True, True, False]
    polygon = meshio.Mesh(points, [("polygon", [[0, 1, 2, 3]])])
    assert meshprobe.from_meshio(polygon).skipped_cells == {"polygon": 1}


POINTS = np.array([[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1]], float)


def tetra(cells=((0, 1, 2, 3),), points=POINTS, **changes):
    """A meshio mesh of one cell block, with attributes set afterwards that meshio's own
    constructor would refuse."""
    converted = meshio.Mesh(points, [("tetra", np.array(cells))])
    for name, value in changes.items():
        setattr(converted, name, value)
    return converted


BAD_MESHES = {
    "None": (lambda: None, TypeError, "expected a meshio.Mesh, found NoneType"),
    "2-D points": (lambda: tetra(points=POINTS[:, :2]), ValueError,
                   "points: expected shape (points, 3), found (4, 2)"),
    "string points": (lambda: tetra(points=np.array([["a"] * 3] * 4)), TypeError,
                      "points: expected numbers"),
    "point index past the points": (lambda: tetra([[0, 1, 2, 4]]), ValueError,
                                    "point index 4 is not a point (0 to 3)"),
    "negative point index": (lambda: tetra([[0, 1, -1, 3]]), ValueError,
                             "point index -1 is not a point"),
    "fractional cells": (lambda: tetra([[0, 1, 2, 3.5]]), TypeError,
                         "expected integers, found float64"),
    "tetra block of three columns": (
        lambda: _cells_of("tetra", [[0, 1, 2]]), ValueError,
        "cells of block 0 (tetra): expected 4 point indices per cell, found 3"),
    "triangle block of four columns": (
        lambda: _cells_of("triangle", [[0, 1, 2, 3]]), ValueError,
        "cells of block 0 (triangle): expected 3 point indices per cell, found 4"),
    "1-D cells": (lambda: _one_dimensional_cells(), ValueError, "expected a 2-D array, found 1 dimensions"),
    "material of the wrong length": (lambda: tetra(cell_data={"material": [np.array([1, 2])]}),
                                     ValueError,
                                     "cell data 'material' of block 0 (tetra): expected shape (1,)"),
    "material for no block": (lambda: tetra(cell_data={"material": []}), ValueError,
                              "cell data 'material' has no array for cell block 0"),
    "string materials": (lambda: tetra(cell_data={"material": [np.array(["a"])]}), TypeError,
                         "expected integers"),
    "linear and quadratic tetrahedra": (
        lambda: meshio.Mesh(np.zeros((10, 3)), [("tetra", [[0, 1, 2, 3]]),
                                                ("tetra10", [list(range(10))])]),
        ValueError, "cell block 1 (tetra10): expected all 3-D cells of one order (linear, as the"
                    " first), found a tetrahedron10"),
}


def _cells_of(kind, cells):
    """A mesh whose only block holds `cells` as `kind`, whatever their width (meshio itself
    takes any)."""
    converted = tetra()
    converted.cells[0].type = kind
    converted.cells[0].data = np.array(cells)
    return converted


def _one_dimensional_cells():
    converted = tetra()
    converted.cells[0].data = np.array([0, 1, 2, 3])
    return converted


@pytest.mark.parametrize("make, error, message", BAD_MESHES.values(), ids=BAD_MESHES.keys())
def test_bad_meshio_meshes_are_refused(make, error, message):
    with pytest.raises(error) as raised:
        meshprobe.from_meshio(make())
    assert message in str(raised.value)


def test_records_meshio_cannot_hold_are_refused():
    points = np.zeros((6, 3))
    with pytest.raises(ValueError, match="has 7 node ids, which no cell of dimension 3 has"):
        meshprobe.Mesh(np.zeros((8, 3)), [[1, 2, 3, 4, 5, 6, 7]], [1]).to_meshio()
    with pytest.raises(ValueError, match="node id 0 is no meshio point"):
        meshprobe.Mesh(points, [[0, 1, 2, 3]], [1]).to_meshio()


def test_meshios_command_line_converts_our_formats(tmp_path, box):
    vtu, back = tmp_path / "box.vtu", tmp_path / "back.aneu"
    for source, target in [(box, vtu), (vtu, back)]:
        subprocess.run([sys.executable, "-m", "meshprobe", "convert", str(source), str(target)],
                       check=True, env=os.environ)
    assert_same_mesh(meshprobe.read(back), meshprobe.read(box))


@pytest.mark.parametrize("arguments", [["--help"], ["convert", "--help"]], ids=["top", "convert"])
def test_meshios_command_line_names_itself_as_typed(arguments):
    result = subprocess.run([sys.executable, "-m", "meshprobe", *arguments], check=True,
                            stdout=subprocess.PIPE, text=True, env=os.environ)
    usage = " ".join(["usage: python3 -m meshprobe", *arguments[:-1]])
    assert result.stdout.startswith(usage + " ")
    assert "__main__" not in result.stdout


GMSH_DOCS = "/usr/share/doc/gmsh-doc/doc/gmsh"


@pytest.mark.parametrize("folder,name", [("demos/simple_geo", "hex.geo"), ("tutorial", "t3.geo")])
def test_gmsh_files_read_directly_and_through_meshio_agree(tmp_path, folder, name):
    # Hexahedra with quadrangles, lines and points; prisms on tetrahedra: every block the same
    # (kind, point indices, groups) whether we read the file or meshio does.
    gmsh = shutil.which("gmsh")
    if gmsh is None or not os.path.isdir(os.path.join(GMSH_DOCS, folder)):
        pytest.skip("gmsh or its tutorials are not installed")
    for source in os.listdir(os.path.join(GMSH_DOCS, folder)):
        path = os.path.join(GMSH_DOCS, folder, source)
        if source.endswith(".geo.gz"):
            with gzip.open(path, "rb") as packed, open(tmp_path / source[:-3], "wb") as out:
                shutil.copyfileobj(packed, out)
        elif source.endswith(".geo"):
            shutil.copy(path, tmp_path)
    for version in ("msh41", "msh22"):
        target = tmp_path / f"mesh-{version}.msh"
        subprocess.run([gmsh, "-3", "-clscale", "2", "-format", version, str(tmp_path / name),
                        "-o", str(target)], check=True, capture_output=True)
        direct = meshprobe.read(str(target))
        through = meshprobe.from_meshio(meshio.read(str(target)))
        # meshio lists the cells by gmsh's blocks, we by element tag: compared as sets of cells.
        ours, theirs = (sorted((kind, tuple(record), tag)
                               for kind, _, _, ids, tags in mesh.cell_blocks()
                               for record, tag in zip(ids.tolist(), tags.tolist()))
                        for mesh in (direct, through))
        assert ours == theirs, version
        assert np.array_equal(direct.points, through.points)
        assert len({kind for kind, _, _ in ours}) >= 3


@pytest.mark.parametrize("extension", ["vtu", "vtk"])
def test_material_and_border_arrays_are_read_by_the_names_given(tmp_path, box, extension):
    mesh = meshprobe.read(box)
    # As meshio writes a gmsh mesh: one array of ids over both kinds of cells.
    path = tmp_path / f"physical.{extension}"
    meshio.write(path, meshio.Mesh(mesh.points[1:],
                                   [("tetra", mesh.elements - 1), ("triangle", mesh.boundary - 1)],
                                   cell_data={"gmsh:physical": [mesh.materials, mesh.borders]}))
    read = meshprobe.read(path, material_array="gmsh:physical", border_array="gmsh:physical")
    assert np.array_equal(read.materials, mesh.materials)
    assert np.array_equal(read.borders, mesh.borders)
    # Without the names there is no array of ours: ids 0.
    unnamed = meshprobe.read(path)
    assert not unnamed.materials.any() and not unnamed.borders.any()
    with pytest.raises(ValueError, match="medit:ref"):
        meshprobe.read(path, material_array="medit:ref")
