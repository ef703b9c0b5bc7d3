#!/usr/bin/python3
"""Times meshprobe against the programs a user would otherwise pick, in one run on the same files.

    /usr/bin/python3 bench/compare-peers.py [--build DIR] [--plain-build DIR] [--rounds R]
                                            [--dir DIR] [--out DIR] [--readme FILE] [N ...]
    /usr/bin/python3 bench/compare-peers.py --report-only [--out DIR] [--readme FILE]

For every meshgen box N x N x N (default 26 40 60 80 100: 10^5 to 6x10^6 tetrahedra) it makes
the files (ANEU by meshgen; TetGen .node/.ele and MSH 4.1 ASCII and binary from it) and then, in
each of R rounds, runs every task once on every size, smallest first, so that a machine that is
slower for a while slows every task and size alike; the report shows medians. Each task is a
fresh process. The tasks, by the file they read:
  ANEU        the ifstream baseline and the demonstration's phases (meshbench --measure), the
              whole demonstration (meshprobe, after an unmeasured warm-up run, as meshbench
              does), the same with the C library's allocator (--plain-build), `wc -w`, the
              compact read in C++ (meshread) and in Python (meshprobe.read)
  .node/.ele  tetgen -r -o2 -NEFQ: topology and second-order nodes, nothing written
  MSH ASCII,  the compact read in C++ and Python, gmsh (gmsh.open and fetching every node and
  binary      element through its Python API), meshio.read
  MSH ASCII   meshtool convert to VTU (to a file, and to /dev/null) against meshio reading it
              and writing the VTU
Every task is first tried on a small box; one whose program or module is not built, or that
fails there, is skipped with its reason, never replaced by something else. In-process times
(meshbench, meshread, the Python tasks) leave out the start of the process and the imports;
the others are timed from spawn to exit. Peak memory is the child's maximum resident set (its
own high-water mark where it reports one).

Writes OUT/peers.csv (every sample), OUT/peers.json (the machine and the run), OUT/peers.md
(the tables), OUT/peers.png (bench/plot.py), and the tables into README between the markers
<!-- peers:begin --> and <!-- peers:end -->. --report-only rebuilds tables and plot from the CSV.
"""

import argparse
import csv
import json
import os
import resource
import shutil
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ beside the scripts
import peer_report  # noqa: E402
from children import environment, run_child  # noqa: E402

BENCH = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(BENCH)
PYTHON = "/usr/bin/python3"
PROBE_BOX = 3
FIELDS = ["round", "box", "tetrahedra", "task", "file_bytes", "seconds", "wall_seconds",
          "user_seconds", "system_seconds", "peak_kb", "rss_before_kb", "rss_after_kb",
          "elements", "status"]


# ------------------------------------------------------------------------------------------
# What is built and installed

class Tools:
    def __init__(self, build, plain_build):
        self.build = os.path.abspath(build)
        self.meshgen = os.path.join(self.build, "tools", "meshgen")
        self.meshbench = os.path.join(self.build, "bench", "meshbench")
        self.meshprobe = os.path.join(self.build, "meshprobe")
        self.meshprobe_plain = os.path.join(os.path.abspath(plain_build), "meshprobe")
        self.meshtool = self.first_program(["meshtool", "apps/meshtool/meshtool"])
        self.meshread = os.path.join(self.build, "bench", "meshread")
        self.python_path = os.path.join(self.build, "python")
        self.tetgen = shutil.which("tetgen")
        self.wc = shutil.which("wc")
        for required in (self.meshgen, self.meshbench, self.meshprobe, self.meshread):
            if not os.access(required, os.X_OK):
                sys.exit(f"compare-peers: {required} is missing: build {self.build} first")

    def first_program(self, names):
        for name in names:
            path = os.path.join(self.build, name)
            if os.access(path, os.X_OK):
                return path
        return None

    def python_env(self):
        return environment(PYTHONPATH=self.python_path)


def module_versions():
    probe = run_child([PYTHON, "-c", "\n".join([
        "for name in ('gmsh', 'meshio', 'numpy'):",
        "    try:",
        "        module = __import__(name)",
        "        print(name, getattr(module, '__version__', '?'))",
        "    except ImportError:",
        "        print(name, 'missing')"])])
    return dict(line.split(" ", 1) for line in probe.stdout.splitlines() if " " in line)


