"""Our readers of .vtu and legacy .vtk files against VTK's own readers, on files that VTK's
writers (vtkXMLUnstructuredGridWriter in every data mode, compressed or not, both header types,
both id types; vtkUnstructuredGridWriter ASCII and binary, versions 4.2 and 5.1) and meshio's
writers make of the same meshes: a gmsh L-shape with physical groups, a gmsh tutorial mesh and a
meshgen box. For every file, our tables equal what VTK's reader gives for it: points to the bit,
tetrahedra and triangles in the store's order, the material and border ids, the skipped cells.
Meshes of every cell kind (gmsh's hex.geo and tutorial t3) come back through VTK's writers and
our .vtk as the tables of their MSH file."""
import gzip
import os
import shutil
import subprocess
import sys

import peers

vtk = peers.need("vtk")
meshio = peers.need("meshio")
np = peers.need("numpy")
from vtk.util.numpy_support import vtk_to_numpy  # noqa: E402

ELEMENTS = {10: 4, 24: 10}
BOUNDARY = {5: 3, 22: 6}
# The names our readers count skipped cells under, for the kinds these meshes hold.
SKIPPED = {1: "point", 3: "line", 21: "line3"}


def tables_of(points, cells, materials, borders):
    """A reader's result as our dump shows it: nodes, records in the store's order with ids
    counted from 1, the ids of the named cell arrays (0 without one), the skipped cells. `cells`
    are (VTK type, point indices) in file order."""
    tables = {"nodes": points, "elements": [], "materials": [], "boundary": [], "borders": [], "skipped": {}}
    for c, (kind, indices) in enumerate(cells):
        record = [int(i) + 1 for i in indices]
        if kind in ELEMENTS:
            tables["elements"].append(peers.to_store_from(record, peers.VTK_TO_STORE))
            tables["materials"].append(materials[c] if materials else 0)
        elif kind in BOUNDARY:
            tables["boundary"].append(peers.to_store_from(record, peers.VTK_TO_STORE))
            tables["borders"].append(borders[c] if borders else 0)
        else:
            name = SKIPPED.get(kind, f"type {kind}")
            tables["skipped"][name] = tables["skipped"].get(name, 0) + 1
    return tables


def vtk_tables(grid, material, border):
    """What VTK's reader gives."""
    points = vtk_to_numpy(grid.GetPoints().GetData()).astype(float).tolist() if grid.GetPoints() else []
    data = grid.GetCellData()

    def ids(name):
        array = data.GetArray(name) if name else None
        return vtk_to_numpy(array).astype(int).tolist() if array is not None else None

    cells = []
    for c in range(grid.GetNumberOfCells()):
        point_ids = grid.GetCell(c).GetPointIds()
        cells.append((grid.GetCellType(c), [point_ids.GetId(k) for k in range(point_ids.GetNumberOfIds())]))
    return tables_of(points, cells, ids(material), ids(border))


def meshio_tables(path, material, border):
    """What meshio's reader gives: its blocks of cells are runs of one type, in file order."""
    mesh = meshio.read(path)
    cells = []
    for block in mesh.cells:
        kind = meshio._vtk_common.meshio_to_vtk_type[block.type]
        cells += [(kind, list(c)) for c in block.data]

    def ids(name):
        blocks = mesh.cell_data.get(name)
        return np.concatenate(blocks).astype(int).tolist() if blocks else None

    return tables_of(mesh.points.astype(float).tolist(), cells, ids(material), ids(border))


def read_with_vtk(path):
    reader = vtk.vtkXMLUnstructuredGridReader() if path.endswith(".vtu") else vtk.vtkUnstructuredGridReader()
    reader.SetFileName(path)
    reader.Update()
    return reader.GetOutput()


def compare(driver, path, material, border, failures, label, oracle="vtk"):
    options = []
    if material:
        options += ["--material-array", material]
    if border:
        options += ["--border-array", border]
    ours = driver.dump(path, *options)
    if oracle == "vtk":
        expected = vtk_tables(read_with_vtk(path), material or "material", border or "border")
    else:
        expected = meshio_tables(path, material or "material", border or "border")
    failures.check(len(expected["elements"]) > 0, f"{label}: {oracle} reads no tetrahedra")
    for key in ("nodes", "elements", "materials", "boundary", "borders", "skipped"):
        failures.check(ours[key] == expected[key], f"{label}: our {key} differ from {oracle}'s")


