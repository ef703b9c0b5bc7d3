"""meshio's command line with ANEU and NEU registered: ``python3 -m meshprobe convert IN OUT``
(and meshio's info, ascii, binary, ...), meshprobe's readers and writers doing the work for
.aneu and .neu files."""

import sys


def main(argv=None):
    from .meshio_plugin import register_meshio

    register_meshio()
    # The function behind meshio's own `meshio` command. Its parsers name the program after
    # sys.argv[0], which under -m is this file's path: the help says how it was typed instead.
    from meshio._cli import main as meshio_main

    sys.argv[0] = "python3 -m meshprobe"
    return meshio_main(argv)


if __name__ == "__main__":
    sys.exit(main())
