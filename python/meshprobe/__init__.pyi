from typing import Any

from ._meshprobe import Mesh as _CompiledMesh
from ._meshprobe import MeshFormatError as MeshFormatError
from ._meshprobe import MeshWriteError as MeshWriteError
from ._meshprobe import __version__ as __version__
from ._meshprobe import read as read
from .meshio_plugin import from_meshio as from_meshio
from .meshio_plugin import register_meshio as register_meshio
from .meshio_plugin import to_meshio as to_meshio

class Mesh(_CompiledMesh):
    def to_meshio(self) -> Any:
        """This mesh as a meshio.Mesh (see meshprobe.meshio_plugin.to_meshio)."""

__all__ = [
    "Mesh",
    "MeshFormatError",
    "MeshWriteError",
    "from_meshio",
    "read",
    "register_meshio",
    "to_meshio",
    "__version__",
]
