"""Our MSH output, every version and encoding, linear and quadratic, opened by gmsh and by
meshio: the same counts, coordinates, connectivity and physical tags; the midpoint nodes of
quadratic output where gmsh's order puts them."""
import os
import sys

import peers

gmsh = peers.need("gmsh")
meshio = peers.need("meshio")
np = peers.need("numpy")

GMSH_EDGES = [(0, 1), (1, 2), (0, 2), (0, 3), (2, 3), (1, 3)]


def check_with_gmsh(ours, path, failures, label):
    gmsh.clear()
    gmsh.open(path)
    tags, coords, _ = gmsh.model.mesh.getNodes()
    order = np.argsort(tags)
    failures.check(list(tags[order]) == list(range(1, len(ours["nodes"]) + 1)), f"{label}: node tags are not 1..N")
    failures.check(coords.reshape(-1, 3)[order].tolist() == ours["nodes"], f"{label}: gmsh's coordinates differ")
    elements = len(ours["elements"])
    for dim, key, ids, first in ((3, "elements", "materials", 1), (2, "boundary", "borders", elements + 1)):
        records = {}
        for _, entity in gmsh.model.getEntities(dim):
            physicals = list(gmsh.model.getPhysicalGroupsForEntity(dim, entity))
            types, element_tags, node_tags = gmsh.model.mesh.getElements(dim, entity)
            for element_tags_of_type, nodes_of_type in zip(element_tags, node_tags):
                width = len(nodes_of_type) // max(1, len(element_tags_of_type))
                for i, tag in enumerate(element_tags_of_type):
                    nodes = [int(n) for n in nodes_of_type[width * i:width * (i + 1)]]
                    records[int(tag) - first] = (physicals, nodes)
        expected = peers.triangles(ours[key])
        failures.check(sorted(records) == list(range(len(expected))), f"{label}: {key} tags are not in order")
        got = [peers.to_store(records[p][1]) for p in sorted(records)]
        failures.check(got == expected, f"{label}: gmsh's {key} connectivity differs")
        got_ids = [records[p][0] for p in sorted(records)]
        failures.check(got_ids == [[i] for i in ours[ids]], f"{label}: gmsh's physical tags of {key} differ")
        if key == "elements" and expected and len(expected[0]) == 10:
            check_midpoints(records, coords, tags, failures, label)


def check_midpoints(records, coords, tags, failures, label):
    position = {int(t): coords[3 * i:3 * i + 3] for i, t in enumerate(tags)}
    worst = 0.0
    for _, nodes in records.values():
        for k, (a, b) in enumerate(GMSH_EDGES):
            middle = (position[nodes[a]] + position[nodes[b]]) / 2
            worst = max(worst, float(np.abs(position[nodes[4 + k]] - middle).max()))
    failures.check(worst < 1e-12, f"{label}: a midpoint node is {worst} off its edge's middle")


def check_with_meshio(ours, path, failures, label):
    mesh = meshio.read(path)
    failures.check(mesh.points.tolist() == ours["nodes"], f"{label}: meshio's points differ")
    for key, ids, kinds in (("elements", "materials", ("tetra", "tetra10")),
                            ("boundary", "borders", ("triangle", "triangle6"))):
        got = []
        for block, physical in zip(mesh.cells, mesh.cell_data["gmsh:physical"]):
            if block.type in kinds:
                got += [(int(p), list(map(int, c))) for p, c in zip(physical, block.data)]
        expected = [(i, [n - 1 for n in peers.from_store(r, peers.VTK_TO_STORE)])
                    for i, r in zip(ours[ids], peers.triangles(ours[key]))]
        failures.check(sorted(got) == sorted(expected), f"{label}: meshio's {key} or their physical tags differ")


def main():
    driver = peers.Driver(sys.argv[1])
    failures = peers.Failures()
    with peers.scratch() as folder:
        for source in peers.sources(driver, folder, sys.argv[2], sys.argv[3]):
            # NEU's four-node boundary records are no triangles to refine.
            for refine in ((), ("--refine",)) if not source.endswith(".neu") else ((),):
                ours = driver.dump(source, *refine)
                for version in ("4.1", "2.2"):
                    for binary in ((), ("--binary",)):
                        label = " ".join([os.path.basename(source), *refine, "MSH", version, *binary])
                        path = os.path.join(folder, "out.msh")
                        driver.convert(source, path, "--msh", version, *binary, *refine)
                        check_with_gmsh(ours, path, failures, label)
                        check_with_meshio(ours, path, failures, label)
                        print("checked", label)
    failures.finish()


main()
