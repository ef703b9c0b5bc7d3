"""The tables of bench/compare-peers.py, made from its CSV: medians per task and box, the ratios
of the same run, and where each target stands."""

import csv
import json
import os
import statistics

PHASES = ["load", "queries", "neighbours", "insertion", "copy", "teardown"]
BEGIN = "<!-- peers:begin -->"
END = "<!-- peers:end -->"
TARGET_BOXES = (60, 100)
LINEAR_FROM = 100000  # tetrahedra: the sizes over which time per tetrahedron is compared


def machine_description():
    model = "unknown CPU"
    with open("/proc/cpuinfo") as cpuinfo:
        for line in cpuinfo:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    memory = 0
    with open("/proc/meminfo") as meminfo:
        for line in meminfo:
            if line.startswith("MemTotal:"):
                memory = int(line.split()[1]) / 1024 / 1024
    return f"{model}, {os.cpu_count()} logical CPUs, {memory:.0f} GB"


def cmake_cache(build):
    """The entries of a build tree's CMakeCache.txt, by name."""
    cache = {}
    with open(os.path.join(build, "CMakeCache.txt")) as file:
        for line in file:
            if "=" in line and not line.startswith(("#", "//")):
                key, value = line.rstrip("\n").split("=", 1)
                cache[key.split(":")[0]] = value
    return cache


def allocator_of(build):
    """What the build's CMake cache says the programs are linked with."""
    cache = cmake_cache(build)
    library = cache.get("MESHPROBE_MIMALLOC_LIBRARY", "")
    if cache.get("MESHPROBE_USE_MIMALLOC", "ON") != "OFF" and library and \
            not library.endswith("NOTFOUND"):
        return f"mimalloc ({library})"
    return "the C library's allocator"


class Results:
    def __init__(self, rows):
        self.samples = {}
        self.skipped = {}
        self.failed = {}
        self.file_bytes = {}
        self.tetrahedra = {}
        for row in rows:
            task = row["task"]
            if row["status"].startswith("skipped"):
                self.skipped[task] = row["status"]
                continue
            box = int(row["box"])
            self.tetrahedra[box] = int(row["tetrahedra"])
            if row["status"] != "ok":
                self.failed.setdefault(task, []).append(f"{box}^3: {row['status']}")
                continue
            self.samples.setdefault((task, box), []).append(row)
            self.file_bytes[(task, box)] = int(row["file_bytes"])
        self.boxes = sorted(self.tetrahedra)

    def median(self, task, box, field="seconds"):
        rows = self.samples.get((task, box), [])
        values = [float(r[field]) for r in rows if r.get(field) not in (None, "")]
        return statistics.median(values) if values else None

    def paired(self, task, other, box, field="seconds"):
        """The median over the rounds of task / other, each round's pair measured minutes apart
        at most: on a shared machine that shifts less than either time."""
        mine = {r["round"]: float(r[field]) for r in self.samples.get((task, box), [])
                if r.get(field) not in (None, "")}
        theirs = {r["round"]: float(r[field]) for r in self.samples.get((other, box), [])
                  if r.get(field) not in (None, "")}
        ratios = [mine[k] / theirs[k] for k in mine if k in theirs and theirs[k] > 0]
        return statistics.median(ratios) if ratios else None

    def cpu(self, task, box):
        """User and system time of the whole process."""
        user = self.median(task, box, "user_seconds")
        system = self.median(task, box, "system_seconds")
        return None if user is None or system is None else user + system

    def rounds(self, task, box):
        return len(self.samples.get((task, box), []))

    def peak_mb(self, task, box):
        peak = self.median(task, box, "peak_kb")
        return None if peak is None else peak / 1024

    def growth_mb(self, task, box):
        """Resident memory that the task added to what the process held before it."""
        rows = self.samples.get((task, box), [])
        values = [(float(r["peak_kb"]) - float(r["rss_before_kb"])) / 1024 for r in rows
                  if r.get("rss_before_kb") not in (None, "")]
        return statistics.median(values) if values else None

    def held_mb(self, task, box):
        """Resident memory that the task left behind in its process (the tables it read)."""
        rows = self.samples.get((task, box), [])
        values = [(float(r["rss_after_kb"]) - float(r["rss_before_kb"])) / 1024 for r in rows
                  if r.get("rss_after_kb") not in (None, "")]
        return statistics.median(values) if values else None

    def file_mb(self, task, box):
        size = self.file_bytes.get((task, box))
        return None if size is None else size / 1e6


