"""The tables and the plot of bench/compare-threads.py, made from its CSV: medians per task,
build and thread count, ratios of the same rounds, and where each target stands."""

import csv
import json
import statistics

from peer_report import cell, replace_in_readme, table

BEGIN = "<!-- threads:begin -->"
END = "<!-- threads:end -->"
TARGET_THREADS = 8
# The steps of ours, in the order of the tables, with what each does.
STEPS = [
    ("read-ascii", "read MSH 4.1 ASCII (meshtool query)"),
    ("read-binary", "read MSH 4.1 binary (meshread)"),
    ("info", "info (ANEU)"),
    ("check", "check (ANEU)"),
    ("quality", "quality (ANEU)"),
    ("refine", "refine (ANEU to ANEU)"),
    ("refine-no-sync", "refine (ANEU to ANEU) --no-sync"),
    ("convert", "convert MSH ASCII to VTU"),
    ("convert-no-sync", "convert MSH ASCII to VTU --no-sync"),
    ("partition", "partition -n 8 (ANEU to VTU)"),
    ("xdmf-ascii", "convert MSH ASCII to XDMF"),
    ("xdmf-ascii-no-sync", "convert MSH ASCII to XDMF --no-sync"),
    ("xdmf-binary", "convert MSH binary to XDMF"),
    ("xdmf-binary-no-sync", "convert MSH binary to XDMF --no-sync"),
    ("xdmf-ascii-compressed", "convert MSH ASCII to XDMF --compress"),
    ("xdmf-binary-compressed", "convert MSH binary to XDMF --compress"),
]
SCALED = ["read-ascii", "info", "check", "quality", "refine", "convert"]
# The steps that a baseline build before --no-sync cannot run.
NO_SYNC = "-no-sync"
PEERS = [
    ("wc-w", "wc -w of the ANEU file (LC_ALL=C)"),
    ("gmsh-read", "gmsh: open, getNodes, getElements (MSH ASCII)"),
    ("meshio-read", "meshio.read (MSH ASCII)"),
    ("meshio-convert", "meshio read + write, MSH ASCII to VTU"),
    ("meshio-xdmf-ascii", "meshio read + write, MSH ASCII to XDMF"),
    ("meshio-xdmf-binary", "meshio read + write, MSH binary to XDMF"),
    ("meshio-xdmf-ascii-compressed", "meshio read + write, MSH ASCII to XDMF, gzip"),
    ("meshio-xdmf-binary-compressed", "meshio read + write, MSH binary to XDMF, gzip"),
    ("metis", "METIS_PartGraphKway alone, 8 parts (partitionbench)"),
]


class Results:
    def __init__(self, rows):
        self.samples = {}
        self.skipped = []
        self.failed = {}
        self.file_bytes = {}
        for row in rows:
            key = (row["task"], row["build"], int(row["threads"]))
            if row["status"].startswith("skipped"):
                self.skipped.append((key, row["status"]))
            elif row["status"] != "ok":
                self.failed.setdefault(key, []).append(row["status"])
            else:
                self.samples.setdefault(key, []).append(row)
                self.file_bytes[key] = int(row["file_bytes"])

    def median(self, key, field="seconds"):
        values = [float(r[field]) for r in self.samples.get(key, [])
                  if r.get(field) not in ("", None)]
        return statistics.median(values) if values else None

    def peak_mb(self, key):
        peak = self.median(key, "peak_kb")
        return None if peak is None else peak / 1024

    def paired(self, key, other):
        """The median over the rounds of key / other: the two of one round ran a minute or two
        apart, which on a shared machine shifts less than either time."""
        mine = {r["round"]: float(r["seconds"]) for r in self.samples.get(key, [])}
        theirs = {r["round"]: float(r["seconds"]) for r in self.samples.get(other, [])}
        ratios = [mine[k] / theirs[k] for k in mine if k in theirs and theirs[k] > 0]
        return statistics.median(ratios) if ratios else None

    def rate_gb(self, key):
        seconds = self.median(key)
        return None if not seconds else self.file_bytes[key] / seconds / 1e9


def ours(step, threads, build="today"):
    return (step, build, threads)


def peer(name):
    return (name, "peer", 1)


