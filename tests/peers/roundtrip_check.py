"""Round trips lose nothing: the sample meshes, meshgen boxes and gmsh-made meshes, linear and
refined, through our MSH writer (4.1 and 2.2, ASCII and binary) and our TetGen writer, read back
by our readers, give the tables they started from (coordinates bit for bit)."""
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
    failures.finish()


main()