def ratio(a, b):
    return None if a is None or b is None or b == 0 else a / b


def cell(value, digits=1):
    return "–" if value is None else f"{value:.{digits}f}"


def ms(seconds):
    return None if seconds is None else seconds * 1e3


def table(header, rows):
    lines = ["| " + " | ".join(header) + " |",
             "|" + "|".join(["---"] + ["---:"] * (len(header) - 1)) + "|"]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    return "\n".join(lines)


def demonstration_table(r):
    rows = []
    for box in r.boxes:
        demo = r.median("demo", box)
        base = r.median("baseline", box)
        plain = r.median("demo-plain", box)
        rows.append([f"{box}^3", str(r.tetrahedra[box]), cell(r.file_mb("demo", box)),
                     cell(ms(base), 0), cell(ms(demo), 0),
                     cell(r.paired("demo", "baseline", box), 2),
                     cell(ms(r.median("tetgen", box)), 0), cell(r.paired("demo", "tetgen", box), 2),
                     cell(ms(plain), 0), cell(r.paired("demo-plain", "baseline", box), 2),
                     cell(r.peak_mb("demo", box), 0),
                     cell(ratio(r.peak_mb("demo", box), r.file_mb("demo", box)), 1),
                     cell(r.peak_mb("tetgen", box), 0)])
    return table(["box", "tetrahedra", "ANEU MB", "ifstream baseline ms", "demonstration ms",
                  "/ baseline", "tetgen ms", "/ tetgen", "with the C allocator ms",
                  "/ baseline", "peak MB", "peak / file", "tetgen peak MB"], rows)


def phase_table(r):
    rows = []
    for box in r.boxes:
        phases = [r.median("phase-" + p, box) for p in PHASES]
        total = None if None in phases else sum(phases)
        demo = r.median("demo", box)
        rows.append([f"{box}^3"] + [cell(ms(p), 0) for p in phases] +
                     [cell(ms(total), 0), cell(ms(demo), 0),
                      cell(ms(r.median("demo", box, "user_seconds")), 0),
                      cell(ms(r.median("demo", box, "system_seconds")), 0),
                      cell(ms(r.median("demo-plain", box, "user_seconds")), 0),
                      cell(ms(r.median("demo-plain", box, "system_seconds")), 0)])
    return table(["box"] + PHASES + ["sum", "whole", "whole: user", "system",
                                     "C allocator: user", "system"], rows)


def cpu_table(r):
    rows = []
    for box in r.boxes:
        demo = r.cpu("demo", box)
        rows.append([f"{box}^3", cell(ms(demo), 0), cell(ms(r.cpu("baseline", box)), 0),
                     cell(ratio(demo, r.cpu("baseline", box)), 2),
                     cell(ms(r.cpu("tetgen", box)), 0), cell(ratio(demo, r.cpu("tetgen", box)), 2),
                     cell(ms(r.cpu("demo-plain", box)), 0),
                     cell(ratio(r.cpu("demo-plain", box), r.cpu("baseline", box)), 2)])
    return table(["box", "demonstration ms", "baseline ms", "/ baseline", "tetgen ms",
                  "/ tetgen", "with the C allocator ms", "/ baseline"], rows)


def load_table(r):
    rows = []
    for box in r.boxes:
        wc = r.median("wc-w", box)
        load = r.median("phase-load", box)
        read = r.median("read-aneu", box)
        python = r.median("python-aneu", box)
        rows.append([f"{box}^3", cell(ms(wc), 0), cell(ms(load), 0),
                     cell(r.paired("phase-load", "wc-w", box), 2), cell(ms(read), 0),
                     cell(r.paired("read-aneu", "wc-w", box), 2), cell(ms(python), 0),
                     cell(r.paired("python-aneu", "read-aneu", box), 2)])
    return table(["box", "wc -w ms", "demonstration's load ms", "/ wc -w",
                  "compact read (C++) ms", "/ wc -w", "meshprobe.read (Python) ms",
                  "Python / C++"], rows)


