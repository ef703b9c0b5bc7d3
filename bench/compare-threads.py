#!/usr/bin/python3
"""meshtool at 1, 2, 4 and 8 threads against the peers, against `wc -w` and against a build of an
earlier commit, side by side in one run on one meshgen box.

    /usr/bin/python3 bench/compare-threads.py [--build DIR] [--baseline-build DIR] [--rounds R]
                                              [--threads 1,2,4,8] [--dir DIR] [--out DIR]
                                              [--readme FILE] [--only NAME,...] [N]
    /usr/bin/python3 bench/compare-threads.py --report-only [--out DIR] [--readme FILE]

The box is N x N x N cubes (default 100: 6 million tetrahedra); its ANEU file (meshgen) and MSH
4.1 files, ASCII and binary (meshtool convert), are made once into DIR and kept there. Each of R
rounds (default 5) runs every task once, in a fresh process, the order reversed every other
round, so that a machine that is slower for a while slows every task alike; the report shows
medians, and ratios as the median of each round's ratio. The tasks:
  ours, at every thread count (`--threads T`; meshread through MESHPROBE_THREADS; partition
  and the XDMF conversions at the least and the most only), and at one thread with the
  baseline build:
    read-ascii   meshtool query of the MSH 4.1 ASCII file (the load and an empty answer)
    read-binary  meshread of the binary MSH file (timed in the process, the first touch of its
                 tables included): GB/s of file
    info, check, quality  meshtool info, check and quality of the ANEU file
    refine       meshtool refine of the ANEU file to ANEU
    convert      meshtool convert of the ASCII MSH file to VTU
    partition    meshtool partition of the ANEU file into 8 parts, to VTU
    xdmf-ascii, xdmf-binary  meshtool convert of each MSH file to XDMF, also with --compress
                 (xdmf-ascii-compressed, xdmf-binary-compressed)
    refine-no-sync, convert-no-sync, xdmf-ascii-no-sync, xdmf-binary-no-sync  the same with
                 --no-sync: renamed into place unsynced, as meshio and gmsh leave their files
  the peers, once a round:
    wc-w               `wc -w` of the ANEU file (LC_ALL=C)
    gmsh-read          gmsh.open, getNodes and getElements of the ASCII MSH file
    meshio-read        meshio.read of the same
    meshio-convert     meshio.read of the same and meshio.write of a VTU
    meshio-xdmf-ascii, meshio-xdmf-binary  meshio.read of each MSH file and meshio.write of XDMF,
                 uncompressed, and with meshio's default gzip (meshio-xdmf-*-compressed)
    metis              METIS_PartGraphKway alone on the mesh's dual graph (bench/partitionbench)
The peers in Python are timed inside their interpreter, imports left out (which favours them);
meshtool from spawn to exit, its output to /dev/null. A task that writes files has them removed
before each of its runs, outside the timing, so that no run pays for freeing the blocks of the
previous round's file (ext4 mounted with `discard` does that at the rename or the truncation
over it). Peak memory is each child's maximum
resident set (the interpreter's own high-water mark for the Python tasks).

`--only` runs the tasks whose names begin with one of the NAMEs (`--only xdmf,meshio-xdmf`: the
XDMF conversions, ours and meshio's), for a few rows of the tables; such a run writes its tables
to OUT alone, not into README unless --readme names it.

A thread count that this build's meshtool does not take (`--threads`) is skipped with its reason;
so is the baseline when --baseline-build is not given. Writes OUT/threads.csv (every sample),
OUT/threads.json (the machine and the run), OUT/threads.md (the tables), OUT/threads.png (the
scaling plot), and the tables into README between <!-- threads:begin --> and
<!-- threads:end -->. --report-only rebuilds tables and plot from the CSV.
"""

import argparse
import csv
import json
import os
import re
import resource
import shutil
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ beside the scripts
import peer_report  # noqa: E402
import threads_report  # noqa: E402
from children import environment, run_child  # noqa: E402

BENCH = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(BENCH)
PYTHON = "/usr/bin/python3"
PROBE_BOX = 3
PARTS = 8
FIELDS = ["round", "task", "build", "threads", "file_bytes", "seconds", "wall_seconds",
          "user_seconds", "system_seconds", "peak_kb", "status"]


