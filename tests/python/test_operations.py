"""Queries, neighbours, refinement and geometry: the same ids and the same bits as MeshLoader's
store on the same file."""

import json
import subprocess

import meshio
import numpy as np
import pytest
from conftest import MESHTOOL, bits, reference, rows, run_meshgen

import meshprobe


NODE_QUERIES = {"elements_by_nodes", "elements_by_edge"}


def test_queries_return_the_stores_ids(mesh_file):
    mesh = meshprobe.read(mesh_file)
    queries = reference(mesh_file)["queries"]
    methods = {query["method"] for query in queries}
    assert methods == {"elements_by_material", "boundary_by_border", "nodes_by_border",
                       "elements_by_nodes", "elements_by_edge"}
    for query in queries:
        if query["method"] in NODE_QUERIES and 0 in query["args"]:
            # Node id 0 is the placeholder row, no node of the mesh: refused as meshtool does.
            with pytest.raises(IndexError, match="node id 0 is not a node of the mesh"):
                getattr(mesh, query["method"])(*query["args"])
            continue
        found = getattr(mesh, query["method"])(*query["args"])
        assert found.dtype == np.int32, query
        assert found.tolist() == query["ids"], query


def test_neighbours_are_the_stores(mesh_file):
    mesh = meshprobe.read(mesh_file)
    offsets, ids = mesh.neighbours()
    expected = reference(mesh_file)["neighbours"]
    assert offsets.dtype == np.int64 and ids.dtype == np.int32
    assert len(offsets) == len(expected) + 1 == len(mesh.points) + 2
    assert offsets[0] == 0 and offsets[-1] == len(ids)
    assert [ids[offsets[k]:offsets[k + 1]].tolist() for k in range(len(expected))] == expected


def test_volumes_and_flatness_are_the_stores_bits(mesh_file):
    mesh = meshprobe.read(mesh_file)
    expected = reference(mesh_file)
    volumes = mesh.volumes()
    assert volumes.dtype == np.float64
    assert np.array_equal(bits(volumes), bits(expected["volumes"]))
    flat = mesh.flat()
    assert flat.dtype == np.bool_
    assert flat.tolist() == expected["flat"]


def test_refine_gives_the_stores_nodes_and_ids(mesh_file):
    mesh = meshprobe.read(mesh_file)
    volumes = mesh.volumes()
    expected = reference(mesh_file)["refined"]
    assert mesh.refine() is None
    assert np.array_equal(bits(mesh.points), bits(expected["points"]))
    assert np.array_equal(mesh.elements, rows(expected["elements"]))
    assert np.array_equal(mesh.boundary, rows(expected["boundary"]))
    # Midpoint nodes are no summits; only the first four ids count for the volume.
    loaded = len(reference(mesh_file)["points"])
    assert not mesh.summits[loaded:].any()
    assert np.array_equal(bits(mesh.volumes()), bits(volumes))


def test_volumes_with_numpy_add_up_to_the_box(box):
    mesh = meshprobe.read(box)
    volumes = mesh.volumes()
    assert (volumes > 0).all()
    assert np.isclose(volumes.sum(), 1.0, rtol=1e-12)
    by_material = {int(m): volumes[mesh.elements_by_material(m)].sum()
                   for m in np.unique(mesh.materials)}
    assert np.isclose(sum(by_material.values()), 1.0, rtol=1e-12)
    assert np.array_equal(np.sort(np.concatenate([mesh.elements_by_material(m)
                                                  for m in by_material])),
                          np.arange(len(mesh.elements)))


def test_the_worked_example_of_midpoint_insertion():
    points = np.array([[0, 0, 0], [0, 0, 0], [2, 0, 0], [0, 2, 0], [0, 0, 2], [2, 2, 2]], float)
    for second in ([2, 3, 4, 5], [5, 4, 3, 2]):
        mesh = meshprobe.Mesh(points, [[1, 2, 3, 4], second], [1, 1], [[1, 2, 3]], [1])
        mesh.refine()
        assert mesh.elements[0].tolist() == [1, 2, 3, 4, 6, 7, 8, 9, 10, 11]
        expected = ([2, 3, 4, 5, 9, 10, 12, 11, 13, 14] if second[0] == 2
                    else [5, 4, 3, 2, 12, 13, 14, 11, 10, 9])
        assert mesh.elements[1].tolist() == expected
        assert mesh.boundary.tolist() == [[1, 2, 3, 6, 7, 9]]
        assert len(mesh.points) == 15
        assert mesh.points[9].tolist() == [1.0, 1.0, 0.0]


def meshtool_json(*arguments):
    result = subprocess.run([str(MESHTOOL), *map(str, arguments), "--json"],
                            stdout=subprocess.PIPE, text=True)
    return result.returncode, json.loads(result.stdout)


def test_info_and_check_are_meshtools_reports(mesh_file):
    mesh = meshprobe.read(mesh_file)
    status, expected_info = meshtool_json("info", mesh_file)
    assert status == 0
    info = mesh.info()
    assert list(info) == list(expected_info)
    assert info == expected_info
    status, expected_check = meshtool_json("check", mesh_file)
    check = mesh.check()
    assert check == expected_check
    assert check["valid"] == (status == 0)


def test_info_of_a_mesh_made_in_python_names_no_file():
    points = [[0, 0, 0], [0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1]]
    info = meshprobe.Mesh(points, [[1, 2, 3, 4]], [3], [[1, 2, 3]], [2]).info()
    assert info["file"] is None and info["format"] is None
    assert (info["nodes"], info["elements"], info["boundary_elements"]) == (4, 1, 1)
    assert info["materials"] == [{"id": 3, "elements": 1, "volume": 1 / 6}]
    check = meshprobe.Mesh(points, [[1, 2, 3, 4], [4, 3, 2, 1]], [3, 3]).check()
    assert check["faults"]["duplicate_elements"] == 1 and check["valid"] is False


@pytest.mark.parametrize("parts", [1, 3, 8])
def test_partition_gives_every_element_a_part_and_meshtools_report(tmp_path, parts):
    path = run_meshgen(tmp_path / "box.aneu", 6, 5, 4)
    mesh = meshprobe.read(path)
    element_parts, report = meshprobe.partition(mesh, parts)
    assert element_parts.dtype == np.int32 and element_parts.shape == (len(mesh.elements),)
    assert np.bincount(element_parts, minlength=parts).tolist() == report["part_sizes"]
    assert len(report["part_sizes"]) == parts and min(report["part_sizes"]) > 0
    status, expected = meshtool_json("partition", path, "-n", parts, "-o", tmp_path / "out.vtu")
    assert status == 0
    del expected["files"]
    assert report == expected
    # The parts are those that meshtool writes as cell data, element by element.
    written = meshio.read(tmp_path / "out.vtu")
    by_block = zip(written.cells, written.cell_data["partition"])
    assert [data.tolist() for block, data in by_block if block.type == "tetra"] == [
        element_parts.tolist()]


@pytest.mark.parametrize("parts", [0, -1, 145])
def test_partition_refuses_a_part_count_out_of_range(box, parts):
    with pytest.raises(ValueError):
        meshprobe.partition(meshprobe.read(box), parts)
