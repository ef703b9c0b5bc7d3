"""Every reader, tool and writer gives the same bytes at 1, 2 and 7 threads.

    threads_check.py MESHTOOL MESHGEN SOURCE_DIR PYTHON_DIR

meshtool runs each command at --threads 1, 2 and 7 (and with MESHPROBE_THREADS=7 instead of the
option for info and check of the big box and for the errors), each run in an empty directory of
its own, with the same arguments, and its exit status, standard output, standard error and
every file it writes are compared with those of one thread, byte for byte (an HDF5 file also by
its datasets and attributes, so that a difference in them is named as such). The inputs: meshgen
boxes, one big enough to be cut into many chunks, in every format meshtool writes; meshes that
gmsh makes of its tutorials (skipped when gmsh or its tutorials are missing); the sample meshes;
and broken copies of the box in each text format with two faults, far apart, of which the first
in file order must be the one reported. The Python module reads, measures, refines and writes the
same files after meshprobe.set_threads(n) for each n, with the same results and the same errors
(skipped when the module is not built).
"""
import concurrent.futures
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

PEERS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "peers")
sys.path.insert(0, PEERS)
sys.dont_write_bytecode = True
import peers  # noqa: E402

THREADS = [1, 2, 7]
# (name of the output, extension, writing options): every format and encoding meshtool writes.
OUTPUTS = [
    ("aneu", "aneu", []),
    ("neu", "neu", []),
    ("msh41", "msh", []),
    ("msh41-binary", "msh", ["--binary"]),
    ("msh22", "msh", ["--msh", "2.2"]),
    ("msh22-binary", "msh", ["--msh", "2.2", "--binary"]),
    ("tetgen", "ele", []),
    ("vtu", "vtu", []),
    ("vtu-ascii", "vtu", ["--ascii"]),
    ("vtu-compressed", "vtu", ["--compress"]),
    ("vtk", "vtk", []),
    ("vtk-binary", "vtk", ["--binary"]),
    ("xdmf", "xdmf", []),
    ("xdmf-compressed", "xdmf", ["--compress"]),
]
# The big box: 276,480 tetrahedra and 50,225 nodes, their coordinates moved off the grid by a
# little so that each takes 17 digits: a 10 MB ANEU file whose node section (3 MB) and element
# section (7 MB) each span several of the 1 MB chunks that the text readers cut.
BIG_BOX = ["48", "40", "24"]


def h5_content(path):
    """An HDF5 file's datasets and attributes."""
    import h5py

    found = []

    def visit(name, item):
        attributes = sorted((key, repr(item.attrs[key])) for key in item.attrs)
        if isinstance(item, h5py.Dataset):
            found.append((name, str(item.dtype), item.shape, item.chunks, item.compression,
                          attributes, hashlib.sha256(item[()].tobytes()).hexdigest()))
        else:
            found.append((name, attributes))

    with h5py.File(path, "r") as file:
        file.visititems(visit)
    return repr(found).encode()


def file_parts(name, path):
    """The parts of a file that are compared: its bytes, and an HDF5 file's datasets first."""
    if name.endswith(".h5"):
        try:
            yield f"datasets of {name}", h5_content(path)
        except ImportError:
            pass
    with open(path, "rb") as file:
        yield f"file {name}", file.read()


class Outcome:
    """One run: its exit status, its output and the directory of the files it wrote."""

    def __init__(self, status, stdout, stderr, directory):
        self.status = status
        self.stdout = stdout
        self.stderr = stderr
        self.directory = directory

    def parts(self):
        """Name and content of everything compared, the files read one at a time."""
        yield "exit status", str(self.status).encode()
        yield "standard output", self.stdout
        yield "standard error", self.stderr
        for name in sorted(os.listdir(self.directory)):
            yield from file_parts(name, os.path.join(self.directory, name))

    def file(self, name):
        return os.path.join(self.directory, name)


class Case:
    def __init__(self, label, args, expect=None, environment_too=False):
        self.label = label
        self.args = args
        self.expect = expect  # the exit status of one thread: 0 for sound input, 1 for broken
        self.environment_too = environment_too


def first_difference(a, b):
    for position, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return position
    return min(len(a), len(b))


