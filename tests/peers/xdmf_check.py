"""Our XDMF files against dolfinx and meshio, and meshprobe.dolfinx against meshtool info.

    xdmf_check.py MESH_DRIVER MESHGEN SOURCE_DIR MESHTOOL PACKAGE_DIR dolfinx RANKS xdmf|meshprobe
    xdmf_check.py MESH_DRIVER MESHGEN SOURCE_DIR MESHTOOL PACKAGE_DIR meshio

dolfinx: mpirun runs dolfinx_sums.py on RANKS ranks, which reads each mesh (our XDMF file with
read_mesh and read_meshtags, or the source file with meshprobe.dolfinx.read): the volume of each
material and the area of each border, summed over the ranks, equal what `meshtool info --json`
reports for the source file to 1e-12 relative, as do the counts of tagged cells and facets; a
quadratic mesh is a quadratic geometry. With meshprobe.dolfinx, a file that cannot be read raises
on every rank, and what dolfinx's own XDMFFile writes of a mesh so read reads back in meshtool
with the source's counts, volumes and areas. meshio: each grid of our XDMF file, read by meshio (which
reads files of one grid only, so each grid is given to it in a file of its own beside the same
.h5), has our points bit for bit, our cells in VTK's order and our tags.

The meshes: a meshgen box, the same refined (10-node tetrahedra), gmsh's L-shape with two named
physical volumes and two physical surfaces, and gmsh's tutorial t16 (six physical volumes); each
XDMF file written plain and with --compress."""
import glob
import importlib.util
import json
import os
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

from peers import (SKIP, VTK_TO_STORE, Driver, Failures, from_store, gmsh_mesh, need,
                   need_program, scratch, triangles)

TOLERANCE = 1e-12
TUTORIAL = "/usr/share/doc/gmsh-doc/doc/gmsh/tutorial/t16.geo"


def run(*command):
    result = subprocess.run([str(part) for part in command], capture_output=True, text=True)
    if result.returncode != 0:
        raise AssertionError(f"{' '.join(map(str, command))}: exit {result.returncode}: "
                             f"{result.stdout}{result.stderr}")
    return result.stdout


def sources(folder, meshgen, meshtool):
    """The source meshes, by name: each a file that meshtool reads."""
    gmsh = need("gmsh")
    gmsh.initialize()
    gmsh.option.setNumber("General.Terminal", 0)
    meshes = {}
    meshes["box"] = os.path.join(folder, "box.aneu")
    run(meshgen, "-o", meshes["box"], "4", "3", "3")
    meshes["box-quadratic"] = os.path.join(folder, "box-quadratic.msh")
    run(meshtool, "refine", meshes["box"], "-o", meshes["box-quadratic"])
    meshes["l-shape"] = os.path.join(folder, "l-shape.msh")
    gmsh_mesh(gmsh, "l-shape", 1, meshes["l-shape"], "4.1", False)
    if os.path.exists(TUTORIAL):
        gmsh.clear()
        gmsh.open(TUTORIAL)
        gmsh.option.setNumber("Mesh.MeshSizeMax", 0.2)
        gmsh.model.mesh.generate(3)
        meshes["t16"] = os.path.join(folder, "t16.msh")
        gmsh.write(meshes["t16"])
    else:
        print(f"note: {TUTORIAL} is missing (gmsh-doc), its mesh is left out")
    gmsh.finalize()
    return meshes


def converted(meshes, folder, meshtool):
    """Our XDMF file of each mesh, plain and compressed (chunks that we filter ourselves, which
    the peers' HDF5 must read as its own): {name: (source, xdmf)}."""
    xdmf = {}
    for name, path in meshes.items():
        for suffix, flags in (("", []), ("-compressed", ["--compress"])):
            target = os.path.join(folder, name + suffix + ".xdmf")
            run(meshtool, "convert", path, "-o", target, *flags)
            xdmf[name + suffix] = (path, target)
    return xdmf


def close(a, b):
    return abs(a - b) <= TOLERANCE * max(abs(a), abs(b))


def compare_sums(failures, name, info, found):
    where = f"{name} on {found['ranks']} ranks"
    quadratic = info["nodes_per_element"] == 10
    failures.check(found["degree"] == (2 if quadratic else 1),
                   f"{where}: geometry of degree {found['degree']}")
    compare_tags(failures, where, "material", found["materials"],
                 {str(m["id"]): (m["elements"], m["volume"]) for m in info["materials"]})
    compare_tags(failures, where, "border", found["borders"],
                 {str(b["id"]): (b["boundary_elements"], b["area"]) for b in info["borders"]})


def compare_tags(failures, where, kind, found, expected):
    """found and expected: {id: (tagged entities, measure)}."""
    failures.check(set(found) == set(expected),
                   f"{where}: {kind}s {sorted(found)}, info {sorted(expected)}")
    for tag, (count, measure) in found.items():
        if tag not in expected:
            continue
        failures.check(count == expected[tag][0],
                       f"{where}: {kind} {tag} tags {count} entities, info {expected[tag][0]}")
        failures.check(close(measure, expected[tag][1]),
                       f"{where}: {kind} {tag} measures {measure!r}, info {expected[tag][1]!r}")


def compare_infos(failures, where, expected, found):
    for key in ("nodes", "elements", "boundary_elements", "nodes_per_element"):
        failures.check(found[key] == expected[key],
                       f"{where}: {key} {found[key]}, the source {expected[key]}")
    compare_tags(failures, where, "material",
                 {str(m["id"]): (m["elements"], m["volume"]) for m in found["materials"]},
                 {str(m["id"]): (m["elements"], m["volume"]) for m in expected["materials"]})
    compare_tags(failures, where, "border",
                 {str(b["id"]): (b["boundary_elements"], b["area"]) for b in found["borders"]},
                 {str(b["id"]): (b["boundary_elements"], b["area"]) for b in expected["borders"]})


