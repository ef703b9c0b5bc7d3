from ._meshprobe import Mesh as Mesh
from ._meshprobe import MeshFormatError as MeshFormatError
from ._meshprobe import MeshWriteError as MeshWriteError
from ._meshprobe import __version__ as __version__
from ._meshprobe import partition as partition
from ._meshprobe import read as read
from ._meshprobe import set_threads as set_threads
from ._meshprobe import threads as threads
from .meshio_plugin import from_meshio as from_meshio
from .meshio_plugin import register_meshio as register_meshio
from .meshio_plugin import to_meshio as to_meshio

