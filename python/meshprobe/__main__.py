"""meshio's command line with ANEU and NEU registered: ``python3 -m meshprobe convert IN OUT``
(and meshio's info, ascii, binary, ...), meshprobe's readers and writers doing the work for
.aneu and .neu files; and ``python3 -m meshprobe quality MESH [--plot FILE.png]``, meshtool's
quality report with its histograms drawn."""

import sys


def main(argv=None):
    arguments = sys.argv[1:] if argv is None else argv
    if arguments[:1] == ["quality"]:
        from .quality_plot import main as quality_main

        return quality_main(arguments[1:])
    from .meshio_plugin import register_meshio

    register_meshio()
    # The function behind meshio's own `meshio` command. Its parsers name the program after
    # sys.argv[0], which under -m is this file's path: the help says how it was typed instead.
    from meshio._cli import main as meshio_main

    sys.argv[0] = "python3 -m meshprobe"
    return meshio_main(argv)


if __name__ == "__main__":
    sys.exit(main())
