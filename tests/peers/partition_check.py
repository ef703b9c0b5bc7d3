"""`meshtool partition` against the peers, on meshes that gmsh makes:
- the cell data `partition` of the VTU (read by VTK) and the $ElementData view "partition" of
  every MSH variant (read by gmsh, by element tag; by meshio for 4.1 ASCII) agree, every element
  in one part 0..K-1, and the parts' sizes are those meshtool reports;
- the edge cut (faces between parts) that meshtool reports is the one counted from the VTU, and
  at most 10% above the faces between the parts that gmsh's own METIS partitioning
  (`gmsh.model.mesh.partition`, as `gmsh -part K`) makes of the same mesh;
- the split VTU pieces open through their .pvtu in VTK with every cell (ghost cells marked
  vtkGhostType), and the pieces and the split MSH files put back together through their global
  ids give the original tables."""
import json
import os
import subprocess
import sys

import peers

vtk = peers.need("vtk")
gmsh = peers.need("gmsh")
meshio = peers.need("meshio")
np = peers.need("numpy")
from vtk.util.numpy_support import vtk_to_numpy  # noqa: E402

FACES = [(0, 1, 2), (0, 1, 3), (0, 2, 3), (1, 2, 3)]


def meshtool(binary, *args):
    result = subprocess.run([binary, *map(str, args)], capture_output=True, text=True)
    if result.returncode != 0:
        raise AssertionError(f"meshtool {' '.join(map(str, args))}: {result.stderr}")
    return result.stdout


def faces_between(elements, parts):
    """The faces of two elements of different parts, from corner lists and their parts."""
    owner = {}
    cut = 0
    for element, corners in enumerate(elements):
        for face in FACES:
            key = tuple(sorted(corners[k] for k in face))
            if key in owner:
                cut += parts[owner.pop(key)] != parts[element]
            else:
                owner[key] = element
    return cut


def vtu_arrays(path, reader_class="vtkXMLUnstructuredGridReader"):
    reader = getattr(vtk, reader_class)()
    reader.SetFileName(path)
    reader.Update()
    return reader.GetOutput()


def cell_array(grid, name):
    return vtk_to_numpy(grid.GetCellData().GetArray(name)).tolist()


def gmsh_partition_view(path):
    """The view "partition" of an MSH file as gmsh reads it: value by element tag."""
    gmsh.clear()
    gmsh.open(path)
    views = gmsh.view.getTags()
    names = [gmsh.option.getString(f"View[{gmsh.view.getIndex(v)}].Name") for v in views]
    if "partition" not in names:
        return None
    _, tags, data, _, _ = gmsh.view.getModelData(views[names.index("partition")], 0)
    return {int(t): int(round(d[0])) for t, d in zip(tags, data)}


def gmsh_own_cut(path, parts):
    """Faces between the parts that gmsh's partitioner makes of the mesh in `path`."""
    gmsh.clear()
    gmsh.open(path)
    gmsh.model.mesh.partition(parts)
    elements, element_parts = [], []
    for dim, tag in gmsh.model.getEntities(3):
        partitions = gmsh.model.getPartitions(dim, tag)
        if len(partitions) == 0:
            continue
        types, _, nodes = gmsh.model.mesh.getElements(dim, tag)
        for kind, ids in zip(types, nodes):
            width = gmsh.model.mesh.getElementProperties(kind)[3]
            for record in np.asarray(ids).reshape(-1, width):
                elements.append([int(n) for n in record[:4]])
                element_parts.append(int(partitions[0]))
    return faces_between(elements, element_parts), len(elements)


