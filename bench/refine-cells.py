#!/usr/bin/python3
"""Refine of meshes of cells other than tetrahedra (hexahedra, prisms, pyramids) by two builds of
the Python module, one thread, in alternating rounds: the time of the library call alone and the
growth of the process's peak resident memory over the read mesh, as medians.

    bench/refine-cells.py BEFORE_PYTHON_DIR AFTER_PYTHON_DIR ROUNDS MESH...

Each measurement runs in a fresh process (the module of one build, the mesh read, then refined
once), so that every run starts from the same state; the rounds alternate the builds so that
the machine's load falls on both alike.
"""
import json
import statistics
import subprocess
import sys

CHILD = r"""
import json, resource, sys, time
sys.path.insert(0, sys.argv[1])
import meshprobe
meshprobe.set_threads(1)
mesh = meshprobe.read(sys.argv[2])
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
start = time.perf_counter()
mesh.refine()
seconds = time.perf_counter() - start
after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(json.dumps({"seconds": seconds, "peak_growth_kib": after - before, "peak_kib": after}))
"""


def measure(python_dir, mesh):
    result = subprocess.run([sys.executable, "-c", CHILD, python_dir, mesh], check=True,
                            capture_output=True, text=True)
    return json.loads(result.stdout)


def main():
    before_dir, after_dir, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
    meshes = sys.argv[4:]
    samples = {(mesh, build): [] for mesh in meshes for build in ("before", "after")}
    for round_number in range(rounds):
        for mesh in meshes:
            order = [("before", before_dir), ("after", after_dir)]
            if round_number % 2:
                order.reverse()
            for build, directory in order:
                samples[(mesh, build)].append(measure(directory, mesh))
    print("| mesh | refine s before | after | peak growth MB before | after | peak MB before | after |")
    print("|---|---|---|---|---|---|---|")
    for mesh in meshes:
        row = [mesh]
        for key, scale in (("seconds", 1), ("peak_growth_kib", 1024), ("peak_kib", 1024)):
            for build in ("before", "after"):
                row.append(f"{statistics.median(s[key] for s in samples[(mesh, build)]) / scale:.3f}"
                           if key == "seconds" else
                           f"{statistics.median(s[key] for s in samples[(mesh, build)]) / scale:.0f}")
        print("| " + " | ".join(row) + " |")


if __name__ == "__main__":
    main()
