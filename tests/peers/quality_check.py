"""meshprobe's quality measures against the peers that define them, per element on gmsh's
meshes of its tutorials and on meshgen boxes: icn and ige equal gmsh's AnalyseMeshQuality plugin,
vtk_aspect_ratio and scaled_jacobian equal vtkMeshQuality, each to 1e-12 relative; the TetGen
histograms of `meshtool quality --json` equal what `tetgen -rV` prints for the same mesh, and
its extremes agree to the digits that TetGen prints."""
import glob
import json
import math
import os
import re
import subprocess
import sys

import peers

gmsh = peers.need("gmsh")
vtk = peers.need("vtk")
np = peers.need("numpy")

TOLERANCE = 1e-12
GEOMETRIES = [("tutorial", "t5.geo"), ("tutorial", "t18.geo"), ("demos/boolean", "twist.geo")]
BOXES = [("3", ["3"]), ("4x2x3", ["4", "2", "3"])]


def close(ours, theirs, tolerance=TOLERANCE):
    return abs(ours - theirs) <= tolerance * max(abs(theirs), 1e-300)


def worst_relative(ours, theirs):
    return float(np.max(np.abs(ours - theirs) / np.maximum(np.abs(theirs), 1e-300)))


def gmsh_measures(path):
    """ICN and IGE per tetrahedron from gmsh's plugin, in the order of the tetrahedra's tags
    (the order in which our reader puts the elements)."""
    gmsh.clear()
    gmsh.open(path)
    for option, value in (("ICNMeasure", 1), ("IGEMeasure", 1), ("CreateView", 1),
                          ("DimensionOfElements", 3), ("Recompute", 1)):
        gmsh.plugin.setNumber("AnalyseMeshQuality", option, value)
    gmsh.plugin.run("AnalyseMeshQuality")
    measures = {}
    for view in gmsh.view.getTags():
        name = gmsh.option.getString(f"View[{gmsh.view.getIndex(view)}].Name")
        _, tags, data, _, _ = gmsh.view.getModelData(view, 0)
        values = dict(zip((int(t) for t in tags), (float(d[0]) for d in data)))
        key = "icn" if name.startswith("ICN") else "ige" if name.startswith("IGE") else None
        if key:
            measures[key] = np.array([values[t] for t in sorted(values)])
        gmsh.view.remove(view)
    return measures


def vtk_measures(path, count):
    reader = vtk.vtkXMLUnstructuredGridReader()
    reader.SetFileName(path)
    reader.Update()
    measures = {}
    for name, choose in (("vtk_aspect_ratio", "SetTetQualityMeasureToAspectRatio"),
                         ("scaled_jacobian", "SetTetQualityMeasureToScaledJacobian")):
        quality = vtk.vtkMeshQuality()
        quality.SetInputData(reader.GetOutput())
        getattr(quality, choose)()
        quality.Update()
        array = quality.GetOutput().GetCellData().GetArray("Quality")
        measures[name] = np.array([array.GetValue(k) for k in range(count)])
    return measures


NUMBER = r"([-+0-9.eE]+)"


def tetgen_report(tetgen, ele):
    """The statistics that `tetgen -rV` prints: extremes and the three histograms."""
    result = subprocess.run([tetgen, "-rV", ele], capture_output=True, text=True,
                            cwd=os.path.dirname(ele))
    text = result.stdout
    report = {}
    for key, label in (("aspect_ratio", "asp.ratio"), ("face_angle", "facangle"),
                       ("dihedral_angle", "dihedral")):
        found = re.search(rf"Smallest {re.escape(label)}:\s*{NUMBER}\s*\|\s*Largest "
                          rf"{re.escape(label)}:\s*{NUMBER}", text)
        report[key] = {"min": float(found.group(1)), "max": float(found.group(2))}

    def section(title, end):
        return text[text.index(title):text.index(end, text.index(title))]

    def counts(block):
        rows = [line for line in block.splitlines()[1:] if ":" in line and "|" in line]
        left = [int(re.findall(r":\s*(\d+)", row)[0]) for row in rows]
        right = [int(re.findall(r":\s*(\d+)", row)[1]) for row in rows]
        return left, right

    left, right = counts(section("Aspect ratio histogram", "(A tetrahedron"))
    report["aspect_ratio"]["counts"] = left + right  # the left column, then the right
    left, right = counts(section("Face angle histogram", "\n\n"))
    report["face_angle"]["counts"] = left + right
    left, right = counts(section("Dihedral angle histogram", "\n\n"))
    report["dihedral_angle"]["counts"] = left + right
    return report


