"""meshprobe: unstructured tetrahedral finite-element meshes in NumPy arrays.

Read a mesh (ANEU, NEU and every other format the library reads) with ``meshprobe.read``; its
tables are NumPy views of the library's own memory (``points``, ``elements``, ``materials``,
``boundary``, ``borders``, ``summits``). Query it, refine it, compute volumes and flatness at
C++ speed, write it with ``Mesh.write``, and exchange it with meshio (``Mesh.to_meshio``,
``from_meshio``, ``register_meshio``).

    >>> import meshprobe
    >>> mesh = meshprobe.read("meshes/cube.aneu")
    >>> ids = mesh.elements_by_material(1)
    >>> volumes = mesh.volumes()[ids]
"""

from ._meshprobe import (
    Mesh,
    MeshFormatError,
    MeshWriteError,
    __version__,
    partition,
    read,
    set_threads,
    threads,
)
from .meshio_plugin import from_meshio, register_meshio, to_meshio

Mesh.to_meshio = to_meshio  # type: ignore[attr-defined]

__all__ = [
    "Mesh",
    "MeshFormatError",
    "MeshWriteError",
    "from_meshio",
    "partition",
    "read",
    "register_meshio",
    "set_threads",
    "threads",
    "to_meshio",
    "__version__",
]