class Build:
    """The programs of one build tree, and whether its meshtool takes --threads."""

    def __init__(self, name, path):
        self.name = name
        self.path = os.path.abspath(path)
        self.meshtool = os.path.join(self.path, "meshtool")
        self.meshgen = os.path.join(self.path, "tools", "meshgen")
        self.meshread = os.path.join(self.path, "bench", "meshread")
        self.partitionbench = os.path.join(self.path, "bench", "partitionbench")
        self.takes_threads = False

    def missing(self):
        for program in (self.meshtool, self.meshgen, self.meshread, self.partitionbench):
            if not os.access(program, os.X_OK):
                return f"{program} is not built"
        return None

    def commit(self):
        """The commit that the build's source tree has checked out, from its CMake cache."""
        source = peer_report.cmake_cache(self.path).get("CMAKE_HOME_DIRECTORY", "")
        found = subprocess.run(["git", "-C", source, "log", "-1", "--format=%h %s"],
                               capture_output=True, text=True)
        return found.stdout.strip() if found.returncode == 0 else "unknown commit"


class Box:
    def __init__(self, directory, cubes):
        self.cubes = cubes
        self.tetrahedra = 6 * cubes ** 3
        self.base = os.path.join(directory, f"box-{cubes}")
        self.aneu = self.base + ".aneu"
        self.msh = {"ascii": self.base + "-ascii.msh", "binary": self.base + "-binary.msh"}

    def output(self, name):
        return f"{self.base}-out-{name}"

    def make(self, build):
        def need(path):
            return not os.path.exists(path) or os.path.getsize(path) == 0

        def check(result, what):
            if result.status != 0:
                sys.exit(f"compare-threads: cannot make {what}: {result.reason()}")

        if need(self.aneu):
            check(run_child([build.meshgen, str(self.cubes), "-o", self.aneu]), self.aneu)
        for encoding, path in self.msh.items():
            if need(path):
                check(run_child([build.meshtool, "convert", self.aneu, "-o", path] +
                                (["--binary"] if encoding == "binary" else [])), path)


class Task:
    """One measured command. `inner`: the child prints its own time ("seconds S"), otherwise
    it is timed from spawn to exit; `pattern`: a regular expression whose first group, on the
    child's standard output, is its time."""

    def __init__(self, name, build, threads, input_path, command, env=None, inner=False,
                 pattern=None, missing=None, outputs=()):
        self.name = name
        self.outputs = outputs  # the files that it writes, removed before each run
        self.build = build
        self.threads = threads
        self.input_path = input_path
        self.command = command
        self.env = env
        self.inner = inner
        self.pattern = pattern
        self.missing = missing


def empty_query(build, path):
    # A material that no meshgen box has: the load, and an answer with no elements.
    return [build.meshtool, "query", path, "material", "999999"]


def our_tasks(build, box, threads, scaled_only=False):
    """Every step of ours at `threads` with `build`; with `scaled_only`, those of the scaling
    table alone (not partition, whose METIS runs on one thread, nor XDMF)."""
    flag = ["--threads", str(threads)] if build.takes_threads else []
    env = environment(MESHPROBE_THREADS=str(threads)) if build.takes_threads else environment()
    missing = None
    if threads != 1 and not build.takes_threads:
        missing = f"skipped: the {build.name} build's meshtool takes no --threads"
    # One output file per step, whatever the build and count: a few GB less on the disk.
    out = box.output("ours")

    def task(name, input_path, command, **extra):
        return Task(name, build.name, threads, input_path, command, env=env, missing=missing,
                    **extra)

    def writing(name, input_path, subcommand, output, *options):
        """A task of meshtool that writes `output`, and its twin with --no-sync."""
        command = [build.meshtool, subcommand, input_path, "-o", output, *options] + flag
        outputs = written_files(output)
        return [task(name, input_path, command, outputs=outputs),
                task(name + "-no-sync", input_path, command + ["--no-sync"], outputs=outputs)]

    scaled = [
        task("read-ascii", box.msh["ascii"], empty_query(build, box.msh["ascii"]) + flag),
        task("read-binary", box.msh["binary"], [build.meshread, box.msh["binary"]], inner=True),
        task("info", box.aneu, [build.meshtool, "info", box.aneu] + flag),
        task("check", box.aneu, [build.meshtool, "check", box.aneu] + flag),
        task("quality", box.aneu, [build.meshtool, "quality", box.aneu] + flag),
        *writing("refine", box.aneu, "refine", out + ".aneu"),
        *writing("convert", box.msh["ascii"], "convert", out + ".vtu"),
    ]
    if scaled_only:
        return scaled
    return scaled + [
        task("partition", box.aneu, [build.meshtool, "partition", box.aneu, "-o",
                                     out + "-part.vtu", "-n", str(PARTS)] + flag,
             outputs=written_files(out + "-part.vtu")),
        *writing("xdmf-ascii", box.msh["ascii"], "convert", out + "-a.xdmf"),
        *writing("xdmf-binary", box.msh["binary"], "convert", out + "-b.xdmf"),
        task("xdmf-ascii-compressed", box.msh["ascii"], [build.meshtool, "convert",
             box.msh["ascii"], "-o", out + "-az.xdmf", "--compress"] + flag,
             outputs=written_files(out + "-az.xdmf")),
        task("xdmf-binary-compressed", box.msh["binary"], [build.meshtool, "convert",
             box.msh["binary"], "-o", out + "-bz.xdmf", "--compress"] + flag,
             outputs=written_files(out + "-bz.xdmf")),
    ]