def need_unloaded(module):
    """Skips the check when `module` is missing, without importing it: importing dolfinx would
    start MPI in this process, and an mpirun started from an MPI process fails."""
    if importlib.util.find_spec(module) is None:
        print(f"skipped: Python module {module} is not installed for {sys.executable}")
        sys.exit(SKIP)


def check_dolfinx(failures, meshes, folder, meshtool, package_dir, ranks, via):
    need_unloaded("dolfinx")
    need_unloaded("mpi4py")
    if via == "meshprobe" and not glob.glob(os.path.join(package_dir, "meshprobe", "_meshprobe*")):
        print(f"skipped: the Python module is not built in {package_dir}")
        sys.exit(SKIP)
    mpirun = need_program("mpirun")
    runs = (converted(meshes, folder, meshtool) if via == "xdmf"
            else {name: (path, path) for name, path in meshes.items()})
    command = [mpirun, "-n", str(ranks), "--oversubscribe"]
    if os.geteuid() == 0:
        command.append("--allow-run-as-root")
    worker = os.path.join(os.path.dirname(os.path.abspath(__file__)), "dolfinx_sums.py")
    output = run(*command, sys.executable, worker, via, package_dir,
                 *(path for _, path in runs.values()))
    results = [json.loads(line) for line in output.splitlines() if line.startswith("{")]
    failures.check(len(results) == len(runs), f"{len(results)} reports for {len(runs)} meshes")
    for (name, (source, _)), found in zip(runs.items(), results):
        info = json.loads(run(meshtool, "info", source, "--json"))
        compare_sums(failures, name, info, found)
        print(f"{name}: {len(found['materials'])} materials, {len(found['borders'])} borders "
              f"on {ranks} ranks")
    if via == "meshprobe":
        # A file that rank 0 cannot read stops every rank, none waits for ever.
        output = run(*command, sys.executable, worker, "failure", package_dir,
                     os.path.join(folder, "missing.msh"))
        raised = [json.loads(line) for line in output.splitlines() if line.startswith("{")]
        expected = ["FileNotFoundError"] + ["RuntimeError"] * (ranks - 1)
        failures.check(raised == [{"raised": expected}],
                       f"a missing file raised {raised}, expected {expected}")
        # dolfinx's own writer, on every rank, and our reader of what it wrote: its cells and
        # facets in dolfinx's order, Int64, tags of owned entities only.
        for name in ("l-shape",):
            rewritten = os.path.join(folder, f"{name}-dolfinx.xdmf")
            run(*command, sys.executable, worker, "rewrite", package_dir, meshes[name], rewritten)
            compare_infos(failures, f"{name} written by dolfinx",
                          json.loads(run(meshtool, "info", meshes[name], "--json")),
                          json.loads(run(meshtool, "info", rewritten, "--json")))


def single_grids(path):
    """Each grid of an XDMF file as a file of its own beside it, for meshio."""
    tree = ElementTree.parse(path)
    domain = tree.getroot().find("Domain")
    grids = {}
    for grid in domain.findall("Grid"):
        root = ElementTree.Element("Xdmf", {"Version": "3.0"})
        ElementTree.SubElement(root, "Domain").append(grid)
        single = f"{path[:-len('.xdmf')]}-{grid.get('Name')}.xdmf"
        ElementTree.ElementTree(root).write(single)
        grids[grid.get("Name")] = single
    return grids


def check_meshio(failures, meshes, folder, meshtool, driver):
    meshio = need("meshio")
    numpy = need("numpy")
    for name, (source, xdmf) in converted(meshes, folder, meshtool).items():
        dump = driver.dump(source)
        points = numpy.array(dump["nodes"], dtype=float)
        elements = numpy.array([from_store(r, VTK_TO_STORE) for r in dump["elements"]]) - 1
        boundary = [from_store(r, VTK_TO_STORE) for r in triangles(dump["boundary"])]
        width = 6 if elements.shape[1] == 10 else 3
        boundary = numpy.array(boundary, dtype=int).reshape(len(boundary), width) - 1
        grids = single_grids(xdmf)
        failures.check(sorted(grids) == ["borders", "materials", "mesh"], f"{name}: grids {grids}")
        expected = {"mesh": (elements, None), "materials": (elements, dump["materials"]),
                    "borders": (boundary, dump["borders"])}
        for grid, (cells, tags) in expected.items():
            read = meshio.read(grids[grid])
            where = f"{name}, grid {grid}"
            failures.check(numpy.array_equal(read.points.view(numpy.uint64),
                                             points.view(numpy.uint64)), f"{where}: points differ")
            failures.check(len(read.cells) == 1, f"{where}: {len(read.cells)} cell blocks")
            failures.check(numpy.array_equal(read.cells[0].data, cells), f"{where}: cells differ")
            if tags is not None:
                data = read.cell_data.get(grid)
                failures.check(data is not None and numpy.array_equal(data[0], tags),
                               f"{where}: tags differ")
        print(f"{name}: meshio reads the three grids")


def main():
    driver_path, meshgen, source_dir, meshtool, package_dir, mode = sys.argv[1:7]
    failures = Failures()
    with scratch() as folder:
        meshes = sources(folder, meshgen, meshtool)
        if mode == "dolfinx":
            check_dolfinx(failures, meshes, folder, meshtool, package_dir, int(sys.argv[7]),
                          sys.argv[8])
        else:
            check_meshio(failures, meshes, folder, meshtool, Driver(driver_path))
    failures.finish()


main()
