"""What the peer checks share: the driver, a scratch directory, the meshes gmsh makes, and
the exit code that tells CTest a peer is missing."""
import gzip
import json
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77


def need(module):
    """Imports a peer's Python module, or ends the check as skipped when it is not installed."""
    try:
        return __import__(module)
    except ImportError:
        print(f"skipped: Python module {module} is not installed for {sys.executable}")
        sys.exit(SKIP)


def need_program(name):
    for folder in os.environ.get("PATH", "").split(os.pathsep) + ["/usr/bin"]:
        if os.access(os.path.join(folder, name), os.X_OK):
            return os.path.join(folder, name)
    print(f"skipped: program {name} is not installed")
    sys.exit(SKIP)


class Driver:
    def __init__(self, path):
        self.path = path

    def run(self, *args):
        result = subprocess.run([self.path, *map(str, args)], capture_output=True, text=True)
        if result.returncode != 0:
            raise AssertionError(f"mesh_driver {' '.join(map(str, args))}: {result.stderr}")
        return result.stdout

    def dump(self, path, *options):
        return json.loads(self.run("dump", path, *options))

    def convert(self, source, target, *options):
        self.run("convert", source, target, *options)

    def queries(self, path, queries):
        """The answers to queries ("edge", 1, 8) on one read of the mesh, as lists of ids."""
        lines = "".join(" ".join(map(str, query)) + "\n" for query in queries)
        result = subprocess.run([self.path, "queries", path], input=lines, capture_output=True,
                                text=True)
        if result.returncode != 0:
            raise AssertionError(f"mesh_driver queries {path}: {result.stderr}")
        return [list(map(int, line.split())) for line in result.stdout.splitlines()]


def scratch():
    return tempfile.TemporaryDirectory(prefix="meshprobe-peers-")


class Failures:
    """Collects every failed comparison, so that one run shows all of them."""

    def __init__(self):
        self.messages = []

    def check(self, condition, message):
        if not condition:
            self.messages.append(message)
            print("FAIL:", message)

    def finish(self):
        if self.messages:
            print(f"{len(self.messages)} failed comparisons")
            sys.exit(1)
        print("all comparisons passed")
        sys.exit(0)


# gmsh's 10-node tetrahedron lists its midpoints on (0,1), (1,2), (0,2), (0,3), (2,3), (1,3),
# the store on (0,1), (0,2), (0,3), (1,2), (1,3), (2,3): store position of each gmsh node.
GMSH_TO_STORE = {4: [0, 1, 2, 3], 10: [0, 1, 2, 3, 4, 7, 5, 6, 9, 8], 3: [0, 1, 2], 6: [0, 1, 2, 3, 5, 4]}


def to_store(gmsh_record):
    return to_store_from(gmsh_record, GMSH_TO_STORE)


def to_store_from(record, order):
    """The record in the store's order, given a format's store positions (GMSH_TO_STORE, ...)."""
    store = [0] * len(record)
    for i, position in enumerate(order[len(record)]):
        store[position] = record[i]
    return store


def make_box_with_hole(gmsh, size):
    gmsh.model.add("box-with-hole")
    box = gmsh.model.occ.addBox(0, 0, 0, 1, 1, 1)
    ball = gmsh.model.occ.addSphere(0.5, 0.5, 0.5, 0.25)
    gmsh.model.occ.cut([(3, box)], [(3, ball)])
    gmsh.model.occ.synchronize()
    gmsh.option.setNumber("Mesh.MeshSizeMax", size)


