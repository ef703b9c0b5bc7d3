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
    # The function behind meshio's own `meshio` command.
    from meshio._cli import main as meshio_main

    return meshio_main(argv)


if __name__ == "__main__":
    sys.exit(main())
