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

# Position p of our record holds the node at position ORDER[p] of meshio's. meshio (VTK) puts
# the midpoints of a 10-node tetrahedron on the edges (0,1), (1,2), (0,2), (0,3), (1,3), (2,3),
# we on (0,1), (0,2), (0,3), (1,2), (1,3), (2,3); of a 6-node triangle on (0,1), (1,2), (0,2),
# we on (0,1), (0,2), (1,2).
_FROM_MESHIO_ORDER = {
    "tetra10": np.array([0, 1, 2, 3, 4, 6, 7, 5, 8, 9]),
    "triangle6": np.array([0, 1, 2, 3, 5, 4]),
}
_TO_MESHIO_ORDER = {cell: np.argsort(order) for cell, order in _FROM_MESHIO_ORDER.items()}

_ELEMENT_CELLS = {4: "tetra", 10: "tetra10"}
_BOUNDARY_CELLS = {3: "triangle", 6: "triangle6", 4: "quad"}
# The number of point indices of each kind's cells.
_WIDTHS = {kind: width for cells in (_ELEMENT_CELLS, _BOUNDARY_CELLS)
           for width, kind in cells.items()}

# Cell data that other formats' readers give meshio for the same ids, in order of preference.
_MATERIAL_KEYS = ("material", "gmsh:physical", "medit:ref", "CellEntityIds")
_BORDER_KEYS = ("border", "gmsh:physical", "medit:ref", "CellEntityIds")

_FORMATS = ("aneu", "neu")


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

    element_cells = _cells_of(mesh, mesh.elements, _ELEMENT_CELLS, "elements")
    boundary_cells = _cells_of(mesh, mesh.boundary, _BOUNDARY_CELLS, "boundary elements")
    cells: List[Tuple[str, np.ndarray]] = []
    materials: List[np.ndarray] = []
    borders: List[np.ndarray] = []
    if element_cells is not None:
        cells.append(element_cells)
        materials.append(mesh.materials)
        borders.append(np.zeros(len(mesh.materials), dtype=np.int32))
    if boundary_cells is not None:
        cells.append(boundary_cells)
        materials.append(np.zeros(len(mesh.borders), dtype=np.int32))
        borders.append(mesh.borders)
    cell_data = {"material": materials, "border": borders} if cells else {}
    field_data = {
        name: np.array([tag, dimension]) for dimension, tag, name in mesh.physical_names
    }
    return meshio.Mesh(
        mesh.points[1:],
        cells,
        point_data={"summit": mesh.summits[1:].astype(np.uint8)},
        cell_data=cell_data,
        field_data=field_data,
    )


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


def _point_ids(data: Any, kind: str, block: int, points: int) -> np.ndarray:
    cells = _integers(data, f"cells of block {block} ({kind})")
    if cells.ndim != 2:
        raise ValueError(f"cells of block {block} ({kind}): expected a 2-D array, found"
                         f" {cells.ndim} dimensions")
    width = _WIDTHS[kind]
    if len(cells) and cells.shape[1] != width:
        raise ValueError(f"cells of block {block} ({kind}): expected {width} point indices per"
                         f" cell, found {cells.shape[1]}")
    if cells.size and (cells.min() < 0 or cells.max() >= points):
        bad = cells.min() if cells.min() < 0 else cells.max()
        raise ValueError(f"cells of block {block} ({kind}): point index {bad} is not a point"
                         f" (0 to {points - 1})")
    ids = cells.astype(np.int64) + 1
    if kind in _FROM_MESHIO_ORDER:
        ids = ids[:, _FROM_MESHIO_ORDER[kind]]
    return ids


def _joined(blocks: List[np.ndarray], what: str, empty_width: int) -> np.ndarray:
    if not blocks:
        return np.zeros((0, empty_width), dtype=np.int32)
    widths = sorted({block.shape[1] for block in blocks})
    if len(widths) > 1:
        raise ValueError(f"the {what} mix records of {' and '.join(map(str, widths))} node ids")
    return np.concatenate(blocks)


def from_meshio(mesh: Any) -> Mesh:
    """A Mesh from a ``meshio.Mesh``.

    ``tetra`` and ``tetra10`` cells become elements, ``triangle``, ``triangle6`` and ``quad``
    cells boundary elements (in block order); other cells are skipped and counted in
    ``skipped_cells``. Material ids come from the cell data ``material`` (or ``gmsh:physical``,
    ``medit:ref``, ``CellEntityIds``), border ids from ``border`` (or the same others); 0 where
    there is none. Field data ``{name: [tag, dimension]}`` become physical names.

    Raises TypeError for a mesh without points and cells or data that is not numbers,
    ValueError for wrong shapes, point indices that are not points, or a mix of linear and
    quadratic cells of one kind.
    """
    if mesh is None or not hasattr(mesh, "points") or not hasattr(mesh, "cells"):
        raise TypeError(f"expected a meshio.Mesh, found {type(mesh).__name__}")
    points = np.asarray(mesh.points)
    if points.ndim != 2 or points.shape[1] != 3:
        raise ValueError(f"points: expected shape (points, 3), found {points.shape}")
    if points.dtype.kind not in "iuf":
        raise TypeError(f"points: expected numbers, found {points.dtype}")
    rows = np.zeros((len(points) + 1, 3))
    rows[1:] = points

    elements: List[np.ndarray] = []
    materials: List[np.ndarray] = []
    boundary: List[np.ndarray] = []
    borders: List[np.ndarray] = []
    skipped: Counter = Counter()
    cell_data = dict(getattr(mesh, "cell_data", None) or {})
    for block, cells in enumerate(mesh.cells):
        kind = cells.type
        if kind in _ELEMENT_CELLS.values():
            ids = _point_ids(cells.data, kind, block, len(points))
            elements.append(ids)
            materials.append(_labels_of(cell_data, _MATERIAL_KEYS, block, len(ids), kind))
        elif kind in _BOUNDARY_CELLS.values():
            ids = _point_ids(cells.data, kind, block, len(points))
            boundary.append(ids)
            borders.append(_labels_of(cell_data, _BORDER_KEYS, block, len(ids), kind))
        else:
            skipped[kind] += len(cells.data)

    physical_names = []
    for name, value in (getattr(mesh, "field_data", None) or {}).items():
        value = np.asarray(value).ravel()
        if value.size == 2 and value.dtype.kind in "iu" and int(value[1]) in (2, 3):
            physical_names.append((int(value[1]), int(value[0]), str(name)))
    physical_names.sort()

    return Mesh(
        rows,
        _joined(elements, "elements", 4),
        np.concatenate(materials) if materials else np.zeros(0, dtype=np.int32),
        _joined(boundary, "boundary elements", 3),
        np.concatenate(borders) if borders else np.zeros(0, dtype=np.int32),
        physical_names=physical_names,
        skipped_cells=dict(skipped),
    )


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
