"""Meshes of every kind that gmsh makes of its own tutorials and demos (coarse: mesh size factor
2), saved as MSH 4.1 and 2.2, ASCII and binary, order 1 and 2: what we read has gmsh's count of
cells of every kind and dimension (also as meshtool info reports them); converted to MSH and VTU
every cell, node and physical group is kept, as gmsh's API and meshio read them back; and the
refined order-1 mesh has, element by element, the node positions of gmsh's -order 2 mesh of the
same geometry (straight-sided: Mesh.SecondOrderLinear)."""
import collections
import json
import os
import subprocess
import sys

import peers

gmsh = peers.need("gmsh")
meshio = peers.need("meshio")

# Hexahedra, prisms on tetrahedra, an embedded point and curve, tetrahedra with many volumes.
MESHES = [("demos/simple_geo", "hex.geo"), ("tutorial", "t3.geo"), ("tutorial", "t15.geo"),
          ("tutorial", "t5.geo")]
VARIANTS = [("4.1", False), ("4.1", True), ("2.2", False), ("2.2", True)]


def mesh_with_gmsh(geo, out, version, binary, order):
    args = ["gmsh", "-3", "-clscale", "2", "-format", "msh41" if version == "4.1" else "msh22",
            geo, "-o", out, "-setnumber", "Mesh.SecondOrderLinear", "1"]
    if binary:
        args.append("-bin")
    if order == 2:
        args += ["-order", "2"]
    subprocess.run(args, check=True, capture_output=True)


def gmsh_counts(path):
    """Cells by (dimension, gmsh type), nodes, and the physical groups, as gmsh reads a file."""
    gmsh.clear()
    gmsh.open(path)
    counts = collections.Counter()
    for dim in range(4):
        types, tags, _ = gmsh.model.mesh.getElements(dim)
        for kind, of_kind in zip(types, tags):
            counts[(dim, int(kind))] += len(of_kind)
    nodes = len(gmsh.model.mesh.getNodes()[0])
    groups = sorted((dim, tag) for dim, tag in gmsh.model.getPhysicalGroups())
    return counts, nodes, groups


def our_counts(dump, kinds):
    by_length = {(k["dimension"], k["nodes"]): k for k in kinds}
    counts = collections.Counter()
    for dim, key in ((3, "elements"), (2, "boundary"), (1, "lines"), (0, "vertices")):
        for record in dump[key]:
            counts[(dim, by_length[(dim, len(record))]["gmsh"])] += 1
    return counts


def compare_refined(refined, gmsh_order2, label, failures):
    """Node positions of every record, table by table, both in our order."""
    ours_points, their_points = refined["nodes"], gmsh_order2["nodes"]
    for key in ("elements", "boundary", "lines"):
        ours, theirs = refined[key], gmsh_order2[key]
        failures.check(len(ours) == len(theirs), f"{label}: {len(ours)} {key}, gmsh {len(theirs)}")
        worst = 0.0
        for a, b in zip(ours, theirs):
            if len(a) != len(b):
                failures.check(False, f"{label}: {key} of {len(a)} and {len(b)} nodes")
                break
            for i, j in zip(a, b):
                p, q = ours_points[i - 1], their_points[j - 1]
                worst = max(worst, max(abs(p[k] - q[k]) for k in range(3)))
        failures.check(worst < 1e-9, f"{label}: {key} nodes differ from gmsh -order 2 by {worst}")


def main():
    driver = peers.Driver(sys.argv[1])
    meshtool = sys.argv[4]
    failures = peers.Failures()
    kinds = json.loads(driver.run("kinds"))
    meshio_name = {(k["dimension"], k["gmsh"]): k["meshio"] for k in kinds}
    gmsh.initialize()
    gmsh.option.setNumber("General.Terminal", 0)
    with peers.scratch() as folder:
        for source, name in MESHES:
            peers.copy_gmsh_sources(source, folder)
            geo = os.path.join(folder, name)
            for order in (1, 2):
                for version, binary in VARIANTS:
                    label = f"{name} order {order} MSH {version} {'binary' if binary else 'ASCII'}"
                    path = os.path.join(folder, f"in-{order}-{version}-{int(binary)}.msh")
                    mesh_with_gmsh(geo, path, version, binary, order)
                    counts, nodes, groups = gmsh_counts(path)
                    dump = driver.dump(path)
                    failures.check(our_counts(dump, kinds) == counts,
                                   f"{label}: we read {dict(our_counts(dump, kinds))}, gmsh {dict(counts)}")
                    info = json.loads(subprocess.run([meshtool, "info", "--json", path], check=True,
                                                     capture_output=True, text=True).stdout)
                    reported = sum(cell["count"] for cell in info["cells"].values())
                    failures.check(reported == sum(counts.values()),
                                   f"{label}: info counts {reported} cells, gmsh {sum(counts.values())}")
                    for out_version in ("4.1", "2.2"):
                        out = os.path.join(folder, "out.msh")
                        driver.convert(path, out, "--msh", out_version)
                        again_counts, _, again_groups = gmsh_counts(out)
                        # gmsh's API leaves out a node of a 2.2 file that no element names;
                        # meshio counts every node the file lists.
                        again_nodes = len(meshio.read(out).points)
                        failures.check(again_counts == counts and again_nodes == nodes,
                                       f"{label}: written as MSH {out_version}, gmsh reads"
                                       f" {dict(again_counts)}, {again_nodes} nodes;"
                                       f" was {dict(counts)}, {nodes}")
                        # Without physical groups the entities' tags become the groups.
                        failures.check(not groups or again_groups == groups,
                                       f"{label}: written as MSH {out_version}, physical groups"
                                       f" {again_groups}, gmsh's {groups}")
                    vtu = os.path.join(folder, "out.vtu")
                    driver.convert(path, vtu)
                    read = meshio.read(vtu)
                    theirs = collections.Counter()
                    for block in read.cells:
                        theirs[block.type] += len(block.data)
                    expected = collections.Counter()
                    for (dim, kind), count in counts.items():
                        expected[meshio_name[(dim, kind)]] += count
                    failures.check(theirs == expected and len(read.points) == nodes,
                                   f"{label}: meshio reads the VTU as {dict(theirs)}, {len(read.points)} points")
                    print("checked", label)
            linear = os.path.join(folder, "in-1-4.1-0.msh")
            quadratic = os.path.join(folder, "in-2-4.1-0.msh")
            compare_refined(driver.dump(linear, "--refine"), driver.dump(quadratic),
                            f"{name} refined", failures)
            # Flatness looks at the corners: the midpoints of a straight-sided mesh change none.
            flat = [json.loads(subprocess.run([meshtool, "info", "--json", path], check=True,
                                              capture_output=True, text=True).stdout)["flat_elements"]
                    for path in (linear, quadratic)]
            failures.check(flat[0] == flat[1], f"{name}: {flat[0]} flat elements, {flat[1]} at order 2")
            print("checked", name, "refined")
    gmsh.finalize()
    failures.finish()


if __name__ == "__main__":
    main()