def compare(label, path, meshprobe, meshtool, tetgen, scratch, failures):
    mesh = meshprobe.read(path)
    ours = mesh.quality()
    count = len(mesh.materials)
    if gmsh_ok(path):
        theirs = gmsh_measures(path)
        for name in ("icn", "ige"):
            failures.check(len(theirs.get(name, [])) == count,
                           f"{label}: gmsh gives {len(theirs.get(name, []))} {name} values for "
                           f"{count} elements")
            if len(theirs.get(name, [])) == count:
                worst = worst_relative(ours[name], theirs[name])
                print(f"{label}: {name} agrees with gmsh to {worst:.2e} relative")
                failures.check(worst <= TOLERANCE, f"{label}: {name} differs from gmsh by {worst:.2e}")
    vtu = os.path.join(scratch, "quality.vtu")
    mesh.write(vtu, boundary=False)
    theirs = vtk_measures(vtu, count)
    for name, values in theirs.items():
        worst = worst_relative(ours[name], values)
        print(f"{label}: {name} agrees with VTK to {worst:.2e} relative")
        failures.check(worst <= TOLERANCE, f"{label}: {name} differs from VTK by {worst:.2e}")

    report = json.loads(subprocess.run([meshtool, "quality", path, "--json"], capture_output=True,
                                       text=True, check=True).stdout)
    ele = os.path.join(scratch, "quality.ele")
    mesh.write(ele)
    printed = tetgen_report(tetgen, ele)
    for key, statistic in printed.items():
        mine = report["tetgen"][key]
        failures.check(mine["histogram"]["counts"] == statistic["counts"],
                       f"{label}: tetgen {key} histogram {mine['histogram']['counts']}, "
                       f"tetgen -rV {statistic['counts']}")
        for end in ("min", "max"):
            # TetGen prints five significant digits, or the first 8 characters of the number.
            failures.check(close(mine[end], statistic[end], 1e-4),
                           f"{label}: tetgen {key} {end} {mine[end]}, tetgen -rV {statistic[end]}")
    print(f"{label}: tetgen -rV histograms equal ours")


def gmsh_ok(path):
    return path.endswith(".msh")


def main():
    meshgen = sys.argv[2]
    meshtool, python_dir = sys.argv[4], sys.argv[5]
    tetgen = peers.need_program("tetgen")
    if not glob.glob(os.path.join(python_dir, "meshprobe", "_meshprobe*")):
        # A build without the module (the sanitizers' build leaves it out).
        print(f"skipped: no meshprobe module in {python_dir}")
        sys.exit(peers.SKIP)
    sys.path.insert(0, python_dir)
    meshprobe = peers.need("meshprobe")
    sys.path.insert(0, os.path.dirname(__file__))
    from tutorials_check import DOCS, mesh as mesh_geometry

    failures = peers.Failures()
    gmsh.initialize()
    gmsh.option.setNumber("General.Terminal", 0)
    with peers.scratch() as scratch:
        meshes = []
        if os.path.isdir(DOCS):
            for folder, name in GEOMETRIES:
                path, _ = mesh_geometry(folder, name, scratch)
                meshes.append((name, path))
        for label, size in BOXES:
            aneu = os.path.join(scratch, f"box-{label}.aneu")
            subprocess.run([meshgen, "-o", aneu, *size], check=True, capture_output=True)
            msh = os.path.join(scratch, f"box-{label}.msh")
            subprocess.run([meshtool, "convert", aneu, "-o", msh], check=True)
            meshes.append((f"box {label}", msh))
        for label, path in meshes:
            compare(label, path, meshprobe, meshtool, tetgen, scratch, failures)
    gmsh.finalize()
    failures.finish()


if __name__ == "__main__":
    main()