def debian_version(package):
    query = run_child(["dpkg-query", "-W", "-f=${Version}", package])
    return query.stdout if query.status == 0 else "not installed"


# ------------------------------------------------------------------------------------------
# The files of one box

class Box:
    def __init__(self, directory, cubes):
        self.cubes = cubes
        self.tetrahedra = 6 * cubes ** 3
        base = os.path.join(directory, f"box-{cubes}")
        self.aneu = base + ".aneu"
        self.tetgen = base  # tetgen -r reads base.node and base.ele
        self.msh_ascii = base + "-ascii.msh"
        self.msh_binary = base + "-binary.msh"
        self.vtu_ours = base + "-meshtool.vtu"
        self.vtu_meshio = base + "-meshio.vtu"

    def file(self, kind):
        return {"aneu": self.aneu, "tetgen": self.tetgen + ".ele", "msh-ascii": self.msh_ascii,
                "msh-binary": self.msh_binary}[kind]


def make_files(box, tools, msh_writer):
    """Makes what is missing; a file made by another MSH writer than this run's is made anew."""
    def need(path):
        return not os.path.exists(path) or os.path.getsize(path) == 0

    def check(result, what):
        if result.status != 0:
            sys.exit(f"compare-peers: cannot make {what}: {result.reason()}")

    if need(box.aneu):
        check(run_child([tools.meshgen, str(box.cubes), "-o", box.aneu]), box.aneu)
    if need(box.tetgen + ".node") or need(box.tetgen + ".ele"):
        check(run_child([PYTHON, os.path.join(BENCH, "peer_files.py"), "tetgen", box.aneu,
                         box.tetgen]), box.tetgen + ".node/.ele")
    stamp = box.msh_ascii + ".writer"
    written_by = open(stamp).read() if os.path.exists(stamp) else ""
    if written_by == msh_writer and not need(box.msh_ascii) and not need(box.msh_binary):
        return
    if msh_writer == "meshtool":
        for path, extra in ((box.msh_ascii, []), (box.msh_binary, ["--binary"])):
            check(run_child([tools.meshtool, "convert", box.aneu, "-o", path] + extra), path)
    else:
        check(run_child([PYTHON, os.path.join(BENCH, "peer_files.py"), "msh", box.aneu,
                         box.msh_ascii, box.msh_binary]), box.msh_ascii)
    with open(stamp, "w") as file:
        file.write(msh_writer)


def choose_msh_writer(tools, probe):
    """Our own writer once meshtool writes MSH 4.1 that gmsh reads back whole; gmsh before."""
    if tools.meshtool:
        ascii_out = os.path.join(os.path.dirname(probe.aneu), "writer-probe.msh")
        binary_out = os.path.join(os.path.dirname(probe.aneu), "writer-probe-binary.msh")
        written = [run_child([tools.meshtool, "convert", probe.aneu, "-o", path] + extra)
                   for path, extra in ((ascii_out, []), (binary_out, ["--binary"]))]
        if all(w.status == 0 for w in written):
            back = [run_child([PYTHON, os.path.join(BENCH, "peer_task.py"), "gmsh-read", path])
                    for path in (ascii_out, binary_out)]
            if all(b.status == 0 and b.values().get("elements") == probe.tetrahedra
                   for b in back):
                return "meshtool", "meshtool convert (gmsh reads it back whole)"
            return "gmsh", "gmsh's Python API (gmsh does not read meshtool's MSH back whole)"
        return "gmsh", f"gmsh's Python API (meshtool cannot write MSH: {written[0].reason()})"
    return "gmsh", "gmsh's Python API (meshtool is not built)"


# ------------------------------------------------------------------------------------------
# Tasks

class Task:
    """One measured thing. `command(box)` gives the child's command line; `inner` says that the
    child reports its own time (seconds) on standard output, otherwise the time is spawn to exit
    and the output (the demonstration's transcript, say) goes to /dev/null."""

    def __init__(self, name, input_kind, command, env=None, inner=False, warmup=None,
                 missing=None):
        self.name = name
        self.input_kind = input_kind
        self.command = command
        self.env = env
        self.inner = inner
        self.warmup = warmup
        self.missing = missing  # why it cannot run at all, or None


