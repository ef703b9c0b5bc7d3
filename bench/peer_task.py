#!/usr/bin/python3
"""One measured task of bench/compare-peers.py in a fresh interpreter.

    /usr/bin/python3 bench/peer_task.py TASK FILE [OUT]

TASK is gmsh-read, meshio-read, meshio-convert (FILE to the VTU OUT), meshio-convert-xdmf
(FILE to the XDMF OUT with its .h5, uncompressed), meshio-convert-xdmf-gzip (the same with
meshio's default gzip compression) or meshprobe-read. The
modules are imported before the clock starts, so the time is the task's alone, as a user who
has Python running already would see it. Prints "key value" lines: seconds, the elements found
(tetrahedra), and the resident memory (kB) right before the task and at the process's peak.
"""

import sys
import time


def status_kilobytes(key):
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def gmsh_read(path):
    import gmsh

    gmsh.initialize(readConfigFiles=False)
    gmsh.option.setNumber("General.Terminal", 0)

    def run():
        gmsh.open(path)
        # What a user of the mesh needs out of it: every node and every element, as arrays.
        _, coordinates, _ = gmsh.model.mesh.getNodes()
        types, tags, _ = gmsh.model.mesh.getElements()
        tetrahedra = sum(len(t) for kind, t in zip(types, tags) if kind == 4)
        return {"elements": tetrahedra, "nodes": len(coordinates) // 3}

    return run


def meshio_read(path):
    import meshio

    def run():
        mesh = meshio.read(path)
        tetrahedra = sum(len(block.data) for block in mesh.cells if block.type == "tetra")
        return {"elements": tetrahedra, "nodes": len(mesh.points)}

    return run


def meshio_convert(path, out):
    import meshio

    def run():
        mesh = meshio.read(path)
        # Base64 without compression, the encoding that `meshtool convert` writes by default.
        meshio.write(out, mesh, file_format="vtu", binary=True, compression=None)
        tetrahedra = sum(len(block.data) for block in mesh.cells if block.type == "tetra")
        return {"elements": tetrahedra, "nodes": len(mesh.points)}

    return run


def meshio_convert_xdmf(path, out, compression=None):
    import meshio

    def run():
        mesh = meshio.read(path)
        meshio.write(out, mesh, file_format="xdmf", compression=compression)
        tetrahedra = sum(len(block.data) for block in mesh.cells if block.type == "tetra")
        return {"elements": tetrahedra, "nodes": len(mesh.points)}

    return run


def meshio_convert_xdmf_gzip(path, out):
    return meshio_convert_xdmf(path, out, compression="gzip")


def meshprobe_read(path):
    import meshprobe

    if not callable(getattr(meshprobe, "read", None)):
        sys.exit("peer_task: the meshprobe module has no read() in this build")

    def run():
        mesh = meshprobe.read(path)
        points = mesh.points
        elements = mesh.elements
        return {"elements": elements.shape[0], "nodes": points.shape[0] - 1}

    return run


TASKS = {
    "gmsh-read": gmsh_read,
    "meshio-read": meshio_read,
    "meshio-convert": meshio_convert,
    "meshio-convert-xdmf": meshio_convert_xdmf,
    "meshio-convert-xdmf-gzip": meshio_convert_xdmf_gzip,
    "meshprobe-read": meshprobe_read,
}


def main(argv):
    if len(argv) < 3 or argv[1] not in TASKS:
        sys.stderr.write(__doc__)
        return 2
    run = TASKS[argv[1]](*argv[2:])
    before = status_kilobytes("VmRSS")
    start = time.perf_counter()
    found = run()
    seconds = time.perf_counter() - start
    print(f"seconds {seconds:.9g}")
    for key, value in found.items():
        print(f"{key} {value}")
    print(f"rss_before_kb {before}")
    print(f"peak_kb {status_kilobytes('VmHWM')}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
