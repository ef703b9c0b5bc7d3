"""Every file that meshtool convert writes is the same at 1, 2 and 7 threads (MESHPROBE_THREADS),
byte for byte, and so is every refusal: on meshes that gmsh makes of its tutorials and demos
(prisms, hexahedra, pyramids, quadratic cells, physical names, curves and points) and on a meshgen
box, in every format and encoding the writers have."""
import os
import subprocess
import sys

import peers

peers.need_program("gmsh")

# (folder, file, gmsh's arguments): fine enough that every section spans several chunks.
MESHES = [("tutorial", "t3.geo", ["-clscale", "0.5"]),
          ("tutorial", "t5.geo", ["-clscale", "0.6", "-order", "2"]),
          ("demos/simple_geo", "pripyrtet.geo", ["-clscale", "0.15"]),
          ("demos/simple_geo", "hex.geo", ["-clscale", "0.25", "-format", "msh22"])]
VARIANTS = [("aneu", []), ("neu", []), ("ele", []), ("msh", []), ("msh", ["--binary"]),
            ("msh", ["--msh", "2.2"]), ("msh", ["--msh", "2.2", "--binary"]), ("vtu", []),
            ("vtu", ["--compress"]), ("vtu", ["--ascii"]), ("vtu", ["--no-boundary"]),
            ("vtk", []), ("vtk", ["--binary"])]
THREADS = [2, 7]


def written(meshtool, mesh, target, options, threads):
    """Exit status, standard error and every file written (TetGen writes three)."""
    environment = dict(os.environ, MESHPROBE_THREADS=str(threads))
    run = subprocess.run([meshtool, "convert", mesh, "-o", target, *options], capture_output=True,
                         env=environment)
    stem, extension = os.path.splitext(target)
    paths = [stem + e for e in (".node", ".ele", ".face")] if extension == ".ele" else [target]
    files = []
    for path in paths:
        if os.path.exists(path):
            with open(path, "rb") as f:
                files.append(f.read())
            os.remove(path)
    return run.returncode, run.stderr.replace(target.encode(), b"OUT"), files


def main():
    meshgen, meshtool = sys.argv[2], sys.argv[4]
    failures = peers.Failures()
    with peers.scratch() as folder:
        meshes = []
        for directory, name, arguments in MESHES:
            sources = os.path.join(folder, directory.replace("/", "-"))
            os.makedirs(sources, exist_ok=True)
            peers.copy_gmsh_sources(directory, sources)
            msh = os.path.join(folder, name.replace(".geo", ".msh"))
            subprocess.run(["gmsh", "-3", os.path.join(sources, name), "-o", msh, *arguments],
                           check=True, capture_output=True)
            meshes.append(msh)
        box = os.path.join(folder, "box.aneu")
        subprocess.run([meshgen, "-o", box, "34", "32", "30"], check=True)
        meshes.append(box)
        compared = 0
        for mesh in meshes:
            for extension, options in VARIANTS:
                target = os.path.join(folder, "out." + extension)
                label = f"{os.path.basename(mesh)} to {extension} {' '.join(options)}"
                serial = written(meshtool, mesh, target, options, 1)
                for threads in THREADS:
                    parallel = written(meshtool, mesh, target, options, threads)
                    failures.check(parallel[:2] == serial[:2],
                                   f"{label}: {threads} threads end otherwise: "
                                   f"{parallel[:2]} against {serial[:2]}")
                    failures.check(parallel[2] == serial[2],
                                   f"{label}: {threads} threads write other bytes")
                    compared += len(serial[2])
        failures.check(compared > 100, f"only {compared} files were written")
        print(f"{compared} files compared")
    failures.finish()


main()