def define_tasks(tools):
    task_py = os.path.join(BENCH, "peer_task.py")
    py_env = tools.python_env()
    not_built = "skipped: not built"

    def python_task(name, kind, task, extra=lambda box: []):
        return Task(name, kind, lambda box: [PYTHON, task_py, task, box.file(kind)] + extra(box),
                    env=py_env, inner=True)

    def meshprobe_task(name, kind):
        missing = None if os.path.isdir(tools.python_path) else \
            f"{not_built} (no Python module in {tools.python_path})"
        task = python_task(name, kind, "meshprobe-read")
        task.missing = missing
        return task

    def meshread_task(name, kind):
        return Task(name, kind, lambda box: [tools.meshread, box.file(kind)], inner=True)

    meshtool_missing = None if tools.meshtool else f"{not_built} (meshtool)"
    plain_missing = None if os.access(tools.meshprobe_plain, os.X_OK) else \
        f"{not_built} ({tools.meshprobe_plain}: configure it with -DMESHPROBE_USE_MIMALLOC=OFF)"
    tasks = [
        Task("baseline", "aneu", lambda box: [tools.meshbench, "--measure", "baseline", box.aneu],
             inner=True),
        Task("wc-w", "aneu", lambda box: [tools.wc, "-w", box.aneu],
             env=environment(LC_ALL="C")),
        Task("phases", "aneu", lambda box: [tools.meshbench, "--measure", "phases", box.aneu],
             inner=True, warmup=lambda box: [tools.meshprobe, box.aneu]),
        Task("demo", "aneu", lambda box: [tools.meshprobe, box.aneu]),
        Task("demo-plain", "aneu", lambda box: [tools.meshprobe_plain, box.aneu],
             missing=plain_missing),
        Task("tetgen", "tetgen", lambda box: [tools.tetgen, "-r", "-o2", "-NEFQ", box.tetgen],
             missing=None if tools.tetgen else "skipped: not installed (Debian tetgen)"),
        meshread_task("read-aneu", "aneu"),
        meshprobe_task("python-aneu", "aneu"),
    ]
    for encoding in ("ascii", "binary"):
        kind = "msh-" + encoding
        tasks += [
            meshread_task(f"read-msh-{encoding}", kind),
            meshprobe_task(f"python-msh-{encoding}", kind),
            python_task(f"gmsh-msh-{encoding}", kind, "gmsh-read"),
            python_task(f"meshio-msh-{encoding}", kind, "meshio-read"),
        ]
    tasks += [
        Task("convert", "msh-ascii",
             lambda box: [tools.meshtool, "convert", box.msh_ascii, "-o", box.vtu_ours],
             missing=meshtool_missing),
        # The same conversion with the VTU sent to /dev/null: what writing the file costs.
        Task("convert-devnull", "msh-ascii",
             lambda box: [tools.meshtool, "convert", box.msh_ascii, "-o", "-", "--to", "vtu"],
             missing=meshtool_missing),
        python_task("meshio-convert", "msh-ascii", "meshio-convert",
                    extra=lambda box: [box.vtu_meshio]),
    ]
    return tasks


def measure(task, box):
    """One sample of `task` on `box`: a dict of the CSV's fields, or the reason it failed."""
    if task.warmup:
        run_child(task.warmup(box), env=environment(), keep_output=False)
    result = run_child(task.command(box), env=task.env or environment(),
                       keep_output=task.inner)
    path = box.file(task.input_kind)
    row = {"box": box.cubes, "tetrahedra": box.tetrahedra, "task": task.name,
           "file_bytes": os.path.getsize(path), "wall_seconds": f"{result.wall:.6f}",
           "status": "ok"}
    if result.usage:
        row.update(user_seconds=f"{result.usage.ru_utime:.6f}",
                   system_seconds=f"{result.usage.ru_stime:.6f}", peak_kb=result.usage.ru_maxrss)
    if result.status != 0:
        return [dict(row, status=f"failed: {result.reason()}")]
    values = result.values()
    found = values.get("elements")
    if found is not None and int(found) != box.tetrahedra:
        return [dict(row, status=f"failed: found {int(found)} tetrahedra, not {box.tetrahedra}")]
    row["elements"] = "" if found is None else int(found)
    for key in ("rss_before_kb", "rss_after_kb"):
        row[key] = "" if key not in values else int(values[key])
    if "peak_kb" in values:
        # The child's own high-water mark, which the harness's size does not raise.
        row["peak_kb"] = int(values["peak_kb"])
    if task.name != "phases":
        row["seconds"] = f"{values['seconds'] if task.inner else result.wall:.6f}"
        return [row]
    rows = []
    for phase in peer_report.PHASES:
        rows.append(dict(row, task=f"phase-{phase}", seconds=f"{values[phase]:.6f}"))
    return rows


