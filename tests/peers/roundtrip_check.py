"""Round trips lose nothing: the sample meshes, meshgen boxes and gmsh-made meshes, linear and
refined, through our MSH writer (4.1 and 2.2, ASCII and binary) and our TetGen writer, read back
by our readers, give the tables they started from (coordinates bit for bit); and through MSH
back into their own format (ANEU -> MSH -> ANEU, NEU -> MSH -> NEU, MSH -> ANEU -> MSH) they
come back exactly."""
import os
import sys

import peers

gmsh = peers.need("gmsh")

WRITES = [("out.msh", "--msh", "4.1"), ("out.msh", "--msh", "4.1", "--binary"),
          ("out.msh", "--msh", "2.2"), ("out.msh", "--msh", "2.2", "--binary"), ("out.ele",)]
TABLES = ("nodes", "elements", "materials", "boundary", "borders", "summits")


def main():
    driver = peers.Driver(sys.argv[1])
    failures = peers.Failures()
    with peers.scratch() as folder:
        meshes = peers.sources(driver, folder, sys.argv[2], sys.argv[3])
        hole = os.path.join(folder, "box-with-hole.msh")
        peers.gmsh_mesh(gmsh, "box-with-hole", 2, hole, "2.2", True)
        meshes.append(hole)
        meshes += [os.path.join(sys.argv[3], "meshes", name) for name in ("tetra.aneu", "box-3x2x1.aneu", "cube.neu")]
        for source in meshes:
            # NEU's boundary records are no triangles to refine; the hole's mesh is quadratic.
            refinable = not source.endswith(".neu") and source != hole
            for refine in ((), ("--refine",)) if refinable else ((),):
                before = driver.dump(source, *refine)
                before["boundary"] = peers.triangles(before["boundary"])
                for target, *options in WRITES:
                    label = " ".join([os.path.basename(source), *refine, "->", target, *options])
                    path = os.path.join(folder, target)
                    driver.convert(source, path, *options, *refine)
                    after = driver.dump(path)
                    # Refinement leaves its midpoint nodes unmarked, while a reader marks every
                    # node that a boundary record names: the file has no summits of its own.
                    for table in TABLES if not refine else TABLES[:-1]:
                        failures.check(after[table] == before[table], f"{label}: {table} changed")
                    if target.endswith(".msh"):
                        failures.check(sorted(after["physicalNames"]) == sorted(before["physicalNames"]), f"{label}: physical names changed")
                    print("checked", label)
                if not refine:
                    check_there_and_back(driver, folder, source, failures)
    failures.finish()


def check_there_and_back(driver, folder, source, failures):
    """The source's own format, through the other one and back: every table as it was."""
    own = os.path.splitext(source)[1]
    other = ".aneu" if own == ".msh" else ".msh"
    variants = [("--msh", "2.2", "--binary"), ("--msh", "4.1")] if own == ".msh" else [("--msh", "4.1"), ("--msh", "2.2", "--binary")]
    before = driver.dump(source)
    for options in variants:
        middle = os.path.join(folder, "middle" + other)
        back = os.path.join(folder, "back" + own)
        driver.convert(source, middle, *options)
        driver.convert(middle, back, *options)
        after = driver.dump(back)
        label = " ".join([os.path.basename(source), "->", other, "->", own, *options])
        # ANEU has no place for physical names: those are the one thing MSH -> ANEU drops.
        for table in TABLES + (("physicalNames",) if other == ".msh" else ()):
            failures.check(after[table] == before[table], f"{label}: {table} changed")
        print("checked", label)


main()
