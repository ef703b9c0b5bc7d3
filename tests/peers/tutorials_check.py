"""meshtool check on meshes that gmsh makes of its own tutorials and demos (coarse, mesh size
factor 2), of tetrahedra and of every other kind: every sound mesh is valid, with gmsh's count of
3-D cells, all positive; t2, whose
physical surface lies outside its volumes, has exactly gmsh's count of triangles on surfaces
that bound no volume as boundary elements on no face; a quadratic mesh is valid until one of its
midpoint nodes is moved away, and then has one misplaced midpoint. Triangles of embedded
surfaces are boundary elements inside one material, as many as gmsh has."""
import json
import os
import subprocess
import sys

import peers

gmsh = peers.need("gmsh")

DOCS = peers.GMSH_DOCS
# (folder, file, what the mesh shows): physical volumes only (no boundary saved), interfaces
# between materials, embedded surfaces, several volumes without physical groups.
MESHES = [
    ("tutorial", "t5.geo", "physical volumes only"),
    ("tutorial", "t16.geo", "physical volumes only"),
    ("tutorial", "t18.geo", "interfaces between materials"),
    ("tutorial", "t2.geo", "a surface outside every volume"),
    ("demos/boolean", "twist.geo", "interfaces between materials"),
    ("demos/boolean", "compsolid.geo", "physical volumes only"),
    ("demos/simple_geo", "cone.geo", "interfaces between materials"),
    ("tutorial", "t15.geo", "an embedded surface"),
    ("demos/boolean", "import2.geo", "tetrahedra and prisms"),
    ("demos/boolean", "revolve2.geo", "tetrahedra, prisms and pyramids"),
    ("demos/simple_geo", "pripyrtet.geo", "prisms, pyramids and tetrahedra"),
    ("demos/simple_geo", "hex.geo", "hexahedra"),
]
TETRAHEDRA = {1: 4, 2: 11}


def saved_triangles(tag):
    return sum(len(tags) for tags in gmsh.model.mesh.getElements(2, tag)[1])


def gmsh_counts(order):
    """Of the model as gmsh saves it (only the entities of physical groups, when there are
    any): its 3-D cells of the order, the 2-D cells of surfaces embedded in a volume, and those
    of surfaces that neither bound nor lie in a volume."""
    saved = {(dim, tag) for dim, group in gmsh.model.getPhysicalGroups()
             for tag in gmsh.model.getEntitiesForPhysicalGroup(dim, group)}
    kept = (lambda dim, tag: (dim, tag) in saved) if saved else (lambda dim, tag: True)
    tetrahedra = sum(len(tags) for _, entity in gmsh.model.getEntities(3) if kept(3, entity)
                     for tags in gmsh.model.mesh.getElements(3, entity)[1])
    embedded = {tag for _, volume in gmsh.model.getEntities(3)
                for dim, tag in gmsh.model.mesh.getEmbedded(3, volume) if dim == 2}
    inside = loose = 0
    for _, tag in gmsh.model.getEntities(2):
        if not kept(2, tag):
            continue
        if tag in embedded:
            inside += saved_triangles(tag)
        elif len(gmsh.model.getAdjacencies(2, tag)[0]) == 0:
            loose += saved_triangles(tag)
    return tetrahedra, inside, loose


def mesh(folder, name, directory, order=1, size_factor=2):
    """Meshes the .geo and saves it; returns the file and gmsh_counts of the model. A size
    factor below 2 makes a finer mesh, saved under a name of its own."""
    work = os.path.join(directory, folder.replace("/", "_"))
    if not os.path.isdir(work):
        os.makedirs(work)
        peers.copy_gmsh_sources(folder, work)
    cwd = os.getcwd()
    os.chdir(work)
    try:
        gmsh.clear()
        gmsh.open(name)
        gmsh.option.setNumber("Mesh.MeshSizeFactor", size_factor)
        gmsh.model.mesh.generate(3)
        if order > 1:
            gmsh.model.mesh.setOrder(order)
        fine = "" if size_factor == 2 else f"-fine{size_factor:g}"
        output = os.path.join(directory, f"{name[:-4]}-{order}{fine}.msh")
        gmsh.write(output)
        return output, gmsh_counts(order)
    finally:
        os.chdir(cwd)


def check(meshtool, path):
    result = subprocess.run([meshtool, "check", path, "--json"], capture_output=True, text=True)
    return result.returncode, json.loads(result.stdout)


def main():
    meshtool = sys.argv[4]
    if not os.path.isdir(DOCS):
        print(f"skipped: gmsh's tutorials are not installed ({DOCS})")
        sys.exit(peers.SKIP)
    failures = peers.Failures()
    gmsh.initialize()
    gmsh.option.setNumber("General.Terminal", 0)
    with peers.scratch() as directory:
        for folder, name, shows in MESHES:
            path, (tetrahedra, inside, loose) = mesh(folder, name, directory)
            status, found = check(meshtool, path)
            label = f"{name} ({shows})"
            print(label, f"gmsh: {tetrahedra} cells, {inside} faces inside, {loose} loose;",
                  {k: v for k, v in {**found["faults"], **found["notes"]}.items() if v})
            failures.check(found["elements"] == tetrahedra,
                           f"{label}: {found['elements']} elements, gmsh {tetrahedra}")
            failures.check(found["negative_elements"] == 0 and found["orientation"] == "positive",
                           f"{label}: orientation {found['orientation']}, gmsh's are positive")
            failures.check(found["faults"]["boundary_elements_on_no_face"] == loose,
                           f"{label}: {found['faults']['boundary_elements_on_no_face']} boundary "
                           f"elements on no face, gmsh has {loose} on surfaces outside the volumes")
            failures.check(found["notes"]["interior_boundary_elements"] == inside,
                           f"{label}: {found['notes']['interior_boundary_elements']} boundary "
                           f"elements inside, gmsh has {inside} on embedded surfaces")
            other = {k: v for k, v in found["faults"].items()
                     if v and k != "boundary_elements_on_no_face"}
            failures.check(not other, f"{label}: faults {other}")
            failures.check(found["valid"] == (loose == 0) and status == (0 if loose == 0 else 1),
                           f"{label}: valid {found['valid']}, exit {status}")

        # Quadratic: valid as gmsh makes it; one midpoint node moved far away is one fault.
        path, _ = mesh("tutorial", "t5.geo", directory, order=2)
        status, found = check(meshtool, path)
        failures.check(status == 0 and found["valid"], f"t5 order 2: valid {found['valid']}")
        gmsh.clear()
        gmsh.open(path)
        _, nodes = gmsh.model.mesh.getElementsByType(TETRAHEDRA[2])
        midpoint = int(nodes[4])  # gmsh's node 4 of a 10-node tetrahedron: its first midpoint
        gmsh.model.mesh.setNode(midpoint, [1e21, 0, 0], [])
        moved = os.path.join(directory, "t5-moved.msh")
        gmsh.write(moved)
        status, found = check(meshtool, moved)
        failures.check(status == 1 and found["faults"]["misplaced_midpoints"] == 1,
                       f"t5 order 2, a midpoint at 1e21: exit {status}, "
                       f"{found['faults']['misplaced_midpoints']} misplaced midpoints")
    gmsh.finalize()
    failures.finish()


if __name__ == "__main__":
    main()