def written_files(output):
    """The files that a task writing `output` leaves: an XDMF file has its .h5 beside it."""
    if output.endswith(".xdmf"):
        return (output, output[:-len(".xdmf")] + ".h5")
    return (output,)


def peer_tasks(build, box):
    task_py = os.path.join(BENCH, "peer_task.py")
    out = box.output("peer")

    def python_task(name, path, task, *extra):
        return Task(name, "peer", 1, path, [PYTHON, task_py, task, path, *extra],
                    env=environment(), inner=True,
                    outputs=written_files(extra[0]) if extra else ())

    return [
        Task("wc-w", "peer", 1, box.aneu, [shutil.which("wc") or "wc", "-w", box.aneu],
             env=environment(LC_ALL="C")),
        python_task("gmsh-read", box.msh["ascii"], "gmsh-read"),
        python_task("meshio-read", box.msh["ascii"], "meshio-read"),
        python_task("meshio-convert", box.msh["ascii"], "meshio-convert", out + ".vtu"),
        python_task("meshio-xdmf-ascii", box.msh["ascii"], "meshio-convert-xdmf",
                    out + "-a.xdmf"),
        python_task("meshio-xdmf-binary", box.msh["binary"], "meshio-convert-xdmf",
                    out + "-b.xdmf"),
        python_task("meshio-xdmf-ascii-compressed", box.msh["ascii"],
                    "meshio-convert-xdmf-gzip", out + "-az.xdmf"),
        python_task("meshio-xdmf-binary-compressed", box.msh["binary"],
                    "meshio-convert-xdmf-gzip", out + "-bz.xdmf"),
        # METIS alone on the dual graph that meshtool partition hands it, timed in the process.
        Task("metis", "peer", 1, box.aneu, [build.partitionbench, box.aneu, str(PARTS), "1"],
             env=environment(), pattern=r"METIS alone ([0-9.]+) s"),
    ]


def remove_outputs(task):
    for path in task.outputs:
        try:
            os.remove(path)
        except FileNotFoundError:
            pass
    # The blocks of a removed file are given back (and, with `discard`, trimmed) by the kernel
    # in the background: let that finish before the clock starts.
    os.sync()


def measure(task, round_number):
    keep = task.inner or task.pattern is not None
    remove_outputs(task)
    result = run_child(task.command, env=task.env, keep_output=keep)
    row = {"round": round_number, "task": task.name, "build": task.build,
           "threads": task.threads, "file_bytes": os.path.getsize(task.input_path),
           "wall_seconds": f"{result.wall:.6f}", "status": "ok"}
    if result.usage:
        row.update(user_seconds=f"{result.usage.ru_utime:.6f}",
                   system_seconds=f"{result.usage.ru_stime:.6f}", peak_kb=result.usage.ru_maxrss)
    if result.status != 0:
        return dict(row, status=f"failed: {result.reason()}")
    seconds = result.wall
    if task.inner:
        values = result.values()
        if "seconds" not in values:
            return dict(row, status="failed: the task printed no time")
        seconds = values["seconds"]
        if "peak_kb" in values:
            row["peak_kb"] = int(values["peak_kb"])
    elif task.pattern:
        found = re.search(task.pattern, result.stdout)
        if not found:
            return dict(row, status="failed: the task printed no time")
        seconds = float(found.group(1))
    row["seconds"] = f"{seconds:.6f}"
    return row


def takes_threads(build, probe):
    result = run_child([build.meshtool, "info", probe.aneu, "--threads", "2"], keep_output=False)
    return result.status == 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--baseline-build")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--threads", default="1,2,4,8")
    parser.add_argument("--dir", default="/tmp/meshbench-threads")
    parser.add_argument("--out", default=os.path.join(BENCH, "results"))
    parser.add_argument("--readme")
    parser.add_argument("--only", help="comma-separated beginnings of task names")
    parser.add_argument("--report-only", action="store_true")
    parser.add_argument("cubes", nargs="?", type=int, default=100)
    options = parser.parse_args()
    if options.readme is None and not options.only:
        options.readme = os.path.join(ROOT, "README.md")
    os.makedirs(options.out, exist_ok=True)
    csv_path = os.path.join(options.out, "threads.csv")
    meta_path = os.path.join(options.out, "threads.json")
    if not options.report_only:
        if options.rounds < 3:
            parser.error("--rounds must be at least 3")
        counts = sorted({int(t) for t in options.threads.split(",")})
        if not counts or counts[0] < 1:
            parser.error("--threads takes thread counts of at least 1, such as 1,2,4,8")
        run_benchmark(options, counts, csv_path, meta_path)
    threads_report.write_report(csv_path, meta_path, os.path.join(options.out, "threads.md"),
                                options.readme, os.path.join(options.out, "threads.png"))