def targets(r, threads):
    """(target, bound, measured, smaller is better)."""
    t = threads
    rows = [
        (f"info / wc -w, {t} threads", 0.3, r.paired(ours("info", t), peer("wc-w")), True),
        (f"check / wc -w, {t} threads", 0.5, r.paired(ours("check", t), peer("wc-w")), True),
        *[(f"{step} / info, {n} thread{'s' if n > 1 else ''}", 2,
           r.paired(ours(step, n), ours("info", n)), True)
          for step in ("check", "quality") for n in sorted({1, t})],
        (f"gmsh / ours, MSH 4.1 ASCII read, {t} threads", 30,
         r.paired(peer("gmsh-read"), ours("read-ascii", t)), False),
        (f"meshio / ours, MSH 4.1 ASCII read, {t} threads", 20,
         r.paired(peer("meshio-read"), ours("read-ascii", t)), False),
        (f"binary MSH read, GB/s of file, {t} threads", 3, r.rate_gb(ours("read-binary", t)),
         False),
        # meshio leaves its file to the kernel: --no-sync is the like-for-like row, on which the
        # target is judged; the synced row is shown beside it.
        (f"meshio / ours, convert MSH → VTU --no-sync, {t} threads", 20,
         r.paired(peer("meshio-convert"), ours("convert-no-sync", t)), False),
        (f"meshio / ours, convert MSH → VTU (synced), {t} threads", 20,
         r.paired(peer("meshio-convert"), ours("convert", t)), False),
        (f"refine at 1 thread / at {t}", 4, r.paired(ours("refine", 1), ours("refine", t)),
         False),
        (f"refine --no-sync at 1 thread / at {t}", 4,
         r.paired(ours("refine-no-sync", 1), ours("refine-no-sync", t)), False),
    ]
    for step, label in STEPS:
        if step.endswith(NO_SYNC):
            continue
        rows.append((f"one thread, today / baseline: {label}", 1.0,
                     r.paired(ours(step, 1), ours(step, 1, "baseline")), True))
    rows.append((f"partition -n 8 (whole run) / METIS alone, {t} threads", 2,
                 r.paired(ours("partition", t), peer("metis")), True))
    for encoding in ("ascii", "binary"):
        for variant, how in (("", ""), ("-no-sync", " --no-sync"),
                             ("-compressed", ", compressed")):
            step = f"xdmf-{encoding}{variant}"
            theirs_step = f"xdmf-{encoding}" if variant == NO_SYNC else step
            rows.append((f"meshio / ours, MSH {encoding} → XDMF{how}, {t} threads", 5,
                         r.paired(peer("meshio-" + theirs_step), ours(step, t)), False))
            mine, theirs = r.peak_mb(ours(step, t)), r.peak_mb(peer("meshio-" + theirs_step))
            rows.append((f"peak memory ours / meshio's, MSH {encoding} → XDMF{how}, {t} threads",
                         1.0, None if mine is None or not theirs else mine / theirs, True))
    return rows


def verdict(value, bound, smaller):
    if value is None:
        return "not measured"
    return "met" if (value <= bound if smaller else value >= bound) else "not met"


def targets_table(r, threads):
    rows = [[name, ("≤ " if smaller else "≥ ") + f"{bound:g}", cell(value, 2),
             verdict(value, bound, smaller)] for name, bound, value, smaller in targets(r, threads)]
    return table(["target", "bound", "measured", "this run"], rows)


def scaling_table(r, counts):
    header = ["step", "baseline, 1 thread s"] + [f"{t} s" for t in counts] + \
        [f"speed-up at {t}" for t in counts if t != 1] + [f"peak MB at {counts[0]}",
                                                          f"peak MB at {counts[-1]}"]
    rows = []
    for step, label in STEPS:
        one = r.median(ours(step, 1))
        row = [label, cell(r.median(ours(step, 1, "baseline")), 2)]
        row += [cell(r.median(ours(step, t)), 2) for t in counts]
        row += [cell(r.paired(ours(step, 1), ours(step, t)) if one else None, 2)
                for t in counts if t != 1]
        row += [cell(r.peak_mb(ours(step, t)), 0) for t in (counts[0], counts[-1])]
        rows.append(row)
    return table(header, rows)


def peers_table(r):
    rows = [[label, cell(r.median(peer(name)), 2), cell(r.peak_mb(peer(name)), 0)]
            for name, label in PEERS]
    return table(["peer", "s", "peak MB"], rows)


