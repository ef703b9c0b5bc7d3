"""Our TetGen reader and writer against Debian's tetgen: a mesh that tetgen makes from a small
.poly (two cubes, regions 10 and 20, facet markers 1 to 6) reads with the counts tetgen reports,
every tetrahedron in the region it lies in, every face with the marker of its facet, and the
midpoint nodes of a quadratic (-o2) mesh in the store's order; the files we write are read by
`tetgen -r` without complaint."""
import os
import re
import shutil
import subprocess
import sys

import peers

np = peers.need("numpy")
TETGEN = peers.need_program("tetgen")
HERE = os.path.dirname(os.path.abspath(__file__))
STORE_TETRAHEDRON_EDGES = [(0, 1), (0, 2), (0, 3), (1, 2), (1, 3), (2, 3)]
STORE_TRIANGLE_EDGES = [(0, 1), (0, 2), (1, 2)]


def tetgen(folder, *args):
    result = subprocess.run([TETGEN, *args], cwd=folder, capture_output=True, text=True)
    if result.returncode != 0:
        raise AssertionError(f"tetgen {' '.join(args)} failed: {result.stdout}{result.stderr}")
    return result.stdout + result.stderr


def reported(output, what):
    return int(re.search(rf"^\s*{re.escape(what)}:\s*(\d+)", output, re.M).group(1))


def facet_marker(centre):
    x, y, z = centre
    for value, marker in ((x, {0: 1, 1: 2, 2: 3}), (z, {0: 4, 1: 5}), (y, {0: 6, 1: 6})):
        for plane, number in marker.items():
            if abs(value - plane) < 1e-9:
                return number
    return None


def check_mesh(ours, output, failures, label):
    points = np.array(ours["nodes"])
    failures.check(len(points) == reported(output, "Mesh points"), f"{label}: node count differs from tetgen's")
    failures.check(len(ours["elements"]) == reported(output, "Mesh tetrahedra"), f"{label}: tetrahedron count differs")
    failures.check(len(ours["boundary"]) == reported(output, "Mesh faces on facets"), f"{label}: face count differs")
    for record, material in zip(ours["elements"], ours["materials"]):
        centre = points[[n - 1 for n in record[:4]]].mean(axis=0)
        failures.check(material == (10 if centre[0] < 1 else 20), f"{label}: a tetrahedron at {centre} has region {material}")
    for record, border in zip(ours["boundary"], ours["borders"]):
        centre = points[[n - 1 for n in record[:3]]].mean(axis=0)
        failures.check(border == facet_marker(centre), f"{label}: a face at {centre} has marker {border}")


def check_midpoints(ours, failures, label):
    points = np.array(ours["nodes"])
    worst = 0.0
    for key, edges, corners in (("elements", STORE_TETRAHEDRON_EDGES, 4), ("boundary", STORE_TRIANGLE_EDGES, 3)):
        for record in ours[key]:
            failures.check(len(record) == corners + len(edges), f"{label}: a {key} record of {len(record)} nodes")
            for k, (a, b) in enumerate(edges):
                middle = (points[record[a] - 1] + points[record[b] - 1]) / 2
                worst = max(worst, float(np.abs(points[record[corners + k] - 1] - middle).max()))
    failures.check(worst < 1e-12, f"{label}: a midpoint node is {worst} off its edge's middle")


def check_tetgen_reads_ours(driver, folder, source, failures, label):
    target = os.path.join(folder, "ours.ele")
    driver.convert(source, target)
    output = tetgen(folder, "-rNEF", "ours")
    failures.check(not re.search(r"error|warning", output, re.I), f"{label}: tetgen -r complains: {output}")
    ours = driver.dump(target)
    failures.check(len(ours["elements"]) == reported(output, "Mesh tetrahedra"), f"{label}: tetgen -r counts other tetrahedra")


def main():
    driver = peers.Driver(sys.argv[1])
    failures = peers.Failures()
    with peers.scratch() as folder:
        shutil.copy(os.path.join(HERE, "two-cubes.poly"), folder)
        for switches, quadratic in (("-pqAa0.01", False), ("-pqAa0.02o2", True)):
            label = f"tetgen {switches}"
            output = tetgen(folder, switches, "two-cubes.poly")
            source = os.path.join(folder, "two-cubes.1.ele")
            ours = driver.dump(source)
            check_mesh(ours, output, failures, label)
            if quadratic:
                check_midpoints(ours, failures, label)
            else:
                check_tetgen_reads_ours(driver, folder, source, failures, label)
            print("checked", label)
    failures.finish()


main()