def run_benchmark(options, counts, csv_path, meta_path):
    build = Build("today", options.build)
    if build.missing():
        sys.exit(f"compare-threads: {build.missing()}: build {build.path} first")
    builds = [build]
    rows = []
    if options.baseline_build:
        baseline = Build("baseline", options.baseline_build)
        if baseline.missing():
            sys.exit(f"compare-threads: {baseline.missing()}")
        builds.append(baseline)
    else:
        rows.append({"round": 0, "task": "baseline", "build": "baseline", "threads": 1,
                     "status": "skipped: no --baseline-build given"})
    os.makedirs(options.dir, exist_ok=True)
    probe = Box(options.dir, PROBE_BOX)
    box = Box(options.dir, options.cubes)
    for made in (probe, box):
        print(f"compare-threads: files of the {made.cubes}^3 box in {options.dir}",
              file=sys.stderr)
        made.make(build)
    for each in builds:
        each.takes_threads = takes_threads(each, probe)

    def tasks_on(on):
        found = []
        for threads in counts:
            found += our_tasks(build, on, threads, scaled_only=threads not in (1, counts[-1]))
        if len(builds) > 1:
            # --no-sync is compared with meshio, not with a build from before it.
            found += [t for t in our_tasks(builds[1], on, 1) if not t.name.endswith("-no-sync")]
        found += peer_tasks(build, on)
        if not options.only:
            return found
        return [t for t in found if t.name.startswith(tuple(options.only.split(",")))]

    # Every task is tried on the small box first; one that fails there is skipped with the reason.
    tasks = []
    for probe_task, task in zip(tasks_on(probe), tasks_on(box)):
        reason = task.missing
        if reason is None:
            tried = measure(probe_task, 0)
            if tried["status"] != "ok":
                reason = f"skipped: {tried['status']} on the {PROBE_BOX}^3 box"
        if reason:
            print(f"compare-threads: {task.name} ({task.build}, {task.threads} threads) "
                  f"{reason}", file=sys.stderr)
            rows.append({"round": 0, "task": task.name, "build": task.build,
                         "threads": task.threads, "status": reason})
        else:
            tasks.append(task)

    loads = []
    print(f"compare-threads: {os.cpu_count()} logical CPUs, {len(os.sched_getaffinity(0))} "
          f"usable; load average {' '.join(f'{x:.1f}' for x in os.getloadavg())}",
          file=sys.stderr)
    for round_number in range(1, options.rounds + 1):
        loads.append(os.getloadavg()[0])
        print(f"compare-threads: round {round_number} of {options.rounds} (load average "
              f"{loads[-1]:.1f}):", end="", file=sys.stderr, flush=True)
        ordered = tasks if round_number % 2 else list(reversed(tasks))
        for task in ordered:
            rows.append(measure(task, round_number))
            print(".", end="", file=sys.stderr, flush=True)
        print(file=sys.stderr)
        # Saved after every round, so that --report-only can show a run that was stopped.
        save(csv_path, meta_path, rows, run_description(options, counts, box, builds, loads))
    loads.append(os.getloadavg()[0])
    print(f"compare-threads: load average at the end {loads[-1]:.1f}", file=sys.stderr)
    save(csv_path, meta_path, rows, run_description(options, counts, box, builds, loads))


def run_description(options, counts, box, builds, loads):
    return {
        "date": time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()),
        "machine": peer_report.machine_description(),
        "logical_cpus": os.cpu_count(),
        "usable_cpus": len(os.sched_getaffinity(0)),
        "rounds": options.rounds,
        "threads": counts,
        "box": box.cubes,
        "tetrahedra": box.tetrahedra,
        "files_mb": {"aneu": round(os.path.getsize(box.aneu) / 1e6, 1),
                     **{f"msh-{k}": round(os.path.getsize(v) / 1e6, 1)
                        for k, v in box.msh.items()}},
        "load_average_1min": [round(load, 1) for load in loads],
        "harness_peak_mb": round(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024),
        "allocator": peer_report.allocator_of(builds[0].path),
        "builds": {each.name: each.commit() for each in builds},
        "takes_threads": {each.name: each.takes_threads for each in builds},
    }


def save(csv_path, meta_path, rows, meta):
    with open(csv_path, "w", newline="") as file:
        writer = csv.DictWriter(file, fieldnames=FIELDS)
        writer.writeheader()
        writer.writerows(rows)
    with open(meta_path, "w") as file:
        json.dump(meta, file, indent=2)


if __name__ == "__main__":
    main()