def check_whole(tool, ours, source, folder, parts, failures, label):
    out = os.path.join(folder, "whole.vtu")
    report = json.loads(meshtool(tool, "partition", source, "-n", parts, "-o", out, "--json", "-q"))
    grid = vtu_arrays(out)
    elements = len(ours["elements"])
    partition = cell_array(grid, "partition")
    element_parts = partition[:elements]
    failures.check(all(0 <= p < parts for p in element_parts), f"{label}: a part outside 0..{parts - 1}")
    sizes = [element_parts.count(p) for p in range(parts)]
    failures.check(sizes == report["part_sizes"], f"{label}: VTK counts parts {sizes}, meshtool {report['part_sizes']}")
    failures.check(sum(sizes) == elements, f"{label}: the parts hold {sum(sizes)} of {elements} elements")
    corners = [r[:4] for r in ours["elements"]]
    cut = faces_between(corners, element_parts)
    failures.check(cut == report["edge_cut"], f"{label}: {cut} faces between parts in the VTU, meshtool reports {report['edge_cut']}")
    gmsh_cut, gmsh_elements = gmsh_own_cut(source, parts)
    failures.check(gmsh_elements == elements, f"{label}: gmsh partitioned {gmsh_elements} elements, we {elements}")
    failures.check(report["edge_cut"] <= 1.10 * gmsh_cut,
                   f"{label}: edge cut {report['edge_cut']} is more than 10% above gmsh's {gmsh_cut}")
    print(f"{label}: edge cut {report['edge_cut']}, gmsh's {gmsh_cut}; imbalance {report['imbalance']:.4f}")
    # Every MSH variant: gmsh's view by element tag (element p has the tag p + 1, boundary element
    # q the tag E + q + 1), and meshio's cell data where meshio reads it.
    for version, binary in (("4.1", False), ("4.1", True), ("2.2", False), ("2.2", True)):
        msh = os.path.join(folder, f"whole-{version}-{int(binary)}.msh")
        meshtool(tool, "partition", source, "-n", parts, "-o", msh, "--msh", version,
                 *(["--binary"] if binary else []), "-q")
        view = gmsh_partition_view(msh)
        expected = {t + 1: p for t, p in enumerate(partition)}
        failures.check(view == expected, f"{label}: gmsh's view of {os.path.basename(msh)} differs from the VTU's parts")
    mesh = meshio.read(os.path.join(folder, "whole-4.1-0.msh"))
    by_cell = {}
    for block, values in zip(mesh.cells, mesh.cell_data["partition"]):
        for cell, value in zip(block.data, values):
            by_cell[tuple(sorted(cell[:4]))] = int(value)
    wanted = {tuple(sorted(n - 1 for n in r[:4])): p for r, p in zip(ours["elements"], element_parts)}
    failures.check({k: by_cell.get(k) for k in wanted} == wanted, f"{label}: meshio's partition of the MSH differs")


def from_vtk_order(record):
    """A record in VTK's node order (as VTK and meshio give cells) in the store's."""
    store = [0] * len(record)
    for i, position in enumerate(peers.VTK_TO_STORE[len(record)]):
        store[position] = record[i]
    return store


def reassemble(pieces, ours, failures, label):
    """Pieces as (points' global ids, points, [(global element or -1, global boundary or -1,
    ghost, global node ids of the cell)]) put back: every record once, with its nodes."""
    elements = [None] * len(ours["elements"])
    boundary = [None] * len(ours["boundary"])
    for name, gids, points, cells in pieces:
        for gid, point in zip(gids, points):
            if list(point) != ours["nodes"][gid - 1]:
                failures.check(False, f"{label}: {name}: node {gid} moved")
                break
        for element, record, ghost, ids in cells:
            if element >= 0 and not ghost:
                failures.check(elements[element] is None, f"{label}: element {element} twice")
                elements[element] = ids
            elif record >= 0:
                failures.check(boundary[record] is None, f"{label}: boundary element {record} twice")
                boundary[record] = ids
            elif element >= 0:
                failures.check(ids == ours["elements"][element], f"{label}: ghost {element} differs")
    failures.check(elements == ours["elements"], f"{label}: the pieces' elements are not the mesh's")
    failures.check(boundary == ours["boundary"], f"{label}: the pieces' boundary elements are not the mesh's")


