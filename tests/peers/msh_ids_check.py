"""Ids that MSH has no physical group for: a TetGen mesh without regions (tetgen without -A:
every tetrahedron of region 0) goes to MSH with its cells of region 0 in no physical group, as
gmsh writes cells of no group; gmsh reads it so (the faces with their markers' groups), meshio
reads 2.2's physical tag 0, and the round trips TetGen -> MSH -> TetGen and MSH -> ANEU -> MSH
give back every table. And a volume and a surface in two physical groups each, as gmsh saves
them: its 2.2 writer lists every element once per group, each copy with a tag of its own, and we
read as many records as gmsh itself reads, each with its copy's group; 4.1 lists the element
once, in its entity's first group."""
import os
import shutil
import subprocess
import sys

import peers

gmsh = peers.need("gmsh")
meshio = peers.need("meshio")
TETGEN = peers.need_program("tetgen")
HERE = os.path.dirname(os.path.abspath(__file__))
TABLES = ("nodes", "elements", "materials", "boundary", "borders")
VARIANTS = [("--msh", "4.1"), ("--msh", "4.1", "--binary"), ("--msh", "2.2"),
            ("--msh", "2.2", "--binary")]


def same_tables(before, after, label, failures):
    for table in TABLES:
        failures.check(after[table] == before[table], f"{label}: {table} changed")


def check_gmsh_reads(path, ours, label, failures):
    """Region 0 is in no physical group; every border is the group of its id."""
    gmsh.clear()
    gmsh.open(path)
    groups = sorted(gmsh.model.getPhysicalGroups())
    expected = sorted({(3, m) for m in ours["materials"] if m != 0} |
                      {(2, b) for b in ours["borders"] if b != 0})
    failures.check(groups == expected, f"{label}: gmsh's physical groups {groups}, ours {expected}")
    elements = sum(len(tags) for tags in gmsh.model.mesh.getElements(3)[1])
    failures.check(elements == len(ours["elements"]), f"{label}: gmsh reads {elements} tetrahedra")
    grouped = 0
    for dim, tag in gmsh.model.getEntities(3):
        if len(gmsh.model.getPhysicalGroupsForEntity(dim, tag)):
            grouped += sum(len(t) for t in gmsh.model.mesh.getElements(dim, tag)[1])
    failures.check(grouped == sum(1 for m in ours["materials"] if m != 0),
                   f"{label}: gmsh puts {grouped} tetrahedra in a physical group")


def two_groups(path, version, binary):
    """A box in physical volumes 1 and 2, one face of it in surfaces 7 and 8, meshed by gmsh."""
    gmsh.clear()
    gmsh.model.add("two groups")
    gmsh.model.occ.addBox(0, 0, 0, 1, 1, 1)
    gmsh.model.occ.synchronize()
    gmsh.model.addPhysicalGroup(3, [1], 1)
    gmsh.model.addPhysicalGroup(3, [1], 2)
    gmsh.model.addPhysicalGroup(2, [1], 7)
    gmsh.model.addPhysicalGroup(2, [1], 8)
    gmsh.option.setNumber("Mesh.MeshSizeMax", 0.5)
    gmsh.model.mesh.generate(3)
    gmsh.option.setNumber("Mesh.MshFileVersion", float(version))
    gmsh.option.setNumber("Mesh.Binary", 1 if binary else 0)
    gmsh.write(path)


def check_two_groups(driver, folder, failures):
    for version, binary in (("2.2", False), ("2.2", True), ("4.1", False)):
        label = f"two groups, MSH {version}{' binary' if binary else ''}"
        path = os.path.join(folder, "two-groups.msh")
        two_groups(path, version, binary)
        gmsh.clear()
        gmsh.open(path)
        counts = [sum(len(t) for t in gmsh.model.mesh.getElements(dim)[1]) for dim in (3, 2)]
        ours = driver.dump(path)
        failures.check([len(ours["elements"]), len(ours["boundary"])] == counts,
                       f"{label}: we read {len(ours['elements'])} elements and "
                       f"{len(ours['boundary'])} boundary elements, gmsh {counts}")
        copies = 2 if version == "2.2" else 1
        groups = [1, 2][:copies]
        for key, table, ids in (("materials", "elements", groups), ("borders", "boundary", [7, 8][:copies])):
            per_group = [ours[key].count(i) for i in ids]
            failures.check(set(ours[key]) == set(ids) and len(set(per_group)) == 1,
                           f"{label}: {key} {dict(zip(ids, per_group))}")
        if copies == 2:
            # Each copy follows the record it repeats, with the same nodes.
            elements = ours["elements"]
            failures.check(all(elements[k] == elements[k + 1] for k in range(0, len(elements), 2)),
                           f"{label}: the copies are not read beside their records")
        print("checked", label)


def main():
    driver = peers.Driver(sys.argv[1])
    failures = peers.Failures()
    gmsh.initialize()
    gmsh.option.setNumber("General.Terminal", 0)
    with peers.scratch() as folder:
        shutil.copy(os.path.join(HERE, "two-cubes.poly"), folder)
        # No -A: no region attributes, so every tetrahedron is of region 0.
        result = subprocess.run([TETGEN, "-pqa0.02", "two-cubes.poly"], cwd=folder,
                                      capture_output=True, text=True)
        failures.check(result.returncode == 0, f"tetgen failed: {result.stdout}{result.stderr}")
        source = os.path.join(folder, "two-cubes.1.ele")
        before = driver.dump(source)
        failures.check(set(before["materials"]) == {0}, f"tetgen without -A gives regions {set(before['materials'])}")
        for options in VARIANTS:
            label = " ".join(["TetGen -> MSH", *options[1:]])
            msh = os.path.join(folder, "regions.msh")
            driver.convert(source, msh, *options)
            check_gmsh_reads(msh, before, label, failures)
            if options[1] == "2.2":
                physical = meshio.read(msh).cell_data["gmsh:physical"]
                tetra = [block for block, cells in zip(physical, meshio.read(msh).cells)
                         if cells.type == "tetra"]
                failures.check(all(set(block.tolist()) == {0} for block in tetra),
                               f"{label}: meshio reads other physical tags than 0")
            back = os.path.join(folder, "back.ele")
            driver.convert(msh, back)
            same_tables(before, driver.dump(back), label + " -> TetGen", failures)
            aneu = os.path.join(folder, "middle.aneu")
            driver.convert(msh, aneu)
            again = os.path.join(folder, "again.msh")
            driver.convert(aneu, again, *options)
            same_tables(driver.dump(msh), driver.dump(again), label + " -> ANEU -> MSH", failures)
            print("checked", label)
        check_two_groups(driver, folder, failures)
    gmsh.finalize()
    failures.finish()


main()
