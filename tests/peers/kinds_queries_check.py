"""Every query on meshes of hexahedra, of prisms, pyramids and tetrahedra and of prisms on
tetrahedra that gmsh makes of its demos and tutorials (orders 1 and 2), and on a meshgen box,
against the answers that gmsh's own tables give: `edge` by gmsh's edges of each element
(getElementEdgeNodes), so that a face or body diagonal is no edge; `nodes`, `material`,
`border`, `border-nodes` and `neighbours` by gmsh's elements, entities and physical groups. The
queries go through runQuery, as meshtool query answers them, and a few through meshtool itself."""
import collections
import itertools
import json
import os
import subprocess
import sys

import peers
from tutorials_check import DOCS

gmsh = peers.need("gmsh")

MESHES = [("demos/simple_geo", "hex.geo"), ("demos/simple_geo", "pripyrtet.geo"),
          ("tutorial", "t3.geo")]
# Elements of each type whose corner pairs are asked for, spread over the table.
SAMPLED_PER_TYPE = 25


def mesh_with_gmsh(folder, source, name, order):
    peers.copy_gmsh_sources(source, folder)
    out = os.path.join(folder, f"{name[:-4]}-{order}.msh")
    subprocess.run(["gmsh", "-3", "-clscale", "2", os.path.join(folder, name), "-o", out,
                    "-order", str(order), "-setnumber", "Mesh.SecondOrderLinear", "1"],
                   check=True, capture_output=True)
    return out


class GmshTables:
    """gmsh's reading of a file, in our numbering: node ids are gmsh's node tags, checked against
    our coordinates, and the records of each dimension are numbered in ascending element tag, as
    our reader orders them."""

    def __init__(self, path, dump, failures):
        gmsh.clear()
        gmsh.open(path)
        tags, coordinates, _ = gmsh.model.mesh.getNodes()
        ours = dump["nodes"]
        same = len(tags) == len(ours) and all(
            max(abs(coordinates[3 * i + k] - ours[int(tag) - 1][k]) for k in range(3)) == 0
            for i, tag in enumerate(tags))
        failures.check(same, f"{path}: gmsh's node tags are not our node ids")
        self.corners = {}  # (dimension, position) -> corner node ids
        self.nodes = {}    # (dimension, position) -> every node id
        self.group = {}    # (dimension, position) -> material or border
        self.edges = collections.defaultdict(set)  # sorted corner pair -> element positions
        for dim in (2, 3):
            records = []
            for entity_dim, entity in gmsh.model.getEntities(dim):
                groups = gmsh.model.getPhysicalGroupsForEntity(entity_dim, entity)
                group = abs(int(groups[0])) if len(groups) else entity
                types, element_tags, node_tags = gmsh.model.mesh.getElements(dim, entity)
                for kind, of_kind, nodes_of_kind in zip(types, element_tags, node_tags):
                    _, _, _, count, _, corners = gmsh.model.mesh.getElementProperties(kind)
                    width = len(nodes_of_kind) // len(of_kind)
                    for i, tag in enumerate(of_kind):
                        record = [int(n) for n in nodes_of_kind[i * width:(i + 1) * width]]
                        records.append((int(tag), kind, record[:corners], record, group))
            records.sort()
            position_of = {}
            for position, (tag, kind, corners, record, group) in enumerate(records):
                self.corners[(dim, position)] = corners
                self.nodes[(dim, position)] = record
                self.group[(dim, position)] = group
                position_of[tag] = position
            if dim == 3:
                for kind in set(kind for _, kind, _, _, _ in records):
                    element_tags, _ = gmsh.model.mesh.getElementsByType(kind)
                    pairs = gmsh.model.mesh.getElementEdgeNodes(kind, primary=True)
                    per_element = len(pairs) // (2 * len(element_tags))
                    for i, tag in enumerate(element_tags):
                        for e in range(per_element):
                            first = 2 * (i * per_element + e)
                            edge = tuple(sorted((int(pairs[first]), int(pairs[first + 1]))))
                            self.edges[edge].add(position_of[int(tag)])
            failures.check(len(records) == len(dump["elements" if dim == 3 else "boundary"]),
                           f"{path}: gmsh has {len(records)} cells of dimension {dim}")

    def positions(self, dim):
        return sorted(position for d, position in self.corners if d == dim)

    def answer(self, kind, ids):
        """What each query should answer, from gmsh's tables alone."""
        if kind == "edge":
            return sorted(self.edges.get(tuple(sorted(ids)), ()))
        if kind == "nodes":
            return [p for p in self.positions(3) if all(i in self.nodes[(3, p)] for i in ids)]
        if kind == "material":
            return [p for p in self.positions(3) if self.group[(3, p)] == ids[0]]
        if kind == "border":
            return [p for p in self.positions(2) if self.group[(2, p)] == ids[0]]
        if kind == "border-nodes":
            return sorted(set(n for p in self.positions(2) if self.group[(2, p)] == ids[0]
                              for n in self.nodes[(2, p)]))
        if kind == "neighbours":
            return sorted(set(n for p in self.positions(3) if ids[0] in self.nodes[(3, p)]
                              for n in self.nodes[(3, p)]) - {ids[0]})
        raise ValueError(kind)