def check_split_vtu(tool, ours, source, folder, parts, failures, label):
    out = os.path.join(folder, "split.pvtu")
    meshtool(tool, "partition", source, "-n", parts, "-o", out, "--split", "--ghost", "-q")
    whole = vtu_arrays(out, "vtkXMLPUnstructuredGridReader")
    ghosts = cell_array(whole, "vtkGhostType")
    owned = len(ghosts) - sum(1 for g in ghosts if g)
    cells = len(ours["elements"]) + len(ours["boundary"])
    failures.check(owned == cells, f"{label}: the .pvtu holds {owned} cells besides its ghosts, the mesh {cells}")
    failures.check(any(ghosts), f"{label}: no ghost cells in the .pvtu")
    pieces = []
    for p in range(parts):
        name = f"split_{p}.vtu"
        grid = vtu_arrays(os.path.join(folder, name))
        gids = vtk_to_numpy(grid.GetPointData().GetArray("global_node_id")).tolist()
        points = vtk_to_numpy(grid.GetPoints().GetData()).tolist()
        element_ids = cell_array(grid, "global_element_id")
        boundary_ids = cell_array(grid, "global_boundary_id")
        ghost = cell_array(grid, "vtkGhostType")
        records = []
        for c in range(grid.GetNumberOfCells()):
            ids = grid.GetCell(c).GetPointIds()
            vtk_record = [gids[ids.GetId(k)] for k in range(ids.GetNumberOfIds())]
            records.append((element_ids[c], boundary_ids[c], ghost[c], from_vtk_order(vtk_record)))
        pieces.append((name, gids, points, records))
    reassemble(pieces, ours, failures, label + " VTU pieces")


def check_split_msh(tool, ours, source, folder, parts, failures, label):
    out = os.path.join(folder, "split.msh")
    meshtool(tool, "partition", source, "-n", parts, "-o", out, "--split", "--ghost", "-q")
    pieces = []
    for p in range(parts):
        name = f"split_{p}.msh"
        mesh = meshio.read(os.path.join(folder, name))
        gids = [int(g) for g in mesh.point_data["global_node_id"]]
        records = []
        data = [mesh.cell_data[k] for k in ("global_element_id", "global_boundary_id", "ghost")]
        for b, block in enumerate(mesh.cells):
            for c, cell in enumerate(block.data):
                store = from_vtk_order([gids[n] for n in cell])
                records.append((int(data[0][b][c]), int(data[1][b][c]), int(data[2][b][c]), store))
        pieces.append((name, gids, mesh.points.tolist(), records))
    reassemble(pieces, ours, failures, label + " MSH pieces")


def gmsh_source(geometry, order, path):
    """A gmsh mesh of `geometry` with physical groups on every volume and surface, so that the
    file holds the tetrahedra and triangles alone, as a solver's mesh does."""
    gmsh.clear()
    make, size = peers.GEOMETRIES[geometry]
    make(gmsh, size)
    if not gmsh.model.getPhysicalGroups(3):
        gmsh.model.addPhysicalGroup(3, [tag for _, tag in gmsh.model.getEntities(3)], 1)
        gmsh.model.addPhysicalGroup(2, [tag for _, tag in gmsh.model.getEntities(2)], 2)
    gmsh.model.mesh.generate(3)
    if order == 2:
        gmsh.model.mesh.setOrder(2)
    gmsh.option.setNumber("Mesh.MshFileVersion", 4.1)
    gmsh.option.setNumber("Mesh.Binary", 0)
    gmsh.write(path)


def main():
    driver = peers.Driver(sys.argv[1])
    tool = sys.argv[4]
    failures = peers.Failures()
    gmsh.initialize()
    gmsh.option.setNumber("General.Terminal", 0)
    with peers.scratch() as folder:
        cases = [("box-with-hole", 1, 4), ("l-shape", 1, 3), ("box-with-hole", 2, 8)]
        for geometry, order, parts in cases:
            source = os.path.join(folder, f"{geometry}-{order}.msh")
            gmsh_source(geometry, order, source)
            ours = driver.dump(source)
            label = f"{geometry} order {order}, {parts} parts"
            check_whole(tool, ours, source, folder, parts, failures, label)
            check_split_vtu(tool, ours, source, folder, parts, failures, label)
            check_split_msh(tool, ours, source, folder, parts, failures, label)
    gmsh.finalize()
    failures.finish()


if __name__ == "__main__":
    main()