class Runner:
    """Runs cases at every thread count, a few processes at a time, each in an empty directory
    of its own, and compares what each wrote with one thread's."""

    def __init__(self, meshtool, scratch, failures):
        self.meshtool = meshtool
        self.scratch = scratch
        self.failures = failures
        self.runs = 0

    def run(self, args, threads, via_environment):
        self.runs += 1
        work = tempfile.mkdtemp(dir=self.scratch, prefix="run-")
        env = {k: v for k, v in os.environ.items() if k != "MESHPROBE_THREADS"}
        command = [self.meshtool] + args
        if via_environment:
            env["MESHPROBE_THREADS"] = str(threads)
        else:
            command += ["--threads", str(threads)]
        result = subprocess.run(command, cwd=work, env=env, capture_output=True,
                                stdin=subprocess.DEVNULL)
        return Outcome(result.returncode, result.stdout, result.stderr, work)

    def compare_all(self, cases):
        """The one-thread outcome of each case, its files kept; the others' removed."""
        jobs = []
        for case in cases:
            ways = [(f"--threads {t}", t, False) for t in THREADS]
            if case.environment_too:
                ways.append((f"MESHPROBE_THREADS={THREADS[-1]}", THREADS[-1], True))
            jobs.append(ways)
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            futures = [[(how, pool.submit(self.run, case.args, t, env)) for how, t, env in ways]
                       for case, ways in zip(cases, jobs)]
            ones = []
            for case, runs in zip(cases, futures):
                outcomes = [(how, future.result()) for how, future in runs]
                ones.append(self.check(case, outcomes))
        return ones

    def check(self, case, outcomes):
        label = case.label
        one = outcomes[0][1]
        stderr = one.stderr.decode(errors="replace").strip()
        if case.expect is not None:
            self.failures.check(one.status == case.expect,
                                f"{label}: exit status {one.status}, expected {case.expect}: "
                                f"{stderr}")
        if case.expect == 1:
            self.failures.check(stderr != "", f"{label}: no error message")
        reference = dict(one.parts())
        for how, outcome in outcomes[1:]:
            seen = set()
            for part, theirs in outcome.parts():
                seen.add(part)
                mine = reference.get(part)
                if mine == theirs:
                    continue
                if mine is None:
                    self.failures.check(False, f"{label}: {part} only at {how}")
                    continue
                at = first_difference(mine, theirs)
                self.failures.check(False, f"{label}: {part} differs at {how} from one thread, "
                                           f"from byte {at}: {mine[at:at + 60]!r} against "
                                           f"{theirs[at:at + 60]!r}")
            for part in set(reference) - seen:
                self.failures.check(False, f"{label}: {part} only at one thread, not at {how}")
            shutil.rmtree(outcome.directory)
        return one


def jittered_box(meshgen, path, size):
    """A meshgen box whose coordinates are moved by up to 1e-7 (of cubes 1/48 wide or more),
    as a mesher's coordinates are rarely round."""
    subprocess.run([meshgen, "-o", path, *size], check=True)
    with open(path) as file:
        lines = file.read().split("\n")
    nodes = int(lines[0].split()[0])
    state = 12345
    for index in range(1, nodes + 1):
        moved = []
        for value in lines[index].split():
            state = (state * 1103515245 + 12345) % 2 ** 31  # the same moves on every run
            moved.append(repr(float(value) + (state / 2 ** 31 - 0.5) * 2e-7))
        lines[index] = " ".join(moved)
    with open(path, "w") as file:
        file.write("\n".join(lines))


def first_element(aneu):
    """The node ids of the first element and the border of the first boundary element of an
    ANEU file. A mesh that ANEU cannot hold (prisms, say) queries nodes 1, 2, 3 and border 1."""
    with open(aneu) as file:
        numbers = file.read().split()
    nodes = int(numbers[0])
    at = 2 + 3 * nodes
    per_element = int(numbers[at + 1])
    element = [int(v) for v in numbers[at + 3:at + 3 + per_element]]
    at += 2 + int(numbers[at]) * (per_element + 1)
    border = int(numbers[at + 2]) if int(numbers[at]) > 0 else 1
    return element, border


def tool_commands(path, ids, big):
    """meshtool's tools on one mesh; `ids`, the nodes of an element and a border, for queries
    that find something. On a big mesh, the slow tools once each."""
    element, border = ids
    a, b, c = (str(v) for v in element[:3])
    commands = [
        ["info", path], ["info", path, "--json"],
        ["check", path], ["check", path, "--json", "--strict"],
        ["quality", path, "--json"],
        ["query", path, "material", "1", "--json"],
        ["query", path, "nodes", a, b, c],
        ["query", path, "edge", a, b, "--json"],
        ["query", path, "border", str(border)],
        ["query", path, "border-nodes", str(border), "--json"],
        ["query", path, "neighbours", a],
        ["refine", path, "-o", "refined.msh"],
        ["partition", path, "-o", "parts.msh", "-n", "5", "--split", "--ghost"],
    ]
    if not big:
        commands += [["quality", path, "--worst", "5"], ["refine", path, "-o", "refined.vtu"],
                     ["partition", path, "-o", "parts.vtu", "-n", "3", "--json"]]
    return commands


