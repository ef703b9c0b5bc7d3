"""Our .vtu output, in every encoding, linear and quadratic, read by VTK's
vtkXMLUnstructuredGridReader and by meshio: the same points, cells, types and cell data; VTK's
cell-size filter gives the volumes of our `volume`, up to rounding, with the same sign pattern."""
import os
import sys

import peers

vtk = peers.need("vtk")
meshio = peers.need("meshio")
np = peers.need("numpy")
from vtk.util.numpy_support import vtk_to_numpy  # noqa: E402

TYPES = {4: 10, 10: 24, 3: 5, 6: 22}


def expected_cells(ours, boundary):
    cells = [peers.from_store(r, peers.VTK_TO_STORE) for r in ours["elements"]]
    materials = list(ours["materials"])
    borders = [0] * len(cells)
    if boundary:
        faces = peers.triangles(ours["boundary"])
        cells += [peers.from_store(r, peers.VTK_TO_STORE) for r in faces]
        materials += [0] * len(faces)
        borders += ours["borders"]
    return [[n - 1 for n in c] for c in cells], materials, borders


def check_with_vtk(ours, path, boundary, failures, label):
    reader = vtk.vtkXMLUnstructuredGridReader()
    reader.SetFileName(path)
    reader.Update()
    grid = reader.GetOutput()
    cells, materials, borders = expected_cells(ours, boundary)
    points = vtk_to_numpy(grid.GetPoints().GetData()) if grid.GetPoints() else np.zeros((0, 3))
    failures.check(points.tolist() == ours["nodes"], f"{label}: VTK's points differ")
    failures.check(grid.GetNumberOfCells() == len(cells), f"{label}: VTK has {grid.GetNumberOfCells()} cells, we {len(cells)}")
    got = []
    for c in range(grid.GetNumberOfCells()):
        ids = grid.GetCell(c).GetPointIds()
        got.append([ids.GetId(k) for k in range(ids.GetNumberOfIds())])
    failures.check(got == cells, f"{label}: VTK's connectivity differs")
    types = [grid.GetCellType(c) for c in range(grid.GetNumberOfCells())]
    failures.check(types == [TYPES[len(c)] for c in cells], f"{label}: VTK's cell types differ")
    data = grid.GetCellData()
    failures.check(vtk_to_numpy(data.GetArray("material")).tolist() == materials, f"{label}: VTK's material differs")
    failures.check(vtk_to_numpy(data.GetArray("border")).tolist() == borders, f"{label}: VTK's border differs")
    summits = vtk_to_numpy(grid.GetPointData().GetArray("summit")).tolist()
    failures.check(summits == ours["summits"], f"{label}: VTK's summit differs")
    check_volumes(grid, ours, failures, label)


def check_volumes(grid, ours, failures, label):
    sizes = vtk.vtkCellSizeFilter()
    sizes.SetInputData(grid)
    sizes.ComputeVolumeOn()
    sizes.Update()
    volume = vtk_to_numpy(sizes.GetOutput().GetCellData().GetArray("Volume"))[:len(ours["volumes"])]
    # The store's `volume` is det(p0 - p3, p1 - p3, p2 - p3) / 6, VTK's the determinant of the
    # edges from p0: the same size with the opposite sign, for every element.
    ours_volume = -np.array(ours["volumes"])
    scale = max(1e-300, float(np.abs(ours_volume).max(initial=0)))
    failures.check(np.allclose(volume, ours_volume, rtol=1e-9, atol=1e-12 * scale),
                   f"{label}: VTK's volumes differ from ours by up to {np.abs(volume - ours_volume).max(initial=0)}")
    failures.check((np.sign(volume) == np.sign(ours_volume)).all(), f"{label}: VTK's volume signs differ")


def check_with_meshio(ours, path, boundary, failures, label):
    mesh = meshio.read(path)
    cells, materials, borders = expected_cells(ours, boundary)
    failures.check(mesh.points.tolist() == ours["nodes"], f"{label}: meshio's points differ")
    got = [list(map(int, c)) for block in mesh.cells for c in block.data]
    failures.check(got == cells, f"{label}: meshio's cells differ")
    failures.check(np.concatenate(mesh.cell_data["material"]).tolist() == materials, f"{label}: meshio's material differs")
    failures.check(np.concatenate(mesh.cell_data["border"]).tolist() == borders, f"{label}: meshio's border differs")


def main():
    driver = peers.Driver(sys.argv[1])
    failures = peers.Failures()
    with peers.scratch() as folder:
        for source in peers.sources(driver, folder, sys.argv[2], sys.argv[3]):
            for refine in ((), ("--refine",)) if not source.endswith(".neu") else ((),):
                ours = driver.dump(source, *refine)
                for encoding in ((), ("--compress",), ("--ascii",)):
                    for boundary in ((), ("--no-boundary",)):
                        label = " ".join([os.path.basename(source), *refine, "VTU", *encoding, *boundary])
                        path = os.path.join(folder, "out.vtu")
                        driver.convert(source, path, *encoding, *boundary, *refine)
                        check_with_vtk(ours, path, not boundary, failures, label)
                        check_with_meshio(ours, path, not boundary, failures, label)
                        print("checked", label)
    failures.finish()


main()