# ------------------------------------------------------------------------------------------

def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--plain-build", default=os.path.join(ROOT, "build-plain"))
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--dir", default="/tmp/meshbench-peers")
    parser.add_argument("--out", default=os.path.join(BENCH, "results"))
    parser.add_argument("--readme", default=os.path.join(ROOT, "README.md"))
    parser.add_argument("--report-only", action="store_true")
    parser.add_argument("cubes", nargs="*", type=int, default=[26, 40, 60, 80, 100])
    options = parser.parse_args()
    os.makedirs(options.out, exist_ok=True)
    csv_path = os.path.join(options.out, "peers.csv")
    meta_path = os.path.join(options.out, "peers.json")
    if not options.report_only:
        if options.rounds < 3:
            parser.error("--rounds must be at least 3")
        run_benchmark(options, csv_path, meta_path)
    peer_report.write_report(csv_path, meta_path, os.path.join(options.out, "peers.md"),
                             options.readme)
    plotted = run_child([PYTHON, os.path.join(BENCH, "plot.py"), csv_path,
                         os.path.join(options.out, "peers.png")])
    if plotted.status != 0:
        sys.exit(f"compare-peers: plot failed: {plotted.reason()}")


def run_benchmark(options, csv_path, meta_path):
    tools = Tools(options.build, options.plain_build)
    os.makedirs(options.dir, exist_ok=True)
    probe = Box(options.dir, PROBE_BOX)
    run_child([tools.meshgen, str(PROBE_BOX), "-o", probe.aneu])
    msh_writer, writer_note = choose_msh_writer(tools, probe)
    boxes = [Box(options.dir, cubes) for cubes in options.cubes]
    for box in [probe] + boxes:
        print(f"compare-peers: files of the {box.cubes}^3 box", file=sys.stderr)
        make_files(box, tools, msh_writer)

    rows = []
    tasks = []
    for task in define_tasks(tools):
        reason = task.missing
        if reason is None:
            failures = [r for r in measure(task, probe) if r["status"] != "ok"]
            reason = f"skipped: {failures[0]['status']} on the {PROBE_BOX}^3 box" \
                if failures else None
        if reason:
            print(f"compare-peers: {task.name} {reason}", file=sys.stderr)
            rows.append({"round": 0, "task": task.name, "status": reason})
        else:
            tasks.append(task)

    loads = []
    for round_number in range(1, options.rounds + 1):
        loads.append(os.getloadavg()[0])
        print(f"compare-peers: round {round_number} of {options.rounds}:", end="",
              file=sys.stderr, flush=True)
        for box in boxes:
            for task in tasks:
                for row in measure(task, box):
                    rows.append(dict(row, round=round_number))
            print(f" {box.cubes}^3", end="", file=sys.stderr, flush=True)
        print(file=sys.stderr)
    loads.append(os.getloadavg()[0])

    with open(csv_path, "w", newline="") as file:
        writer = csv.DictWriter(file, fieldnames=FIELDS)
        writer.writeheader()
        writer.writerows(rows)
    meta = {
        "date": time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()),
        "machine": peer_report.machine_description(),
        "rounds": options.rounds,
        "load_average_1min": [round(load, 1) for load in loads],
        "harness_peak_mb": round(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024),
        "msh_writer": writer_note,
        "allocator": peer_report.allocator_of(tools.build),
        "versions": dict(module_versions(), tetgen=debian_version("tetgen"),
                         gmsh_deb=debian_version("python3-gmsh")),
    }
    with open(meta_path, "w") as file:
        json.dump(meta, file, indent=2)


if __name__ == "__main__":
    main()
