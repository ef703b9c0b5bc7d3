"""Any mesh that meshprobe reads, straight into dolfinx, distributed over an MPI communicator.

    from mpi4py import MPI
    import meshprobe.dolfinx

    mesh, cell_tags, facet_tags = meshprobe.dolfinx.read(MPI.COMM_WORLD, "part.msh")
    dx = ufl.Measure("dx", domain=mesh, subdomain_data=cell_tags)
    ds = ufl.Measure("ds", domain=mesh, subdomain_data=facet_tags)

One rank (0 unless told otherwise) reads the file with ``meshprobe.read``, in any format the library
reads; its tables go to ``dolfinx.mesh.create_mesh``, which partitions the cells over the ranks with
dolfinx's own partitioner. The cell tags are the elements' material ids, the facet tags the border
ids of the boundary elements (as the grids ``materials`` and ``borders`` of the XDMF files that
meshtool writes). 10-node tetrahedra make a quadratic geometry.

Needs dolfinx 0.5 (Debian's python3-dolfinx) and mpi4py.
"""

from typing import Any, NamedTuple, Optional, Tuple

import dolfinx.cpp
import dolfinx.mesh
import numpy as np
import ufl

from . import _meshprobe

# Position p of a VTK record holds our node ORDER[p]; dolfinx gives the way from VTK's order to
# its own. Our 10-node tetrahedron puts its midpoints on (0,1), (0,2), (0,3), (1,2), (1,3), (2,3),
# VTK on (0,1), (1,2), (0,2), (0,3), (1,3), (2,3); our 6-node triangle on (0,1), (0,2), (1,2), VTK
# on (0,1), (1,2), (0,2).
_TO_VTK_ORDER = {
    4: np.arange(4),
    10: np.array([0, 1, 2, 3, 4, 7, 5, 6, 8, 9]),
    3: np.arange(3),
    6: np.array([0, 1, 2, 3, 5, 4]),
}
_DEGREE = {4: 1, 10: 2}
_FACET_WIDTH = {4: 3, 10: 6}


class DistributedMesh(NamedTuple):
    """What ``read`` returns: the dolfinx mesh, its cell tags and its facet tags."""

    mesh: Any
    cell_tags: Any
    facet_tags: Any


def _dolfinx_order(records: np.ndarray, cell_type: Any) -> np.ndarray:
    width = records.shape[1]
    vtk = records[:, _TO_VTK_ORDER[width]]
    return vtk[:, dolfinx.cpp.io.perm_vtk(cell_type, width)]


def _facets(boundary: np.ndarray, element_width: int) -> np.ndarray:
    """The boundary triangles as dolfinx's facets of cells of `element_width` nodes."""
    wanted = _FACET_WIDTH[element_width]
    width = boundary.shape[1]
    # NEU's boundary records repeat the first node of their triangle as a fourth.
    if width == 4 and wanted == 3 and np.array_equal(boundary[:, 3], boundary[:, 0]):
        return boundary[:, :3]
    if width != wanted and len(boundary) > 0:
        raise ValueError(
            f"boundary elements of {width} node ids, but the facets of {element_width}-node "
            f"tetrahedra have {wanted}"
        )
    return boundary.reshape(-1, wanted)


def _tables(path: str, format: Optional[str]) -> Tuple[np.ndarray, np.ndarray, np.ndarray,
                                                        np.ndarray, np.ndarray]:
    """Points, cells and facets (zero-based, dolfinx's order) and their tags, read from `path`."""
    mesh = _meshprobe.read(path, format) if format else _meshprobe.read(path)
    elements = np.asarray(mesh.elements)
    width = elements.shape[1]
    if width not in _DEGREE:
        raise ValueError(f"{path}: elements of {width} node ids; dolfinx takes tetrahedra of 4 or 10")
    cells = _dolfinx_order(elements.astype(np.int64) - 1, dolfinx.mesh.CellType.tetrahedron)
    facets = _facets(np.asarray(mesh.boundary), width).astype(np.int64) - 1
    facets = _dolfinx_order(facets, dolfinx.mesh.CellType.triangle)
    points = np.array(mesh.points[1:], dtype=np.float64)
    return (points, cells, np.array(mesh.materials, dtype=np.int32), facets,
            np.array(mesh.borders, dtype=np.int32))


def _tags(mesh: Any, dim: int, entities: np.ndarray, values: np.ndarray) -> Any:
    """MeshTags of the entities (rows of input node indices) that each rank holds, wherever the
    partitioner put them."""
    local_entities, local_values = dolfinx.cpp.io.distribute_entity_data(mesh._mesh, dim, entities,
                                                                          values)
    mesh.topology.create_connectivity(dim, 0)
    mesh.topology.create_connectivity(dim, mesh.topology.dim)
    adjacency = dolfinx.cpp.graph.AdjacencyList_int32(local_entities)
    return dolfinx.mesh.meshtags_from_entities(mesh, dim, adjacency,
                                               local_values.astype(np.int32, copy=False))


def read(comm: Any, path: str, format: Optional[str] = None, rank: int = 0,
         ghost_mode: Any = dolfinx.mesh.GhostMode.shared_facet) -> DistributedMesh:
    """Reads `path` on `rank` of `comm` and returns the mesh distributed over all of `comm`'s
    ranks, with cell tags ``materials`` and facet tags ``borders``.

    Every rank must call it. `format` names the format as ``meshprobe.read`` takes it; by
    default it comes from the extension. An error in reading (a missing or malformed file) is
    raised on every rank: as itself on the reading rank, as RuntimeError with its message on the
    others.
    """
    tables = None
    failure = None
    if comm.rank == rank:
        try:
            tables = _tables(path, format)
        except Exception as error:  # every rank must learn of it, or the others wait forever
            failure = error
    message = comm.bcast(None if failure is None else f"{type(failure).__name__}: {failure}",
                         root=rank)
    if failure is not None:
        raise failure
    if message is not None:
        raise RuntimeError(f"meshprobe.dolfinx.read on rank {rank}: {message}")

    width = comm.bcast(tables[1].shape[1] if tables else None, root=rank)
    if tables is None:
        facet_width = _FACET_WIDTH[width]
        tables = (np.empty((0, 3)), np.empty((0, width), dtype=np.int64),
                  np.empty(0, dtype=np.int32), np.empty((0, facet_width), dtype=np.int64),
                  np.empty(0, dtype=np.int32))
    points, cells, materials, facets, borders = tables

    element = ufl.FiniteElement("Lagrange", ufl.tetrahedron, _DEGREE[width], variant="equispaced")
    domain = ufl.Mesh(ufl.VectorElement(element))
    mesh = dolfinx.mesh.create_mesh(comm, cells, points, domain, ghost_mode=ghost_mode)
    cell_tags = _tags(mesh, 3, cells, materials)
    cell_tags.name = "materials"
    facet_tags = _tags(mesh, 2, facets, borders)
    facet_tags.name = "borders"
    return DistributedMesh(mesh, cell_tags, facet_tags)