def xml_writers():
    """The data modes of vtkXMLUnstructuredGridWriter, as (label, setup)."""
    def mode(data_mode, compressed=True, encode=True, header64=True, id64=True):
        def setup(writer):
            getattr(writer, f"SetDataModeTo{data_mode}")()
            if not compressed:
                writer.SetCompressorTypeToNone()
            writer.SetEncodeAppendedData(encode)
            if header64:
                writer.SetHeaderTypeToUInt64()
            else:
                writer.SetHeaderTypeToUInt32()
            if id64:
                writer.SetIdTypeToInt64()
            else:
                writer.SetIdTypeToInt32()
        return setup

    return [
        ("ascii", mode("Ascii")),
        ("binary-zlib", mode("Binary")),
        ("binary-plain", mode("Binary", compressed=False)),
        ("binary-uint32-int32", mode("Binary", compressed=False, header64=False, id64=False)),
        ("appended-raw-zlib", mode("Appended", encode=False)),
        ("appended-raw-plain", mode("Appended", compressed=False, encode=False, header64=False)),
        ("appended-base64-zlib", mode("Appended", header64=False, id64=False)),
        ("appended-base64-plain", mode("Appended", compressed=False)),
    ]


def vtk_written(grid, folder, stem):
    """The files that VTK's writers make of `grid`."""
    written = []
    for label, setup in xml_writers():
        path = os.path.join(folder, f"{stem}-{label}.vtu")
        writer = vtk.vtkXMLUnstructuredGridWriter()
        writer.SetInputData(grid)
        writer.SetFileName(path)
        setup(writer)
        writer.Write()
        written.append(path)
    for version in (42, 51):
        for binary in (False, True):
            path = os.path.join(folder, f"{stem}-legacy{version}-{'binary' if binary else 'ascii'}.vtk")
            writer = vtk.vtkUnstructuredGridWriter()
            writer.SetInputData(grid)
            writer.SetFileName(path)
            writer.SetFileVersion(version)
            if binary:
                writer.SetFileTypeToBinary()
            writer.Write()
            written.append(path)
    return written


def meshio_written(source, folder, stem):
    """The files that meshio's writers make of a mesh it read."""
    mesh = meshio.read(source)
    written = []
    for label, options in [("ascii", {"binary": False}), ("binary-zlib", {"binary": True}),
                           ("binary-plain", {"binary": True, "compression": None})]:
        path = os.path.join(folder, f"{stem}-meshio-{label}.vtu")
        meshio.vtu.write(path, mesh, **options)
        written.append(path)
    for binary in (False, True):
        path = os.path.join(folder, f"{stem}-meshio-{'binary' if binary else 'ascii'}.vtk")
        meshio.vtk.write(path, mesh, binary=binary)
        written.append(path)
    return written


def tutorial_mesh(folder):
    """gmsh's tutorial 5 (a cube with holes, physical volumes) meshed by gmsh, as MSH 2.2."""
    source = "/usr/share/doc/gmsh-doc/doc/gmsh/tutorial/t5.geo.gz"
    gmsh = shutil.which("gmsh")
    if not os.path.exists(source) or gmsh is None:
        return None
    geo = os.path.join(folder, "t5.geo")
    with gzip.open(source, "rb") as packed, open(geo, "wb") as out:
        out.write(packed.read())
    mesh = os.path.join(folder, "t5.msh")
    subprocess.run([gmsh, "-3", geo, "-o", mesh, "-format", "msh22"], check=True, capture_output=True)
    return mesh


KINDS_KEYS = ("nodes", "elements", "materials", "boundary", "borders", "lines", "lineGroups",
              "vertices", "vertexGroups", "skipped")


def gmsh_kinds_meshes(folder):
    """gmsh's meshes of cells of every kind: hexahedra (demos/simple_geo/hex.geo), prisms and
    hexahedra on tetrahedra with an embedded point and curve (tutorial t3), order 1 and 2."""
    docs = "/usr/share/doc/gmsh-doc/doc/gmsh"
    gmsh_program = shutil.which("gmsh")
    meshes = {}
    # t3 includes t1.
    for name, sources in [("hex", [f"{docs}/demos/simple_geo/hex.geo"]),
                          ("t3", [f"{docs}/tutorial/t3.geo.gz", f"{docs}/tutorial/t1.geo.gz"])]:
        if gmsh_program is None or not all(os.path.exists(source) for source in sources):
            continue
        for source in sources:
            opener = gzip.open if source.endswith(".gz") else open
            target = os.path.join(folder, os.path.basename(source).replace(".gz", ""))
            with opener(source, "rb") as packed, open(target, "wb") as out:
                out.write(packed.read())
        geo = os.path.join(folder, os.path.basename(sources[0]).replace(".gz", ""))
        for order in (1, 2):
            mesh = os.path.join(folder, f"{name}-{order}.msh")
            subprocess.run([gmsh_program, "-3", "-clscale", "2", "-order", str(order), geo, "-o", mesh],
                           check=True, capture_output=True)
            meshes[f"{name}-{order}"] = mesh
    return meshes


