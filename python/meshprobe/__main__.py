"""meshio's command line with ANEU and NEU registered: ``python3 -m meshprobe convert IN OUT``
(and meshio's info, ascii, binary, ...), meshprobe's readers and writers doing the work for
.aneu and .neu files."""

import sys


def main(argv=None):
    from .meshio_plugin import register_meshio

    register_meshio()
    # The function behind meshio's own `meshio` command.
    from meshio._cli import main as meshio_main

    return meshio_main(argv)


if __name__ == "__main__":
    sys.exit(main())
