"""The Python module's results at one thread count, for threads_check.py to compare.

    threads_python.py THREADS OUT_DIR --whole MESH ... -- MESH ... --bad BROKEN_MESH ...

After meshprobe.set_threads(THREADS), prints one line per mesh: digests of its tables and of
what info reports; for the meshes after --whole, also of what check and quality report, of its
neighbours, volumes and flatness, of every file that Mesh.write makes of it (in OUT_DIR) and of
its tables after refine; for a broken mesh, the error that read raises.
"""
import hashlib
import os
import sys

import meshprobe

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from threads_check import h5_content  # noqa: E402

TABLES = ["points", "summits", "elements", "materials", "boundary", "borders", "element_ids",
          "element_offsets", "boundary_ids", "boundary_offsets", "physical_names",
          "skipped_cells"]
WRITES = [("aneu", {}), ("neu", {}), ("msh", {}), ("msh", {"binary": True}),
          ("msh", {"msh_version": "2.2"}), ("ele", {}), ("vtu", {}), ("vtu", {"compress": True}),
          ("vtu", {"vtu_encoding": "ascii"}), ("vtk", {}), ("vtk", {"binary": True}),
          ("xdmf", {}), ("xdmf", {"compress": True})]


def digest(value):
    if hasattr(value, "tobytes"):
        data = value.dtype.str.encode() + repr(value.shape).encode() + value.tobytes()
    elif isinstance(value, (tuple, list)) and value and hasattr(value[0], "tobytes"):
        return "+".join(digest(v) for v in value)
    else:
        data = repr(value).encode()
    return hashlib.sha256(data).hexdigest()[:16]


def attempt(make):
    try:
        return digest(make())
    except Exception as error:  # the message must be the same at every thread count too
        return f"{type(error).__name__}: {error}"


def tables(mesh):
    return " ".join(f"{name}={attempt(lambda: getattr(mesh, name))}" for name in TABLES)


def written(mesh, out, stem):
    found = []
    for index, (extension, options) in enumerate(WRITES):
        folder = os.path.join(out, f"{stem}-{index}")
        os.makedirs(folder)
        target = os.path.join(folder, f"{stem}.{extension}")
        outcome = attempt(lambda: mesh.write(target, **options))
        contents = []
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            if name.endswith(".h5"):
                contents.append(h5_content(path))
            with open(path, "rb") as file:
                contents.append(file.read())
        found.append(f"write{index}={outcome}:{digest(contents)}")
    return " ".join(found)


def report(path, out, index, whole):
    """The tables and info of the mesh; with `whole`, everything else too."""
    mesh = meshprobe.read(path)
    parts = [tables(mesh), f"info={attempt(mesh.info)}"]
    if not whole:
        return " ".join(parts)
    for name, call in (("check", mesh.check),
                       ("strict", lambda: mesh.check(strict=True)), ("quality", mesh.quality),
                       ("worst", lambda: mesh.quality_report(worst=3)),
                       ("neighbours", mesh.neighbours), ("volumes", mesh.volumes),
                       ("flat", mesh.flat)):
        parts.append(f"{name}={attempt(call)}")
    parts.append(written(mesh, out, f"mesh{index}"))
    refined = mesh.copy()
    parts.append(f"refine={attempt(refined.refine)} {tables(refined)}")
    return " ".join(parts)


def main(argv):
    threads, out = int(argv[1]), argv[2]
    whole_at, separator, bad_at = argv.index("--whole"), argv.index("--"), argv.index("--bad")
    whole = set(argv[whole_at + 1:separator])
    meshes, broken = argv[separator + 1:bad_at], argv[bad_at + 1:]
    set_threads = getattr(meshprobe, "set_threads", None)
    if set_threads is None:
        sys.exit("the meshprobe module has no set_threads")
    set_threads(threads)
    if meshprobe.threads() != threads:
        sys.exit(f"set_threads({threads}), then threads() gives {meshprobe.threads()}")
    for index, path in enumerate(meshes):
        print(f"{os.path.basename(path)}: {report(path, out, index, path in whole)}", flush=True)
    for path in broken:
        try:
            meshprobe.read(path)
            print(f"{os.path.basename(path)}: read without an error")
        except Exception as error:
            where = [getattr(error, k, None) for k in ("file", "line", "column", "offset")]
            print(f"{os.path.basename(path)}: {type(error).__name__}: {error} at {where}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
