#!/usr/bin/python3
"""Time per tetrahedron against size, for meshprobe and each peer, from bench/compare-peers.py's
CSV: one panel per job, medians of the rounds, both axes logarithmic.

    /usr/bin/python3 bench/plot.py CSV PNG
"""

import csv
import statistics
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402  (the backend is chosen first)

PANELS = [
    ("The demonstration and its rivals (ANEU)", [
        ("demo", "meshprobe demonstration", "C0", "-"),
        ("demo-plain", "demonstration, C allocator", "C0", ":"),
        ("phase-load", "demonstration's load", "C0", "--"),
        ("baseline", "ifstream >> double", "C7", "-"),
        ("wc-w", "wc -w", "C7", "--"),
        ("tetgen", "tetgen -r -o2 -NEFQ", "C3", "-"),
        ("read-aneu", "compact read (C++)", "C2", "-"),
        ("python-aneu", "meshprobe.read (Python)", "C2", "--"),
    ]),
    ("Reading MSH 4.1", [
        ("read-msh-ascii", "meshprobe ASCII", "C0", "-"),
        ("read-msh-binary", "meshprobe binary", "C0", "--"),
        ("python-msh-ascii", "meshprobe.read ASCII", "C2", "-"),
        ("python-msh-binary", "meshprobe.read binary", "C2", "--"),
        ("gmsh-msh-ascii", "gmsh ASCII", "C1", "-"),
        ("gmsh-msh-binary", "gmsh binary", "C1", "--"),
        ("meshio-msh-ascii", "meshio ASCII", "C4", "-"),
        ("meshio-msh-binary", "meshio binary", "C4", "--"),
    ]),
    ("Converting MSH 4.1 ASCII to VTU", [
        ("convert", "meshtool convert", "C0", "-"),
        ("convert-devnull", "meshtool convert to /dev/null", "C0", "--"),
        ("meshio-convert", "meshio read + write", "C4", "-"),
    ]),
]


def medians(path):
    samples = {}
    with open(path, newline="") as file:
        for row in csv.DictReader(file):
            if row["status"] != "ok":
                continue
            key = (row["task"], int(row["tetrahedra"]))
            samples.setdefault(key, []).append(float(row["seconds"]))
    return {key: statistics.median(values) for key, values in samples.items()}


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    found = medians(argv[1])
    figure, axes = plt.subplots(1, len(PANELS), figsize=(6 * len(PANELS), 5.2))
    for axis, (title, lines) in zip(axes, PANELS):
        for task, label, colour, style in lines:
            points = sorted((size, seconds) for (name, size), seconds in found.items()
                            if name == task)
            if not points:
                continue
            sizes = [size for size, _ in points]
            per_tetrahedron = [seconds * 1e9 / size for size, seconds in points]
            axis.plot(sizes, per_tetrahedron, style, color=colour, marker="o", markersize=3,
                      label=label)
        axis.set_xscale("log")
        axis.set_yscale("log")
        axis.set_title(title)
        axis.set_xlabel("tetrahedra")
        axis.set_ylabel("ns per tetrahedron")
        axis.grid(True, which="both", alpha=0.3)
        if axis.get_legend_handles_labels()[0]:
            axis.legend(fontsize=8)
    figure.tight_layout()
    figure.savefig(argv[2], dpi=110)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
