"""``python3 -m meshprobe quality MESH [--json] [--worst N] [--plot FILE.png]``: the report of
``meshtool quality``, and its histograms drawn with matplotlib for those who would rather look
than read."""

import argparse
import json
import math
import os
import stat
import sys
import tempfile


def plot(report, path, title):
    """Draws the ten-bin histogram of every measure and TetGen's three histograms, one panel
    each, into a PNG file."""
    import matplotlib

    matplotlib.use("Agg")  # no display needed
    import matplotlib.pyplot as plt

    panels = [(name, summary["histogram"]) for name, summary in report["measures"].items()]
    panels += [(f"tetgen {name}", statistic["histogram"])
               for name, statistic in report["tetgen"].items()]
    columns = 4
    rows = math.ceil(len(panels) / columns)
    figure, axes = plt.subplots(rows, columns, figsize=(4 * columns, 3 * rows), squeeze=False)
    for axis, (name, histogram) in zip(axes.flat, panels):
        counts = histogram["counts"]
        # Bins without a bound or without values are drawn by position, labelled by their edges.
        labels = [f"{edge:.3g}" if edge is not None else "" for edge in histogram["edges"]]
        axis.bar(range(len(counts)), counts, width=0.9, align="edge")
        axis.set_xticks(range(len(labels)))
        axis.set_xticklabels(labels, rotation=90, fontsize=6)
        axis.set_title(name, fontsize=9)
    for axis in list(axes.flat)[len(panels):]:
        axis.set_visible(False)
    figure.suptitle(f"{title}: {report['elements']} elements")
    figure.tight_layout()
    try:
        save(figure, path)
    finally:
        plt.close(figure)


def save(figure, path):
    """Replaces a regular file whole (written beside it, then renamed over it), so that a failed
    run leaves the target as it was; a device or a FIFO is written in place."""
    try:
        in_place = not stat.S_ISREG(os.stat(path).st_mode)
    except FileNotFoundError:
        in_place = False
    if in_place:
        figure.savefig(path, dpi=100, format="png")
        return
    folder, name = os.path.split(os.path.abspath(path))
    handle, temporary = tempfile.mkstemp(prefix=f".{name}.tmp-", dir=folder)
    try:
        with os.fdopen(handle, "wb") as out:
            figure.savefig(out, dpi=100, format="png")
            out.flush()
            os.fsync(out.fileno())
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


def main(argv=None):
    from . import read

    parser = argparse.ArgumentParser(prog="python3 -m meshprobe quality",
                                     description="Shape measures of a mesh's elements.")
    parser.add_argument("mesh")
    parser.add_argument("--json", action="store_true", help="print the report as JSON")
    parser.add_argument("--worst", type=int, default=0, metavar="N",
                        help="list the N worst elements of each measure")
    parser.add_argument("--plot", metavar="FILE.png", help="draw the histograms into FILE.png")
    parser.add_argument("--from", dest="format", help="the mesh's format, instead of the extension's")
    arguments = parser.parse_args(argv)
    if arguments.worst < 0:
        parser.error("--worst: N must not be negative")
    mesh = read(arguments.mesh, format=arguments.format)
    report = mesh.quality_report(arguments.worst)
    if arguments.plot:
        try:
            plot(report, arguments.plot, arguments.mesh)
        except OSError as error:
            print(f"python3 -m meshprobe quality: {arguments.plot}: cannot write: "
                  f"{error.strerror}", file=sys.stderr)
            return 1
    if arguments.json or not arguments.plot:
        json.dump(report, sys.stdout, indent=2)
        sys.stdout.write("\n")
    return 0
