#!/usr/bin/python3
"""The peers' input files, made from a meshgen ANEU box, for bench/compare-peers.py.

    /usr/bin/python3 bench/peer_files.py tetgen ANEU BASE
        writes BASE.node and BASE.ele (index base 1, the material as the region attribute)
    /usr/bin/python3 bench/peer_files.py msh ANEU ASCII_OUT BINARY_OUT
        writes the mesh as MSH 4.1, ASCII and binary, with gmsh's Python API: one entity and
        physical group per material (tetrahedra) and per border (triangles)

These stand in for the project's own writers where those are not built; the numbers are those
of the ANEU file, exactly (TetGen's coordinates with 17 significant digits).
"""

import sys

import numpy as np


def read_aneu(path):
    """The three sections of an ANEU file as arrays: coordinates (n x 3), element node ids
    (1-based) and materials, boundary node ids and borders."""
    with open(path) as file:
        numbers = np.fromstring(file.read(), dtype=np.float64, sep=" ")
    position = 0

    def section(values_per_record):
        nonlocal position
        count, width = int(numbers[position]), int(numbers[position + 1])
        position += 2
        end = position + count * (width + values_per_record)
        if end > numbers.size:
            raise ValueError(f"{path}: a section runs past the end of the file")
        records = numbers[position:end].reshape(count, width + values_per_record)
        position = end
        return records

    coordinates = section(0)
    elements = section(1).astype(np.int64)
    boundary = section(1).astype(np.int64)
    return {
        "coordinates": coordinates,
        "elements": elements[:, 1:],
        "materials": elements[:, 0],
        "boundary": boundary[:, 1:],
        "borders": boundary[:, 0],
    }


def write_tetgen(mesh, base):
    coordinates = mesh["coordinates"]
    elements = mesh["elements"]
    nodes = np.column_stack([np.arange(1, len(coordinates) + 1), coordinates])
    np.savetxt(base + ".node", nodes, fmt=["%d", "%.17g", "%.17g", "%.17g"],
               header=f"{len(coordinates)} 3 0 0", comments="")
    records = np.column_stack([np.arange(1, len(elements) + 1), elements, mesh["materials"]])
    np.savetxt(base + ".ele", records, fmt="%d", header=f"{len(elements)} 4 1", comments="")


def write_msh_gmsh(mesh, ascii_out, binary_out):
    import gmsh

    gmsh.initialize(readConfigFiles=False)
    gmsh.option.setNumber("General.Terminal", 0)
    gmsh.model.add("box")
    materials = mesh["materials"]
    borders = mesh["borders"]
    first = True
    next_tag = 1
    for dimension, kind, ids, groups in ((3, 4, mesh["elements"], materials),
                                         (2, 2, mesh["boundary"], borders)):
        tags = np.arange(next_tag, next_tag + len(ids))
        next_tag += len(ids)
        for group in np.unique(groups):
            gmsh.model.addDiscreteEntity(dimension, int(group))
            if first:
                # Every node on the first volume: gmsh needs each node on some entity.
                coordinates = mesh["coordinates"]
                gmsh.model.mesh.addNodes(dimension, int(group),
                                         np.arange(1, len(coordinates) + 1), coordinates.ravel())
                first = False
            chosen = groups == group
            gmsh.model.mesh.addElements(dimension, int(group), [kind], [tags[chosen]],
                                        [ids[chosen].ravel()])
            gmsh.model.addPhysicalGroup(dimension, [int(group)], int(group))
    gmsh.option.setNumber("Mesh.MshFileVersion", 4.1)
    for path, binary in ((ascii_out, 0), (binary_out, 1)):
        gmsh.option.setNumber("Mesh.Binary", binary)
        gmsh.write(path)
    gmsh.finalize()


def main(argv):
    if len(argv) == 4 and argv[1] == "tetgen":
        write_tetgen(read_aneu(argv[2]), argv[3])
        return 0
    if len(argv) == 5 and argv[1] == "msh":
        write_msh_gmsh(read_aneu(argv[2]), argv[3], argv[4])
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