def break_text(source, target, marker, fractions=(0.6, 0.85)):
    """A copy of a text mesh with its tokens at `fractions` of the file (60% and 85%: in the
    element section) replaced by `marker`: two faults, the first of which a reader must
    report."""
    with open(source, "rb") as file:
        data = bytearray(file.read())
    for fraction in sorted(fractions, reverse=True):  # the later first: positions stay valid
        at = int(len(data) * fraction)
        while at > 0 and not data[at - 1:at].isspace():
            at -= 1
        end = at
        while end < len(data) and not data[end:end + 1].isspace():
            end += 1
        data[at:end] = marker
    with open(target, "wb") as file:
        file.write(data)


def truncate(source, target, fraction):
    with open(source, "rb") as file:
        data = file.read()
    with open(target, "wb") as file:
        file.write(data[:int(len(data) * fraction)])


def tutorial_meshes(directory):
    """t5 (volumes with holes) at orders 1 and 2, t18 and twist (boundary triangles between
    materials), and a mesh of prisms, pyramids and tetrahedra, coarse and fine (17,664 records
    of three lengths and 12,051 nodes: several chunks of the queries and of the adjacency), as
    gmsh makes them; none where gmsh or its tutorials are missing."""
    try:
        __import__("gmsh")
    except ImportError:
        print("tutorial meshes skipped: no gmsh module for", sys.executable)
        return []
    import tutorials_check

    if not os.path.isdir(tutorials_check.DOCS):
        print("tutorial meshes skipped: gmsh's tutorials are not installed")
        return []
    gmsh = tutorials_check.gmsh
    gmsh.initialize()
    gmsh.option.setNumber("General.Terminal", 0)
    made = [tutorials_check.mesh("tutorial", "t5.geo", directory)[0],
            tutorials_check.mesh("tutorial", "t5.geo", directory, order=2)[0],
            tutorials_check.mesh("tutorial", "t18.geo", directory)[0],
            tutorials_check.mesh("demos/boolean", "twist.geo", directory)[0],
            tutorials_check.mesh("demos/simple_geo", "pripyrtet.geo", directory)[0],
            tutorials_check.mesh("demos/simple_geo", "pripyrtet.geo", directory,
                                 size_factor=0.08)[0]]
    gmsh.finalize()
    return made


def python_check(python_dir, paths, whole, bad_paths, scratch, failures):
    """The Python module's reads, reports, refinement and writes after set_threads(n), the
    thread counts side by side."""
    if not os.path.isdir(os.path.join(python_dir, "meshprobe")):
        print("Python module skipped: not built in", python_dir)
        return
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "threads_python.py")
    env = dict(os.environ, PYTHONPATH=python_dir, PYTHONDONTWRITEBYTECODE="1")
    env.pop("MESHPROBE_THREADS", None)
    children = {}
    for threads in THREADS:
        out = os.path.join(scratch, f"python-{threads}")
        os.makedirs(out)
        children[threads] = subprocess.Popen(
            [sys.executable, script, str(threads), out, "--whole", *whole, "--", *paths,
             "--bad", *bad_paths], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            text=True)
    digests = {}
    for threads, child in children.items():
        stdout, stderr = child.communicate()
        failures.check(child.returncode == 0, f"Python at {threads} threads: exit "
                                              f"{child.returncode}: {stderr.strip()[-2000:]}")
        digests[threads] = stdout.splitlines()
    one = digests[1]
    print(f"Python: {len(paths)} meshes ({len(whole)} of them whole) and {len(bad_paths)} broken "
          f"files at {len(THREADS)} thread counts")
    failures.check(len(one) == len(paths) + len(bad_paths),
                   f"Python: {len(one)} results for {len(paths) + len(bad_paths)} files")
    for threads in THREADS[1:]:
        failures.check(len(digests[threads]) == len(one),
                       f"Python at {threads} threads: {len(digests[threads])} results")
        for mine, theirs in zip(one, digests[threads]):
            failures.check(mine == theirs, f"Python at {threads} threads: {theirs[:300]} "
                                           f"against one thread's {mine[:300]}")


def writer_cases(sources, sound):
    cases = []
    for source in sources:
        stem = os.path.splitext(os.path.basename(source))[0]
        for name, extension, options in OUTPUTS:
            cases.append(((stem, name, f"{stem}-{name}.{extension}"),
                          Case(f"convert {stem} to {name}",
                               ["convert", source, "-o", f"{stem}-{name}.{extension}"] + options,
                               expect=0 if source in sound else None)))
    return cases