def notes(r, meta):
    by_reason = {}
    for (task, build, threads), status in r.skipped:
        by_reason.setdefault(status, []).append(f"{task} ({build}, {threads})")
    lines = [f"- {', '.join(which)}: {status}" for status, which in by_reason.items()]
    for (task, build, threads), failures in sorted(r.failed.items()):
        lines.append(f"- `{task}` ({build}, {threads} threads) failed {len(failures)} times: "
                     + failures[0])
    short = [f"{task} ({build}, {threads})" for (task, build, threads), rows in
             sorted(r.samples.items()) if len(rows) < meta.get("rounds", 0)]
    if short:
        lines.append("- fewer rounds than asked: " + ", ".join(short))
    return "\n".join(lines) if lines else "- every task ran in every round"


def report(rows, meta):
    r = Results(rows)
    counts = meta.get("threads", [1, 2, 4, 8])
    threads = TARGET_THREADS if TARGET_THREADS in counts else counts[-1]
    loads = ", ".join(str(load) for load in meta.get("load_average_1min", []))
    builds = meta.get("builds", {})
    files = meta.get("files_mb", {})
    parts = [
        f"Run of {meta.get('date', '?')} on {meta.get('machine', '?')} "
        f"({meta.get('usable_cpus', '?')} usable by this run); the {meta.get('box', '?')}^3 box, "
        f"{meta.get('tetrahedra', 0):,} tetrahedra (ANEU {files.get('aneu', '?')} MB, MSH 4.1 "
        f"ASCII {files.get('msh-ascii', '?')} MB, binary {files.get('msh-binary', '?')} MB); "
        f"{meta.get('rounds', '?')} rounds, medians; ratios are the median of each round's "
        f"ratio. The 1-minute load average at the start of each round and at the end: {loads}. "
        f"Today's build: {builds.get('today', '?')}; baseline: "
        f"{builds.get('baseline', 'none')}; programs linked with {meta.get('allocator', '?')}.",
        f"Targets ({threads} threads where a thread count applies):",
        targets_table(r, threads),
        "Our steps, whole processes (seconds, medians; speed-up: the one-thread time over the "
        "time at that count, paired by round; peak: maximum resident set):",
        scaling_table(r, counts),
        "The peers in the same rounds (single-threaded):",
        peers_table(r),
        "Skipped and failed:\n\n" + notes(r, meta),
    ]
    return "\n\n".join(parts) + "\n"


def plot(r, counts, png):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    import matplotlib.ticker

    figure, (times, speedups) = plt.subplots(1, 2, figsize=(12, 5.2))
    labels = dict(STEPS)
    for index, step in enumerate(SCALED):
        points = [(t, r.median(ours(step, t))) for t in counts]
        points = [(t, s) for t, s in points if s is not None]
        if not points:
            continue
        colour = f"C{index}"
        times.plot([t for t, _ in points], [s for _, s in points], "-o", color=colour,
                   label=labels[step])
        base = r.median(ours(step, 1, "baseline"))
        if base is not None:
            times.plot([1], [base], "x", color=colour, markersize=9)
        ups = [(t, r.paired(ours(step, 1), ours(step, t))) for t, _ in points]
        speedups.plot([t for t, u in ups if u], [u for _, u in ups if u], "-o", color=colour,
                      label=labels[step])
    speedups.plot(counts, counts, ":", color="C7", label="ideal")
    for axis, title, ylabel in ((times, "Whole runs (x: baseline build, 1 thread)", "seconds"),
                                (speedups, "Speed-up over one thread", "speed-up")):
        axis.set_xscale("log", base=2)
        axis.set_yscale("log", base=2)
        axis.set_xticks(counts)
        axis.set_xticklabels([str(t) for t in counts])
        axis.yaxis.set_major_formatter(matplotlib.ticker.FormatStrFormatter("%g"))
        axis.set_xlabel("threads")
        axis.set_ylabel(ylabel)
        axis.set_title(title)
        axis.grid(True, which="both", alpha=0.3)
        if axis.get_legend_handles_labels()[0]:
            axis.legend(fontsize=8)
    figure.tight_layout()
    figure.savefig(png, dpi=110)


def write_report(csv_path, meta_path, markdown_path, readme_path, png_path):
    with open(csv_path, newline="") as file:
        rows = list(csv.DictReader(file))
    with open(meta_path) as file:
        meta = json.load(file)
    text = report(rows, meta)
    with open(markdown_path, "w") as file:
        file.write(text)
    replace_in_readme(readme_path, BEGIN, END, text)
    plot(Results(rows), meta.get("threads", [1, 2, 4, 8]), png_path)
