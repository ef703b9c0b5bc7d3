"""meshio and meshprobe: conversions both ways, and ANEU/NEU as formats of meshio.

meshio numbers points from 0 and has no placeholder point: meshio point i is our node id i + 1.
Elements become ``tetra``/``tetra10`` cells, boundary elements ``triangle``/``triangle6`` cells
(``quad`` for NEU's boundary records of four ids, so that nothing is lost). The midpoints of
quadratic cells are reordered between meshio's order (VTK's) and ours (the order of
``Mesh.refine``). Material and border ids travel as the cell data ``material`` (boundary cells:
0) and ``border`` (elements: 0), as our VTU writer writes them.
"""

from __future__ import annotations

import os
import shutil
import tempfile
from collections import Counter
from typing import IO, Any, Dict, List, Optional, Sequence, Tuple, Union

import numpy as np

from . import _meshprobe
from ._meshprobe import Mesh

# Column q of a meshio cell holds column _TO_MESHIO_ORDER[kind][q] of our record, by the library's
# table of cell kinds.
_TO_MESHIO_ORDER = {
    cell: np.array(_meshprobe.meshio_node_order(cell)) for cell in ("tetra10", "triangle6")
}

_ELEMENT_CELLS = {4: "tetra", 10: "tetra10"}
_BOUNDARY_CELLS = {3: "triangle", 6: "triangle6", 4: "quad"}
# The number of point indices of each kind's cells.

# Cell data that other formats' readers give meshio for the same ids, in order of preference.
_MATERIAL_KEYS = ("material", "gmsh:physical", "medit:ref", "CellEntityIds")
_BORDER_KEYS = ("border", "gmsh:physical", "medit:ref", "CellEntityIds")

_FORMATS = ("aneu", "neu")
# The cell types of meshio that the mesh holds, with their dimension (meshprobe.cell_kinds
# names them), and the cell data that carry each dimension's tags, in order of preference.
_MESHIO_DIMENSIONS = {name: dimension for name, dimension, _ in _meshprobe.cell_kinds()}
_MESHIO_NODES = {name: nodes for name, _, nodes in _meshprobe.cell_kinds()}
_GROUP_KEYS = ("group", "gmsh:physical", "medit:ref", "CellEntityIds")
_TAG_KEYS = {3: _MATERIAL_KEYS, 2: _BORDER_KEYS, 1: _GROUP_KEYS, 0: _GROUP_KEYS}


def _cells_of(
    mesh: Mesh, records: np.ndarray, kinds: Dict[int, str], what: str
) -> Optional[Tuple[str, np.ndarray]]:
    if len(records) == 0:
        return None
    width = records.shape[1]
    kind = kinds.get(width)
    if kind is None:
        known = ", ".join(f"{count} ({name})" for count, name in kinds.items())
        raise ValueError(f"{what} of {width} node ids have no meshio cell type: expected {known}")
    if records.min() < 1:
        raise ValueError(
            f"{what}: node id {records.min()} is no meshio point (meshio's points are node ids 1"
            f" to {len(mesh.points) - 1})"
        )
    cells = records - 1
    if kind in _TO_MESHIO_ORDER:
        cells = cells[:, _TO_MESHIO_ORDER[kind]]
    return kind, cells


def to_meshio(mesh: Mesh) -> Any:
    """This mesh as a ``meshio.Mesh``.

    Points are our nodes without the placeholder row (``points[1:]``, not copied); elements and
    boundary elements become cell blocks with zero-based point indices in meshio's node order;
    cell data ``material`` and ``border``, point data ``summit`` (0 or 1), and the physical names
    as field data ``{name: [tag, dimension]}`` as meshio's gmsh reader gives them.
    """
    import meshio

    if mesh.store_records:
        blocks = _store_blocks(mesh)
    else:
        blocks = [(name, dim, ids, tags) for _, name, dim, ids, tags in mesh.cell_blocks()]
    cell_data = {
        "material": [tags if dim == 3 else np.zeros(len(tags), np.int32)
                     for _, dim, _, tags in blocks],
        "border": [tags if dim == 2 else np.zeros(len(tags), np.int32)
                   for _, dim, _, tags in blocks],
    } if blocks else {}
    if any(dim < 2 for _, dim, _, _ in blocks):
        cell_data["group"] = [tags for _, _, _, tags in blocks]
    field_data = {
        name: np.array([tag, dimension]) for dimension, tag, name in mesh.physical_names
    }
    return meshio.Mesh(
        mesh.points[1:],
        [(name, ids) for name, _, ids, _ in blocks],
        point_data={"summit": mesh.summits[1:].astype(np.uint8)},
        cell_data=cell_data,
        field_data=field_data,
    )


