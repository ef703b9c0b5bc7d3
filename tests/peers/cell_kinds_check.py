"""Our table of cell kinds against gmsh's and VTK's own: for every kind, gmsh's element type
(getElementProperties: dimension, order, node and corner counts, the reference element's
nodes) and VTK's cell (its point count, its edges' and faces' point ids) give the node orders
that our table maps to ours, and the faces of our 3-D kinds point out of gmsh's reference
element. A node is named by the corners it stands between: itself, an edge's two, a face's
four, all of them."""
import json
import sys

import peers

gmsh = peers.need("gmsh")
vtk = peers.need("vtk")


def our_sites(kind):
    """The corner set of each of our nodes: corners, edge nodes, quadrangle centres, body."""
    sites = [frozenset([c]) for c in range(kind["corners"])]
    sites += [frozenset(edge) for edge in kind["edges"]]
    sites += [frozenset(face) for face in kind["faces"] if len(face) == 4]
    if kind["dimension"] == 3:
        sites.append(frozenset(range(kind["corners"])))
    return sites[:kind["nodes"]]


def gmsh_sites(kind, failures):
    name, dim, order, nodes, coords, corners = gmsh.model.mesh.getElementProperties(kind["gmsh"])
    label = f"{kind['name']} (gmsh {name})"
    # gmsh gives a point the order 0.
    expected_order = kind["order"] if dim > 0 else 0
    failures.check((dim, order, nodes, corners) ==
                   (kind["dimension"], expected_order, kind["nodes"], kind["corners"]),
                   f"{label}: gmsh says dimension {dim}, order {order}, {nodes} nodes, {corners} corners")
    width = max(dim, 1) if dim > 0 else 0
    points = [tuple(coords[width * i:width * (i + 1)]) for i in range(nodes)]
    sites = []
    for point in points:
        found = None
        for subset in candidate_sets(kind):
            centre = [sum(points[c][k] for c in subset) / len(subset) for k in range(width)]
            if all(abs(centre[k] - point[k]) < 1e-9 for k in range(width)):
                found = subset
                break
        sites.append(found)
    return sites, points


def candidate_sets(kind):
    corners = kind["corners"]
    sets = [frozenset([c]) for c in range(corners)]
    sets += [frozenset(edge) for edge in kind["edges"]]
    sets += [frozenset(face) for face in kind["faces"] if len(face) == 4]
    sets.append(frozenset(range(corners)))
    return sets


def vtk_sites(kind, failures):
    cell = vtk.vtkGenericCell()
    cell.SetCellType(kind["vtk"])
    nodes = cell.GetNumberOfPoints()
    failures.check(nodes == kind["nodes"], f"{kind['name']}: VTK's cell {kind['vtk']} has {nodes} points")
    cell.GetPointIds().SetNumberOfIds(nodes)
    cell.GetPoints().SetNumberOfPoints(nodes)
    parametric = cell.GetParametricCoords()
    for i in range(nodes):
        cell.GetPointIds().SetId(i, i)
        cell.GetPoints().SetPoint(i, parametric[3 * i], parametric[3 * i + 1], parametric[3 * i + 2])
    sites = [frozenset([c]) if c < kind["corners"] else None for c in range(nodes)]
    for e in range(cell.GetNumberOfEdges()):
        edge = cell.GetEdge(e)
        ids = [edge.GetPointId(k) for k in range(edge.GetNumberOfPoints())]
        if len(ids) == 3:
            sites[ids[2]] = frozenset(ids[:2])
    if kind["dimension"] == 1 and nodes == 3:
        sites[2] = frozenset([0, 1])
    # VTK hands out one face object again and again: its ids are read at once.
    faces = [[cell.GetFace(f).GetPointId(k) for k in range(cell.GetFace(f).GetNumberOfPoints())]
             for f in range(cell.GetNumberOfFaces())]
    if kind["dimension"] == 2:
        faces = [list(range(nodes))]
    for ids in faces:
        if len(ids) == 9:
            sites[ids[8]] = frozenset(ids[:4])
    for i in range(nodes):
        if sites[i] is None and kind["dimension"] == 3:
            sites[i] = frozenset(range(kind["corners"]))
    return sites


def check_order(kind, theirs, mapping, program, failures):
    ours = our_sites(kind)
    for i, site in enumerate(theirs):
        position = mapping[i]
        failures.check(site is not None and position < len(ours) and ours[position] == site,
                       f"{kind['name']}: {program}'s node {i} stands at {sorted(site) if site else '?'},"
                       f" ours at {sorted(ours[position]) if position < len(ours) else '?'}")


def check_faces(kind, points, failures):
    """Each face's right-hand normal points away from the reference element's centre."""
    if kind["dimension"] != 3:
        return
    corners = points[:kind["corners"]]
    centre = [sum(p[k] for p in corners) / len(corners) for k in range(3)]
    for face in kind["faces"]:
        a, b, c = (corners[i] for i in face[:3])
        u = [b[k] - a[k] for k in range(3)]
        v = [c[k] - a[k] for k in range(3)]
        normal = [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]
        outward = [a[k] - centre[k] for k in range(3)]
        failures.check(sum(normal[k] * outward[k] for k in range(3)) > 0,
                       f"{kind['name']}: face {face} points into the cell")


def main():
    driver = peers.Driver(sys.argv[1])
    failures = peers.Failures()
    kinds = json.loads(driver.run("kinds"))
    gmsh.initialize()
    gmsh.option.setNumber("General.Terminal", 0)
    for kind in kinds:
        sites, points = gmsh_sites(kind, failures)
        check_order(kind, sites, kind["fromGmsh"], "gmsh", failures)
        check_faces(kind, points, failures)
        if kind["vtk"] != 0:
            check_order(kind, vtk_sites(kind, failures), kind["fromVtk"], "VTK", failures)
        print("checked", kind["name"])
    gmsh.finalize()
    failures.check(len(kinds) == 19, f"{len(kinds)} kinds")
    failures.finish()


main()