def msh_table(r):
    rows = []
    for box in r.boxes:
        for encoding in ("ascii", "binary"):
            ours = r.median(f"read-msh-{encoding}", box)
            gmsh = r.median(f"gmsh-msh-{encoding}", box)
            meshio = r.median(f"meshio-msh-{encoding}", box)
            python = r.median(f"python-msh-{encoding}", box)
            size = r.file_mb(f"gmsh-msh-{encoding}", box) or r.file_mb(f"meshio-msh-{encoding}",
                                                                        box)
            rows.append([f"{box}^3", encoding, cell(size), cell(ms(ours), 0),
                         cell(ratio(size, ours), 0), cell(ms(gmsh), 0),
                         cell(r.paired(f"gmsh-msh-{encoding}", f"read-msh-{encoding}", box)),
                         cell(ms(meshio), 0),
                         cell(r.paired(f"meshio-msh-{encoding}", f"read-msh-{encoding}", box)),
                         cell(ms(python), 0),
                         cell(r.paired(f"python-msh-{encoding}", f"read-msh-{encoding}", box), 2)])
    return table(["box", "MSH 4.1", "file MB", "meshprobe (C++) ms", "MB/s", "gmsh ms",
                  "gmsh / ours", "meshio ms", "meshio / ours", "meshprobe.read (Python) ms",
                  "Python / C++"], rows)


def convert_table(r):
    rows = []
    for box in r.boxes:
        ours = r.median("convert", box)
        meshio = r.median("meshio-convert", box)
        rows.append([f"{box}^3", cell(ms(ours), 0), cell(ms(r.cpu("convert", box)), 0),
                     cell(ms(r.median("convert-devnull", box)), 0), cell(ms(meshio), 0),
                     cell(r.paired("meshio-convert", "convert", box)),
                     cell(r.paired("meshio-convert", "convert-devnull", box)),
                     cell(r.peak_mb("convert", box), 0), cell(r.peak_mb("meshio-convert", box), 0)])
    return table(["box", "meshtool convert ms", "its CPU ms", "to /dev/null ms",
                  "meshio read + write ms", "meshio / ours", "meshio / ours to /dev/null",
                  "meshtool peak MB", "meshio peak MB"], rows)


def memory_table(r):
    rows = []
    for box in r.boxes:
        for kind in ("aneu", "msh-ascii", "msh-binary"):
            ours = r.growth_mb(f"read-{kind}", box)
            size = r.file_mb(f"read-{kind}", box)
            aside = None if ours is None or size is None else max(ours - size, 0.0)
            meshio = r.growth_mb(f"meshio-{kind}", box)
            rows.append([f"{box}^3", kind, cell(size), cell(ours), cell(aside),
                         cell(r.held_mb(f"read-{kind}", box)),
                         cell(r.growth_mb(f"python-{kind}", box)),
                         cell(r.growth_mb(f"gmsh-{kind}", box)), cell(meshio),
                         cell(ratio(aside, meshio), 2),
                         cell(ratio(r.peak_mb(f"read-{kind}", box),
                                    r.peak_mb(f"meshio-{kind}", box)), 2)])
    return table(["box", "file", "file MB", "meshprobe (C++) MB", "less the file MB",
                  "held after the read MB",
                  "meshprobe.read (Python) MB", "gmsh MB", "meshio MB",
                  "ours less the file / meshio", "whole processes' peaks: ours / meshio"], rows)


PER_TETRAHEDRON = [("phase-" + p, "demonstration: " + p) for p in PHASES] + [
    ("demo", "whole demonstration"), ("demo-plain", "demonstration, C allocator"),
    ("baseline", "ifstream baseline"), ("wc-w", "wc -w"), ("tetgen", "tetgen -r -o2"),
    ("read-aneu", "compact read ANEU"), ("python-aneu", "meshprobe.read ANEU"),
    ("read-msh-ascii", "compact read MSH ASCII"), ("read-msh-binary", "compact read MSH binary"),
    ("python-msh-ascii", "meshprobe.read MSH ASCII"),
    ("python-msh-binary", "meshprobe.read MSH binary"),
    ("gmsh-msh-ascii", "gmsh MSH ASCII"), ("gmsh-msh-binary", "gmsh MSH binary"),
    ("meshio-msh-ascii", "meshio MSH ASCII"), ("meshio-msh-binary", "meshio MSH binary"),
    ("convert", "meshtool convert"), ("convert-devnull", "meshtool convert to /dev/null"),
    ("meshio-convert", "meshio convert")]