def broken_inputs(readable, inputs):
    """Two faults in a copy of each text format; binary files cut short."""
    bad = []
    for name, marker, fractions in (
            ("aneu", b"x", (0.6, 0.85)), ("aneu", b"0x1", (0.05, 0.2)),  # the node section
            ("neu", b"1.5e", (0.6, 0.85)), ("msh41", b"-x", (0.6, 0.85)),
            ("msh22", b"x7", (0.6, 0.85)), ("vtu-ascii", b"zz", (0.6, 0.85)),
            ("vtk", b"y", (0.6, 0.85)), ("tetgen", b"q", (0.3, 0.8))):
        source = readable[("box-big", name)]
        folder = os.path.join(inputs, f"broken-{name}-{int(fractions[0] * 100)}")
        shutil.copytree(os.path.dirname(source), folder)
        target = os.path.join(folder, os.path.basename(source))
        if name == "tetgen":
            target = target[:-len(".ele")] + ".node"
        break_text(target, target, marker, fractions)
        bad.append(target)
    for name, fraction in (("msh41-binary", 0.7), ("msh22-binary", 0.4), ("vtk-binary", 0.8),
                           ("vtu", 0.5)):
        source = readable[("box-big", name)]
        target = os.path.join(inputs, "cut-" + os.path.basename(source))
        truncate(source, target, fraction)
        bad.append(target)
    return bad


def main():
    meshtool, meshgen, source_dir, python_dir = sys.argv[1:5]
    failures = peers.Failures()
    with tempfile.TemporaryDirectory(prefix="meshprobe-threads-") as scratch:
        inputs = os.path.join(scratch, "inputs")
        os.makedirs(inputs)
        runner = Runner(meshtool, scratch, failures)
        boxes = {"small": os.path.join(inputs, "box-small.aneu"),
                 "big": os.path.join(inputs, "box-big.aneu")}
        subprocess.run([meshgen, "-o", boxes["small"], "3"], check=True)
        jittered_box(meshgen, boxes["big"], BIG_BOX)
        tutorials = tutorial_meshes(inputs)
        samples = [os.path.join(source_dir, "meshes", n) for n in ("cube.aneu", "box-2x2x2.neu")]

        # The writers: the big box and every gmsh mesh into every format; what one thread
        # wrote is read below.
        written = writer_cases([boxes["big"]] + tutorials, sound=[boxes["big"]])
        readable = {}
        for (stem, name, target), one in zip(
                [key for key, _ in written], runner.compare_all([case for _, case in written])):
            if one.status == 0:
                readable[(stem, name)] = one.file(target)
        big_msh = readable[("box-big", "msh41")]

        # The readers: every file written above. The tools: on the boxes, the gmsh meshes and
        # the sample meshes, with queries that find something. The errors: broken files.
        cases = [Case(f"info of {stem} as {name}", ["info", path, "--json"],
                      expect=0 if stem == "box-big" else None)
                 for (stem, name), path in sorted(readable.items())]
        sound = list(boxes.values()) + samples + [big_msh]
        for path in list(boxes.values()) + [big_msh] + tutorials + samples:
            aneu = os.path.join(inputs, os.path.basename(path) + ".aneu")
            converted = subprocess.run([meshtool, "convert", path, "-o", aneu],
                                       capture_output=True)
            ids = first_element(aneu) if converted.returncode == 0 else ([1, 2, 3], 1)
            big = path in (boxes["big"], big_msh)
            for args in tool_commands(path, ids, big):
                cases.append(Case(" ".join([args[0], os.path.basename(path)] + args[2:]), args,
                                  # a NEU boundary record's repeated node refines to
                                  # 10 ids, which MSH and VTU refuse
                                  expect=0 if path in sound and not (
                                      path.endswith(".neu") and args[0] == "refine") else None,
                                  environment_too=big and args[0] in ("info", "check")))
        bad = broken_inputs(readable, inputs)
        cases += [Case(f"error of {os.path.relpath(path, inputs)}", ["info", path], expect=1,
                       environment_too=True) for path in bad]
        runner.compare_all(cases)

        whole = [path for (stem, name), path in readable.items() if name == "msh41"]
        python_check(python_dir, [readable[k] for k in sorted(readable)], whole, bad, scratch,
                     failures)
        print(f"{len(written) + len(cases)} meshtool commands, {runner.runs} runs")
    failures.finish()


if __name__ == "__main__":
    main()
