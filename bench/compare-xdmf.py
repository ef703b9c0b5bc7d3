#!/usr/bin/python3
"""Times `meshtool convert` from MSH to XDMF (with its .h5) against meshio's read and write of the
same, on a meshgen box, and reports the median time and the peak memory of each.

    /usr/bin/python3 bench/compare-xdmf.py [--build DIR] [--dir DIR] [--rounds R] [N]

The box is N x N x N cubes (default 100: 6 million tetrahedra), written as MSH 4.1 ASCII and
binary by meshtool. Per round, each task runs once in a fresh process, alternating: meshtool
convert (uncompressed, and --compress) timed from spawn to exit, its peak the process's maximum
resident set; meshio (bench/peer_task.py meshio-convert-xdmf, uncompressed, and -gzip, meshio's
default) timed inside the interpreter from the read to the end of the write, imports left out,
its peak the interpreter's high-water mark. Prints a Markdown table; every sample goes to
DIR/xdmf.csv.
"""

import argparse
import csv
import os
import statistics
import subprocess
import sys
import time

BENCH = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(BENCH)
PYTHON = "/usr/bin/python3"


def run(command):
    """Wall seconds, maximum resident kB and standard output of one child."""
    start = time.perf_counter()
    child = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    out, err = child.stdout.read(), child.stderr.read()
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit(f"compare-xdmf: {' '.join(command)} failed: {err.strip()}")
    return wall, usage.ru_maxrss, out


def values_of(output):
    return {key: float(value) for key, value in
            (line.split(None, 1) for line in output.splitlines() if " " in line)}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--dir", default="/tmp/meshbench-xdmf")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("cubes", nargs="?", type=int, default=100)
    options = parser.parse_args()
    meshtool = os.path.join(options.build, "meshtool")
    meshgen = os.path.join(options.build, "tools", "meshgen")
    task = os.path.join(BENCH, "peer_task.py")
    os.makedirs(options.dir, exist_ok=True)
    base = os.path.join(options.dir, f"box-{options.cubes}")
    if not os.path.exists(base + ".aneu"):
        run([meshgen, str(options.cubes), "-o", base + ".aneu"])
    sources = {"ascii": base + "-ascii.msh", "binary": base + "-binary.msh"}
    for encoding, path in sources.items():
        if not os.path.exists(path):
            run([meshtool, "convert", base + ".aneu", "-o", path] +
                (["--binary"] if encoding == "binary" else []))

    tasks = {}
    for encoding, path in sources.items():
        tasks[f"meshtool {encoding}"] = lambda p=path: ("spawn", [meshtool, "convert", p, "-o",
                                                                  base + "-ours.xdmf"])
        tasks[f"meshtool {encoding} --compress"] = lambda p=path: (
            "spawn", [meshtool, "convert", p, "-o", base + "-ours-z.xdmf", "--compress"])
        tasks[f"meshio {encoding}"] = lambda p=path: (
            "inner", [PYTHON, task, "meshio-convert-xdmf", p, base + "-meshio.xdmf"])
        tasks[f"meshio {encoding} gzip"] = lambda p=path: (
            "inner", [PYTHON, task, "meshio-convert-xdmf-gzip", p, base + "-meshio-z.xdmf"])

    samples = []
    for round_number in range(options.rounds):
        for name, make in tasks.items():
            kind, command = make()
            wall, peak_kb, out = run(command)
            values = values_of(out)
            seconds = values["seconds"] if kind == "inner" else wall
            peak_kb = int(values.get("peak_kb", peak_kb))
            samples.append({"round": round_number, "task": name, "seconds": seconds,
                            "wall": wall, "peak_kb": peak_kb})
            print(f"compare-xdmf: round {round_number} {name}: {seconds:.3f} s, "
                  f"{peak_kb / 1024:.0f} MB", file=sys.stderr)
    with open(os.path.join(options.dir, "xdmf.csv"), "w", newline="") as file:
        writer = csv.DictWriter(file, fieldnames=list(samples[0]))
        writer.writeheader()
        writer.writerows(samples)

    def median(name, field):
        return statistics.median(s[field] for s in samples if s["task"] == name)

    print(f"| MSH {options.cubes}^3 box | meshtool s | meshio s | meshio / meshtool | "
          "meshtool peak MB | meshio peak MB |")
    print("|---|---|---|---|---|---|")
    for encoding in sources:
        for ours, theirs, label in ((f"meshtool {encoding}", f"meshio {encoding}", "plain"),
                                    (f"meshtool {encoding} --compress",
                                     f"meshio {encoding} gzip", "compressed")):
            a, b = median(ours, "seconds"), median(theirs, "seconds")
            print(f"| {encoding}, {label} | {a:.2f} | {b:.2f} | {b / a:.1f}x | "
                  f"{median(ours, 'peak_kb') / 1024:.0f} | {median(theirs, 'peak_kb') / 1024:.0f} |")


main()
