"""meshtool refine gives the same file, byte for byte, on 1, 2 and 7 threads, on meshes that gmsh
makes of its tutorials and demos (tetrahedra with many volumes, and hexahedra and prisms beside
tetrahedra); and the demonstration, whose Insertion numbers its midpoints through the same edge
table, prints the same on meshgen boxes and the sample meshes. (threads_check.py compares
meshtool refine on boxes and the samples.)"""
import os
import subprocess
import sys

import peers

THREADS = ["1", "2", "7"]
# Tetrahedra of many volumes, finer than the kinds check makes them so that the work is cut into
# several chunks; hexahedra; prisms on tetrahedra; an embedded point and curve.
GMSH_MESHES = [("tutorial", "t5.geo", "0.5"), ("demos/simple_geo", "hex.geo", "1"),
               ("tutorial", "t3.geo", "1"), ("tutorial", "t15.geo", "1")]
BOXES = [["1"], ["20", "24", "12"]]
SAMPLES = ["myfile.aneu", "meshes/myfile.neu", "meshes/cube.aneu", "meshes/box-3x2x1.aneu"]


def run(args, threads, failures, what):
    result = subprocess.run(args, capture_output=True, env=dict(os.environ, MESHPROBE_THREADS=threads))
    failures.check(result.returncode == 0,
                   f"{what} on {threads} threads: exit {result.returncode}: {result.stderr.decode()}")
    return result.stdout


def refined_bytes(meshtool, source, target, threads, failures):
    run([meshtool, "refine", source, target, "--binary"], threads, failures, f"refine {source}")
    with open(target, "rb") as refined:
        return refined.read()


def same_on_every_count(make, failures, what):
    first = make(THREADS[0])
    failures.check(len(first) > 0, f"{what}: nothing written on {THREADS[0]} thread")
    for threads in THREADS[1:]:
        failures.check(make(threads) == first, f"{what}: {threads} threads differ from 1")


def main():
    _driver, meshgen, source_dir, meshtool, meshprobe = sys.argv[1:6]
    peers.need_program("gmsh")
    failures = peers.Failures()
    with peers.scratch() as work:
        gmsh_meshes = []
        for folder, geo, scale in GMSH_MESHES:
            target = os.path.join(work, folder.replace("/", "_"))
            os.makedirs(target, exist_ok=True)
            peers.copy_gmsh_sources(folder, target)
            path = os.path.join(target, geo[:-4] + ".msh")
            subprocess.run(["gmsh", "-3", "-clscale", scale, os.path.join(target, geo), "-o", path],
                           check=True, capture_output=True)
            gmsh_meshes.append(path)
        store_meshes = [os.path.join(source_dir, sample) for sample in SAMPLES]
        for box in BOXES:
            path = os.path.join(work, "box-" + "x".join(box) + ".aneu")
            subprocess.run([meshgen, "-o", path, *box], check=True)
            store_meshes.append(path)

        target = os.path.join(work, "refined.msh")
        for path in gmsh_meshes:
            same_on_every_count(lambda threads: refined_bytes(meshtool, path, target, threads, failures),
                                failures, f"meshtool refine {os.path.basename(path)}")
        for path in store_meshes:
            same_on_every_count(
                lambda threads: run([meshprobe, path], threads, failures, f"meshprobe {path}"),
                failures, f"meshprobe {os.path.basename(path)}")
    return failures.finish()


if __name__ == "__main__":
    sys.exit(main())
