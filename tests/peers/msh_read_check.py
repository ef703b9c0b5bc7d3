"""Our MSH reader against gmsh's own API: gmsh meshes two geometries, saves each as MSH 2.2
and 4.1, ASCII and binary, order 1 and 2; the tables we read equal what gmsh reports for the
same file (coordinates bit for bit, connectivity in the store's order, material and border ids,
physical names, points and lines with their groups)."""
import os
import sys

import peers

gmsh = peers.need("gmsh")

TETRAHEDRA = {1: 4, 2: 11}
TRIANGLES = {1: 2, 2: 9}
LINES = {1: 1, 2: 8}
VERTICES = {1: 15, 2: 15}
TABLES = ((3, TETRAHEDRA, "elements", "materials"), (2, TRIANGLES, "boundary", "borders"),
          (1, LINES, "lines", "lineGroups"), (0, VERTICES, "vertices", "vertexGroups"))


def gmsh_tables(path, order):
    """Element records by ascending tag, each with its region: the entity's first physical
    group, or the entity's tag."""
    gmsh.clear()
    gmsh.open(path)
    tags, coords, _ = gmsh.model.mesh.getNodes()
    point = {int(t): tuple(coords[3 * i:3 * i + 3]) for i, t in enumerate(tags)}
    tables = {}
    for dim, types, _, _ in TABLES:
        records = []
        for _, entity in gmsh.model.getEntities(dim):
            physicals = list(gmsh.model.getPhysicalGroupsForEntity(dim, entity))
            region = int(physicals[0]) if physicals else entity
            element_tags, node_tags = gmsh.model.mesh.getElementsByType(types[order], entity)
            width = len(node_tags) // max(1, len(element_tags))
            for i, tag in enumerate(element_tags):
                nodes = [int(n) for n in node_tags[width * i:width * (i + 1)]]
                records.append((int(tag), region, nodes))
        records.sort()
        tables[dim] = records
    names = sorted([dim, tag, gmsh.model.getPhysicalName(dim, tag)]
                   for dim, tag in gmsh.model.getPhysicalGroups())
    return point, tables, names


def compare(ours, path, order, failures, label):
    point, tables, names = gmsh_tables(path, order)
    failures.check(len(ours["nodes"]) == len(point), f"{label}: {len(ours['nodes'])} nodes, gmsh {len(point)}")
    # gmsh lists nodes by ascending tag; our node k is the k-th listed.
    listed = [point[t] for t in sorted(point)]
    failures.check([tuple(p) for p in ours["nodes"]] == listed, f"{label}: node coordinates differ")
    for dim, _, key, ids in TABLES:
        records = tables[dim]
        failures.check(len(ours[key]) == len(records), f"{label}: {len(ours[key])} {key}, gmsh {len(records)}")
        tag_to_id = {t: k + 1 for k, t in enumerate(sorted(point))}
        expected = [peers.to_store([tag_to_id[n] for n in nodes]) if dim >= 2
                    else [tag_to_id[n] for n in nodes] for _, _, nodes in records]
        failures.check(ours[key] == expected, f"{label}: {key} connectivity differs")
        failures.check(ours[ids] == [region for _, region, _ in records], f"{label}: {ids} differ")
    failures.check(ours["skipped"] == {}, f"{label}: skipped {ours['skipped']}")
    failures.check(sorted(ours["physicalNames"]) == names, f"{label}: physical names {ours['physicalNames']}, gmsh {names}")


def main():
    driver = peers.Driver(sys.argv[1])
    failures = peers.Failures()
    gmsh.initialize()
    gmsh.option.setNumber("General.Terminal", 0)
    with peers.scratch() as folder:
        for geometry in peers.GEOMETRIES:
            for order in (1, 2):
                for version in ("2.2", "4.1"):
                    for binary in (False, True):
                        label = f"{geometry} order {order} MSH {version} {'binary' if binary else 'ASCII'}"
                        path = os.path.join(folder, f"{geometry}-{order}-{version}-{int(binary)}.msh")
                        peers.gmsh_mesh(gmsh, geometry, order, path, version, binary)
                        compare(driver.dump(path), path, order, failures, label)
                        print("checked", label)
    gmsh.finalize()
    failures.finish()


main()