def spread(r, task):
    """Largest over smallest time per tetrahedron from LINEAR_FROM tetrahedra up."""
    values = [r.median(task, box) / r.tetrahedra[box] for box in r.boxes
              if r.tetrahedra[box] >= LINEAR_FROM and r.median(task, box) is not None]
    return max(values) / min(values) if len(values) >= 2 else None


def per_tetrahedron_table(r):
    rows = []
    for task, label in PER_TETRAHEDRON:
        if not any(r.median(task, box) is not None for box in r.boxes):
            continue
        rows.append([label] + [cell(ratio(ms(r.median(task, box)), r.tetrahedra[box] / 1e6))
                               for box in r.boxes] + [cell(spread(r, task), 2)])
    return table(["ns per tetrahedron"] + [f"{box}^3" for box in r.boxes] +
                 ["largest / smallest"], rows)


def targets(r):
    """(target, value at each target box, the bound, whether smaller is better)."""
    def at(function):
        return [function(box) for box in TARGET_BOXES]

    def worst_python(box):
        values = [r.paired(f"python-{k}", f"read-{k}", box)
                  for k in ("aneu", "msh-ascii", "msh-binary")]
        values = [v for v in values if v is not None]
        return max(values) if values else None

    def read_memory(box):
        ours = r.growth_mb("read-msh-ascii", box)
        size = r.file_mb("read-msh-ascii", box)
        meshio = r.growth_mb("meshio-msh-ascii", box)
        return None if ours is None or size is None else ratio(max(ours - size, 0.0), meshio)

    def worst_phase(box):
        values = [spread(r, "phase-" + p) for p in PHASES]
        values = [v for v in values if v is not None]
        return max(values) if values else None

    def gigabytes_per_second(box):
        size = r.file_mb("read-msh-binary", box)
        seconds = r.median("read-msh-binary", box)
        return None if size is None or not seconds else size / 1e3 / seconds

    return [
        ("demonstration / ifstream baseline", at(lambda b: r.paired("demo", "baseline", b)), 0.5,
         True),
        ("demonstration / tetgen -r -o2 -NEFQ", at(lambda b: r.paired("demo", "tetgen", b)), 0.5,
         True),
        ("demonstration's load / wc -w", at(lambda b: r.paired("phase-load", "wc-w", b)), 0.6,
         True),
        ("compact read ANEU / wc -w", at(lambda b: r.paired("read-aneu", "wc-w", b)), 0.6, True),
        ("gmsh / ours, MSH 4.1 ASCII read",
         at(lambda b: r.paired("gmsh-msh-ascii", "read-msh-ascii", b)), 8, False),
        ("meshio / ours, MSH 4.1 ASCII read",
         at(lambda b: r.paired("meshio-msh-ascii", "read-msh-ascii", b)), 6, False),
        ("MSH 4.1 binary read, GB/s of file", at(gigabytes_per_second), 1.0, False),
        ("meshio / meshtool, convert MSH → VTU",
         at(lambda b: r.paired("meshio-convert", "convert", b)), 6, False),
        ("read memory less the file / meshio's (MSH ASCII)", at(read_memory), 0.5, True),
        ("Python read / C++ read (worst of the three files)", at(worst_python), 1.3, True),
        ("demonstration's peak memory / file", at(lambda b: ratio(r.peak_mb("demo", b),
                                                                  r.file_mb("demo", b))), 12,
         True),
        ("time per tetrahedron, largest / smallest (worst phase, 10^5 to 6x10^6)",
         [worst_phase(TARGET_BOXES[0]), None], 1.5, True),
    ]


