"""meshtool's progress line on a terminal, and its absence elsewhere.

    progress_check.py MESHTOOL MESHGEN

A meshgen box of several chunks is refined and converted with standard error on a pseudo
terminal: each step (loading, refining, writing) shows a percent between 0 and 100 that never
goes back, on one line rewritten in place ("\\r" and a clear to the line's end), and ends with its
"done in" line. MESHTOOL_PROGRESS_MS=0 redraws the line at every amount that the library tells,
and one thread tells every chunk, so a percent appears however fast the machine is. The same runs
with standard error on a pipe, and on the terminal under --quiet, write nothing to it. Every run
writes the same file.
"""
import os
import pty
import re
import shutil
import subprocess
import sys
import tempfile

REWRITE = "\r\033[K"
PERCENT = re.compile(r"meshtool: (\w+) .* \.\.\. (\d+)% [0-9.]+ s \(")
DONE = re.compile(r"meshtool: (\w+) .* done in [0-9.]+ s")

# (subcommand, output, the steps that show a percent, in order)
RUNS = [
    ("refine", "refined.vtu", ["loading", "refining", "writing"]),
    ("convert", "converted.msh", ["loading", "writing"]),
]


def environment():
    env = dict(os.environ)
    env["MESHTOOL_PROGRESS_MS"] = "0"
    env["MESHPROBE_THREADS"] = "1"
    return env


def run_on_terminal(command, cwd):
    """The exit status and what the command wrote to standard error, a pseudo terminal."""
    master, slave = pty.openpty()
    process = subprocess.Popen(command, cwd=cwd, env=environment(), stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=slave)
    os.close(slave)
    chunks = []
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:  # EIO once the child has closed its end
            break
        if not chunk:
            break
        chunks.append(chunk)
    os.close(master)
    return process.wait(), b"".join(chunks).decode("utf-8", "replace")


def run_on_pipe(command, cwd):
    run = subprocess.run(command, cwd=cwd, env=environment(), stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    return run.returncode, run.stderr.decode("utf-8", "replace")


def check_terminal_line(text, steps):
    """Faults of the line that a run on the terminal drew; an empty list when there are none."""
    faults = []
    if REWRITE not in text:
        faults.append("the line is never rewritten in place")
    # The terminal turns each "\n" into "\r\n"; every piece between two returns is one drawing.
    pieces = [piece for piece in re.split(r"[\r\n]+", text.replace("\033[K", "")) if piece]
    percents = {step: [] for step in steps}
    order = []
    for piece in pieces:
        match = PERCENT.match(piece)
        if match and match.group(1) in percents:
            percents[match.group(1)].append(int(match.group(2)))
            if not order or order[-1] != match.group(1):
                order.append(match.group(1))
    for step in steps:
        seen = percents[step]
        if not seen:
            faults.append("%s shows no percent" % step)
            continue
        if seen != sorted(seen):
            faults.append("%s's percent goes back: %s" % (step, seen))
        if min(seen) < 0 or max(seen) > 100:
            faults.append("%s's percent leaves 0 to 100: %s" % (step, seen))
        if not any(0 < p < 100 for p in seen):
            faults.append("%s shows no percent between its start and its end: %s" % (step, seen))
    if order != steps:
        faults.append("the steps show their percents in the order %s, not %s" % (order, steps))
    done = [match.group(1) for match in DONE.finditer(text)]
    if done != steps:
        faults.append("the steps end with done lines %s, not %s" % (done, steps))
    return faults


def main():
    meshtool, meshgen = sys.argv[1:3]
    directory = tempfile.mkdtemp(prefix="progress-check-")
    failures = []
    try:
        box = os.path.join(directory, "box.aneu")
        # 96,000 tetrahedra: 4 MB of text (several chunks of the readers), a dozen chunks of
        # refine's records and of every writer's sections.
        subprocess.run([meshgen, "-o", box, "40", "20", "20"], check=True)
        for subcommand, output, steps in RUNS:
            written = {}
            for name, quiet, runner in [("terminal", False, run_on_terminal),
                                        ("pipe", False, run_on_pipe),
                                        ("quiet terminal", True, run_on_terminal)]:
                target = os.path.join(directory, name.replace(" ", "-") + "-" + output)
                command = [meshtool] + (["--quiet"] if quiet else []) + [subcommand, box, target]
                status, text = runner(command, directory)
                label = "%s on a %s" % (subcommand, name)
                if status != 0:
                    failures.append("%s: exit status %d: %r" % (label, status, text[-400:]))
                    continue
                with open(target, "rb") as stream:
                    written[name] = stream.read()
                if name == "terminal":
                    faults = check_terminal_line(text, steps)
                    failures += ["%s: %s" % (label, fault) for fault in faults]
                elif text:
                    failures.append("%s: standard error is not empty: %r" % (label, text[:400]))
            if len(set(written.values())) > 1:
                failures.append("%s: the runs wrote different files" % subcommand)
    finally:
        shutil.rmtree(directory, ignore_errors=True)
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        return 1
    print("the progress line shows, is rewritten, and stays off pipes and --quiet")
    return 0


if __name__ == "__main__":
    sys.exit(main())