def queries_of(tables):
    """Every pair and a triple of corners of sampled elements of each kind (edges, face and body
    diagonals), every material and border with one that no cell has, and the neighbours of the
    sampled elements' first corners."""
    by_size = collections.defaultdict(list)
    for position in tables.positions(3):
        by_size[len(tables.nodes[(3, position)])].append(position)
    queries = []
    for positions in by_size.values():
        step = max(1, len(positions) // SAMPLED_PER_TYPE)
        for position in positions[::step]:
            corners = tables.corners[(3, position)]
            queries += [("edge", a, b) for a, b in itertools.combinations(corners, 2)]
            queries.append(("nodes", *corners[:3]))
            queries.append(("neighbours", corners[0]))
    for dim, kind in ((3, "material"), (2, "border"), (2, "border-nodes")):
        groups = sorted(set(g for (d, _), g in tables.group.items() if d == dim))
        queries += [(kind, group) for group in groups + [max(groups, default=0) + 1]]
    return queries


def check_mesh(driver, meshtool, path, label, failures):
    tables = GmshTables(path, driver.dump(path), failures)
    queries = queries_of(tables)
    answers = driver.queries(path, queries)
    wrong = [(query, answer, tables.answer(query[0], query[1:]))
             for query, answer in zip(queries, answers) if answer != tables.answer(query[0], query[1:])]
    for query, ours, theirs in wrong[:5]:
        failures.check(False, f"{label}: {' '.join(map(str, query))} gives {ours}, gmsh's tables {theirs}")
    failures.check(not wrong and len(answers) == len(queries),
                   f"{label}: {len(wrong)} of {len(queries)} queries differ")
    # Diagonals must be among the queries that a hexahedron or a prism gives, or this checks less
    # than it says.
    non_edges = [q for q in queries if q[0] == "edge" and not tables.answer("edge", q[1:])]
    kinds = set(len(tables.corners[(3, p)]) for p in tables.positions(3))
    failures.check(non_edges or kinds <= {4}, f"{label}: no diagonal was asked for")
    # meshtool query takes the same answers: an edge and a diagonal of the first sampled cell.
    for query in [q for q in queries if q[0] == "edge"][:1] + non_edges[:1]:
        run = subprocess.run([meshtool, "query", path, *map(str, query), "--json"],
                             capture_output=True, text=True)
        found = json.loads(run.stdout)["ids"] if run.returncode == 0 else run.stderr
        failures.check(found == tables.answer("edge", query[1:]),
                       f"{label}: meshtool query {' '.join(map(str, query))} gives {found}")
    print("checked", label, f"({len(queries)} queries, {len(non_edges)} pairs that are no edge)")


def main():
    driver = peers.Driver(sys.argv[1])
    meshgen, meshtool = sys.argv[2], sys.argv[4]
    failures = peers.Failures()
    if not os.path.isdir(DOCS):
        print(f"skipped: gmsh's tutorials are not installed ({DOCS})")
        sys.exit(peers.SKIP)
    gmsh.initialize()
    gmsh.option.setNumber("General.Terminal", 0)
    with peers.scratch() as folder:
        for source, name in MESHES:
            for order in (1, 2):
                path = mesh_with_gmsh(folder, source, name, order)
                check_mesh(driver, meshtool, path, f"{name} order {order}", failures)
        box = os.path.join(folder, "box.aneu")
        subprocess.run([meshgen, "-o", box, "4", "3", "2"], check=True)
        box_msh = os.path.join(folder, "box.msh")
        driver.convert(box, box_msh)
        check_mesh(driver, meshtool, box_msh, "meshgen box", failures)
        # The store's records (ANEU) answer as the same mesh read from MSH.
        queries = queries_of(GmshTables(box_msh, driver.dump(box_msh), failures))
        failures.check(driver.queries(box, queries) == driver.queries(box_msh, queries),
                       "meshgen box: ANEU and MSH answer differently")
    gmsh.finalize()
    failures.finish()


main()