def targets_table(r):
    rows = []
    for name, values, bound, smaller in targets(r):
        measured = [v for v in values if v is not None]
        if not measured:
            verdict = "not measured"
        elif all((v <= bound) if smaller else (v >= bound) for v in measured):
            verdict = "met"
        else:
            verdict = "not met"
        rows.append([name, ("≤ " if smaller else "≥ ") + f"{bound:g}"] +
                    [cell(v, 2) for v in values] + [verdict])
    return table(["target", "bound"] + [f"{box}^3" for box in TARGET_BOXES] + ["this run"], rows)


def notes(r, meta):
    lines = []
    for task, status in sorted(r.skipped.items()):
        lines.append(f"- `{task}`: {status}")
    for task, failures in sorted(r.failed.items()):
        lines.append(f"- `{task}` failed: " + "; ".join(failures))
    short = [f"{task} on {box}^3 ({r.rounds(task, box)})" for (task, box) in sorted(r.samples)
             if r.rounds(task, box) < meta.get("rounds", 0)]
    if short:
        lines.append("- fewer rounds than asked: " + ", ".join(short))
    return "\n".join(lines) if lines else "- every task ran on every box"


def report(rows, meta):
    r = Results(rows)
    versions = meta.get("versions", {})
    loads = ", ".join(str(load) for load in meta.get("load_average_1min", []))
    parts = [
        f"Run of {meta.get('date', '?')} on {meta.get('machine', '?')}; "
        f"{meta.get('rounds', '?')} rounds, medians; programs linked with "
        f"{meta.get('allocator', '?')}. The machine was shared: its 1-minute load average at "
        f"the start of each round and at the end was {loads}, so the ratios of the same run "
        "say more than the times. A peak below the harness's own "
        f"({meta.get('harness_peak_mb', '?')} MB) shows that instead. Peers: gmsh "
        f"{versions.get('gmsh', '?')}, meshio {versions.get('meshio', '?')}, TetGen "
        f"{versions.get('tetgen', '?')} (Debian), NumPy {versions.get('numpy', '?')}; MSH files "
        f"written by {meta.get('msh_writer', '?')}.",
        "Targets, at 60^3 and 100^3 (ratios of times: the median of each round's ratio):",
        targets_table(r),
        "The demonstration against the ifstream baseline and TetGen (times in ms):",
        demonstration_table(r),
        "The demonstration's phases (ms; sum: the phases in one process, without its start and "
        "exit; whole: the program from spawn to exit, and its CPU time in user and system mode, "
        "with mimalloc and with the C library's allocator):", phase_table(r),
        "CPU time (user and system) of the same processes, which waiting for a processor "
        "does not lengthen (the baseline's process is meshbench doing only the baseline):",
        cpu_table(r),
        "Loading ANEU against `wc -w` (LC_ALL=C) on the same file:", load_table(r),
        "Reading MSH 4.1 (the compact mesh; gmsh: `gmsh.open` and fetching every node and "
        "element; `meshio.read`):", msh_table(r),
        "Converting MSH 4.1 ASCII to VTU (base64, uncompressed, for both):", convert_table(r),
        "Resident memory that a read adds to its process (MB at the peak):", memory_table(r),
        "Time per tetrahedron (ns; in the last column the largest over the smallest from 10^5 "
        "tetrahedra up):", per_tetrahedron_table(r),
        "Skipped and failed:\n\n" + notes(r, meta),
    ]
    return "\n\n".join(parts) + "\n"


def write_report(csv_path, meta_path, markdown_path, readme_path):
    with open(csv_path, newline="") as file:
        rows = list(csv.DictReader(file))
    with open(meta_path) as file:
        meta = json.load(file)
    text = report(rows, meta)
    with open(markdown_path, "w") as file:
        file.write(text)
    replace_in_readme(readme_path, BEGIN, END, text)


def replace_in_readme(readme_path, begin, end, text):
    """Puts `text` between the README's markers `begin` and `end`; a README without them is
    left as it is."""
    if not readme_path or not os.path.exists(readme_path):
        return
    with open(readme_path) as file:
        readme = file.read()
    if begin not in readme or end not in readme:
        return
    head, rest = readme.split(begin, 1)
    _, tail = rest.split(end, 1)
    replaced = head + begin + "\n" + text + end + tail
    temporary = readme_path + ".tmp"
    with open(temporary, "w") as file:
        file.write(replaced)
    os.replace(temporary, readme_path)