def make_l_shape(gmsh, size):
    """Two physical volumes (the two legs of the L) and named physical surfaces."""
    gmsh.model.add("l-shape")
    leg = gmsh.model.occ.addBox(0, 0, 0, 2, 1, 1)
    foot = gmsh.model.occ.addBox(0, 1, 0, 1, 1, 1)
    gmsh.model.occ.fragment([(3, leg)], [(3, foot)])
    gmsh.model.occ.synchronize()
    volumes = [tag for _, tag in gmsh.model.getEntities(3)]
    gmsh.model.addPhysicalGroup(3, [volumes[0]], 11)
    gmsh.model.setPhysicalName(3, 11, "leg")
    gmsh.model.addPhysicalGroup(3, [volumes[1]], 12)
    gmsh.model.setPhysicalName(3, 12, "foot")
    bottom, rest = [], []
    for _, tag in gmsh.model.getEntities(2):
        if len(gmsh.model.getAdjacencies(2, tag)[0]) == 2:
            continue  # the inner face between the legs
        zmax = gmsh.model.getBoundingBox(2, tag)[5]
        (bottom if zmax < 1e-6 else rest).append(tag)
    gmsh.model.addPhysicalGroup(2, bottom, 21)
    gmsh.model.setPhysicalName(2, 21, "bottom")
    gmsh.model.addPhysicalGroup(2, rest, 22)
    gmsh.model.setPhysicalName(2, 22, "walls and top")
    gmsh.option.setNumber("Mesh.MeshSizeMax", size)


GEOMETRIES = {"box-with-hole": (make_box_with_hole, 0.12), "l-shape": (make_l_shape, 0.15)}


def gmsh_mesh(gmsh, geometry, order, path, version, binary):
    """Meshes `geometry` with gmsh and saves it as MSH `version`."""
    gmsh.clear()
    make, size = GEOMETRIES[geometry]
    make(gmsh, size)
    gmsh.model.mesh.generate(3)
    if order == 2:
        gmsh.model.mesh.setOrder(2)
    gmsh.option.setNumber("Mesh.MshFileVersion", float(version))
    gmsh.option.setNumber("Mesh.Binary", 1 if binary else 0)
    gmsh.write(path)


# VTK's (and meshio's) orders: the store position of each of their nodes.
VTK_TO_STORE = {4: [0, 1, 2, 3], 10: [0, 1, 2, 3, 4, 7, 5, 6, 8, 9], 3: [0, 1, 2], 6: [0, 1, 2, 3, 5, 4]}


def from_store(store_record, order):
    """The record in a format's order, given the format's store positions."""
    return [store_record[position] for position in order[len(store_record)]]


def triangles(records):
    """NEU's boundary records repeat a triangle's first node as a fourth."""
    return [r[:3] if len(r) == 4 and r[3] == r[0] else r for r in records]


def sources(driver, folder, meshgen, source_dir):
    """The meshes the writers are checked on: a gmsh-made L-shape (named groups), a meshgen box
    and the sample meshes, each as a path our driver reads."""
    gmsh = need("gmsh")
    gmsh.initialize()
    gmsh.option.setNumber("General.Terminal", 0)
    l_shape = os.path.join(folder, "l-shape.msh")
    gmsh_mesh(gmsh, "l-shape", 1, l_shape, "4.1", False)
    box = os.path.join(folder, "box.aneu")
    subprocess.run([meshgen, "-o", box, "5", "4", "3"], check=True)
    meshes = os.path.join(source_dir, "meshes")
    return [l_shape, box, os.path.join(meshes, "cube.aneu"), os.path.join(meshes, "box-2x2x2.neu")]


GMSH_DOCS = "/usr/share/doc/gmsh-doc/doc/gmsh"


def copy_gmsh_sources(folder, target):
    """Every file of a folder of gmsh's tutorials or demos (`folder` below GMSH_DOCS), unpacked:
    the geometries include one another and read the data beside them."""
    source = os.path.join(GMSH_DOCS, folder)
    for name in os.listdir(source):
        path = os.path.join(source, name)
        if name.endswith(".gz"):
            with gzip.open(path, "rb") as packed, open(os.path.join(target, name[:-3]), "wb") as out:
                shutil.copyfileobj(packed, out)
        elif os.path.isfile(path):
            shutil.copy(path, target)