def _store_blocks(mesh: Mesh) -> List[Tuple[str, int, np.ndarray, np.ndarray]]:
    """The store's elements and boundary elements as (meshio cell type, dimension, point
    indices, tags); NEU's boundary records of four ids as ``quad``."""
    blocks = []
    for dimension, records, kinds, tags, what in (
        (3, mesh.elements, _ELEMENT_CELLS, mesh.materials, "elements"),
        (2, mesh.boundary, _BOUNDARY_CELLS, mesh.borders, "boundary elements"),
    ):
        cells = _cells_of(mesh, records, kinds, what)
        if cells is not None:
            blocks.append((cells[0], dimension, cells[1], tags))
    return blocks


def _integers(values: Any, what: str) -> np.ndarray:
    array = np.asarray(values)
    if array.dtype.kind in "iu":
        return array
    if array.dtype.kind == "f" and np.all(np.isfinite(array)) and np.all(array == np.round(array)):
        return array.astype(np.int64)
    if array.size == 0:
        return array.astype(np.int64)
    raise TypeError(f"{what}: expected integers, found {array.dtype}")


def _labels_of(cell_data: Dict[str, Sequence[Any]], keys: Sequence[str], block: int,
               count: int, kind: str) -> np.ndarray:
    for key in keys:
        if key not in cell_data:
            continue
        blocks = cell_data[key]
        if block >= len(blocks):
            raise ValueError(f"cell data {key!r} has no array for cell block {block}")
        labels = _integers(blocks[block], f"cell data {key!r} of block {block}")
        if labels.ndim == 2 and labels.shape[1] == 1:
            labels = labels[:, 0]
        if labels.shape != (count,):
            raise ValueError(
                f"cell data {key!r} of block {block} ({kind}): expected shape ({count},),"
                f" found {labels.shape}"
            )
        return labels
    return np.zeros(count, dtype=np.int32)


def from_meshio(mesh: Any) -> Mesh:
    """A Mesh from a ``meshio.Mesh``.

    Cells of every kind that the mesh holds (``meshprobe.cell_kinds()``) are kept in block order:
    3-D cells (``tetra``, ``hexahedron``, ``wedge``, ``pyramid`` and their quadratic forms)
    become elements, 2-D cells (``triangle``, ``quad`` and theirs) boundary elements, ``line``,
    ``line3`` and ``vertex`` cells lines and vertices; other cells (polygons, ...) are skipped
    and counted in ``skipped_cells``. Material ids come from the cell data ``material`` (or
    ``gmsh:physical``, ``medit:ref``, ``CellEntityIds``), border ids from ``border`` (or the
    same others), the groups of lines and vertices from ``group`` (or the same others); 0 where
    there is none. Field data ``{name: [tag, dimension]}`` become physical names.

    Raises TypeError for a mesh without points and cells or data that is not numbers,
    ValueError for wrong shapes or point indices that are not points.
    """
    if mesh is None or not hasattr(mesh, "points") or not hasattr(mesh, "cells"):
        raise TypeError(f"expected a meshio.Mesh, found {type(mesh).__name__}")
    points = np.asarray(mesh.points)
    if points.ndim != 2 or points.shape[1] != 3:
        raise ValueError(f"points: expected shape (points, 3), found {points.shape}")
    if points.dtype.kind not in "iuf":
        raise TypeError(f"points: expected numbers, found {points.dtype}")

    blocks = []
    skipped: Counter = Counter()
    cell_data = dict(getattr(mesh, "cell_data", None) or {})
    for block, cells in enumerate(mesh.cells):
        kind = cells.type
        dimension = _MESHIO_DIMENSIONS.get(kind)
        if dimension is None:
            skipped[kind] += len(cells.data)
            continue
        ids = _integers(cells.data, f"cells of block {block} ({kind})")
        if ids.ndim != 2:
            raise ValueError(f"cells of block {block} ({kind}): expected a 2-D array, found"
                             f" {ids.ndim} dimensions")
        width = _MESHIO_NODES[kind]
        if len(ids) and ids.shape[1] != width:
            raise ValueError(f"cells of block {block} ({kind}): expected {width} point indices per"
                             f" cell, found {ids.shape[1]}")
        if ids.size and (ids.min() < 0 or ids.max() >= len(points)):
            bad = ids.min() if ids.min() < 0 else ids.max()
            raise ValueError(f"cells of block {block} ({kind}): point index {bad} is not a point"
                             f" (0 to {len(points) - 1})")
        labels = _labels_of(cell_data, _TAG_KEYS[dimension], block, len(ids), kind)
        # As our MSH reader: a cell of no physical group has its entity's tag.
        if "gmsh:geometrical" in cell_data and not any(
                key in cell_data for key in _TAG_KEYS[dimension] if key != "gmsh:physical"):
            entities = _labels_of(cell_data, ("gmsh:geometrical",), block, len(ids), kind)
            labels = np.where(labels == 0, entities, labels)
        blocks.append((kind, ids.astype(np.int64), labels.astype(np.int32)))

    physical_names = []
    for name, value in (getattr(mesh, "field_data", None) or {}).items():
        value = np.asarray(value).ravel()
        if value.size == 2 and value.dtype.kind in "iu" and int(value[1]) in (0, 1, 2, 3):
            physical_names.append((int(value[1]), int(value[0]), str(name)))
    physical_names.sort()

    return Mesh.from_cell_blocks(points, blocks, physical_names=physical_names,
                                 skipped_cells=dict(skipped))