def check_every_kind(driver, folder, failures):
    """Cells of every kind: our .vtu of a gmsh mesh, written again by VTK's writers in every mode,
    and our .vtk of it, read back as the very tables that the MSH file gave (our VTU writer's
    node orders are checked against gmsh and meshio by peers.kinds_tutorials)."""
    for stem, source in gmsh_kinds_meshes(folder).items():
        reference = driver.dump(source)
        kinds = {len(r) for r in reference["elements"]}
        failures.check(len(kinds) > 1 or stem.startswith("hex"), f"{stem}: expected cells of several kinds, got {kinds}")
        ours = os.path.join(folder, f"{stem}.vtu")
        driver.convert(source, ours)
        written = vtk_written(read_with_vtk(ours), folder, stem)
        for binary in (False, True):
            path = os.path.join(folder, f"{stem}-ours-{'binary' if binary else 'ascii'}.vtk")
            driver.convert(source, path, *(["--binary"] if binary else []))
            written.append(path)
        for path in [ours] + written:
            got = driver.dump(path)
            for key in KINDS_KEYS:
                expected = reference[key]
                # VTK's legacy ASCII writer prints coordinates to fewer digits than they have:
                # there the points are what VTK's reader reads of the file.
                if key == "nodes" and "-legacy" in path and "ascii" in path:
                    grid = read_with_vtk(path)
                    expected = vtk_to_numpy(grid.GetPoints().GetData()).astype(float).tolist()
                failures.check(got[key] == expected,
                               f"{os.path.basename(path)}: {key} differ from the MSH file's")


def main():
    driver = peers.Driver(sys.argv[1])
    meshgen, source_dir = sys.argv[2], sys.argv[3]
    failures = peers.Failures()
    with peers.scratch() as folder:
        gmsh = peers.need("gmsh")
        gmsh.initialize()
        gmsh.option.setNumber("General.Terminal", 0)
        l_shape = os.path.join(folder, "l-shape.msh")
        peers.gmsh_mesh(gmsh, "l-shape", 1, l_shape, "2.2", False)
        l_shape2 = os.path.join(folder, "l-shape-2.msh")
        peers.gmsh_mesh(gmsh, "l-shape", 2, l_shape2, "2.2", False)
        box = os.path.join(folder, "box.aneu")
        subprocess.run([meshgen, "-o", box, "4", "3", "2"], check=True)
        sources = {"l-shape": l_shape, "l-shape-2": l_shape2, "box": box}
        tutorial = tutorial_mesh(folder)
        if tutorial:
            sources["t5"] = tutorial

        for stem, source in sources.items():
            # VTK's writers, on the grid that VTK's reader makes of our .vtu of the mesh.
            ours = os.path.join(folder, f"{stem}.vtu")
            driver.convert(source, ours)
            for path in vtk_written(read_with_vtk(ours), folder, stem):
                compare(driver, path, None, None, failures, os.path.basename(path))
            # Our legacy writer: VTK and meshio read what we wrote as the mesh it was made from.
            source_tables = driver.dump(source)
            for binary in (False, True):
                path = os.path.join(folder, f"{stem}-ours-{'binary' if binary else 'ascii'}.vtk")
                driver.convert(source, path, *(["--binary"] if binary else []))
                for oracle in ("vtk", "meshio"):
                    compare(driver, path, None, None, failures, f"{os.path.basename(path)} ({oracle})", oracle)
                ours_read = driver.dump(path)
                for key in ("nodes", "elements", "materials", "borders"):
                    failures.check(ours_read[key] == source_tables[key], f"{path}: {key} differ from the source's")
                failures.check(ours_read["boundary"] == peers.triangles(source_tables["boundary"]),
                               f"{path}: boundary differs from the source's")
            # meshio's writers, on what meshio reads of gmsh's own file: gmsh:physical holds the
            # material of each tetrahedron and the border of each triangle. VTK 9.1's legacy
            # reader refuses the vtktypeint32 arrays of meshio's .vtk files: meshio's own reader
            # tells what those hold.
            if source.endswith(".msh"):
                for path in meshio_written(source, folder, stem):
                    for oracle in ("vtk", "meshio") if path.endswith(".vtu") else ("meshio",):
                        compare(driver, path, "gmsh:physical", "gmsh:physical", failures,
                                f"{os.path.basename(path)} ({oracle})", oracle)
        check_every_kind(driver, folder, failures)
    failures.finish()


if __name__ == "__main__":
    main()