PathOrBuffer = Union[str, "os.PathLike[str]", IO[bytes], IO[str]]


def _is_buffer(target: Any) -> bool:
    return hasattr(target, "read") or hasattr(target, "write")


def _read_as(file_format: str):
    def read_mesh(source: PathOrBuffer) -> Any:
        if not _is_buffer(source):
            return to_meshio(_meshprobe.read(source, file_format))
        # Our readers take paths: a buffer is read through a temporary file.
        with tempfile.TemporaryDirectory() as directory:
            path = os.path.join(directory, "mesh." + file_format)
            content = source.read()
            with open(path, "wb") as copy:
                copy.write(content.encode() if isinstance(content, str) else content)
            return to_meshio(_meshprobe.read(path, file_format))

    read_mesh.__doc__ = f"Reads a {file_format.upper()} file into a meshio.Mesh (meshprobe's reader)."
    return read_mesh


def _write_as(file_format: str):
    def write_mesh(target: PathOrBuffer, mesh: Any, **options: Any) -> None:
        ours = from_meshio(mesh)
        # ANEU and NEU records are the store's: a 4-node boundary record is one as the file
        # gives it, not a quadrangle.
        ours.store_records = file_format in ("aneu", "neu")
        if not _is_buffer(target):
            ours.write(target, file_format, **options)
            return
        with tempfile.TemporaryDirectory() as directory:
            path = os.path.join(directory, "mesh." + file_format)
            ours.write(path, file_format, **options)
            with open(path, "rb") as written:
                if hasattr(target, "encoding"):
                    target.write(written.read().decode())
                else:
                    shutil.copyfileobj(written, target)

    write_mesh.__doc__ = f"Writes a meshio.Mesh as {file_format.upper()} (meshprobe's writer)."
    return write_mesh


def register_meshio() -> None:
    """Registers the formats ``aneu`` (.aneu) and ``neu`` (.neu) with meshio.

    Afterwards ``meshio.read("mesh.aneu")`` and ``meshio.write("mesh.neu", mesh)`` use
    meshprobe's readers and writers, and meshio can take these files to any format it writes.
    Calling it again changes nothing.
    """
    import meshio

    for file_format in _FORMATS:
        extension = "." + file_format
        if file_format in meshio.extension_to_filetypes.get(extension, []):
            continue
        meshio.register_format(
            file_format, [extension], _read_as(file_format), {file_format: _write_as(file_format)}
        )
