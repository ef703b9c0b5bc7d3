"""Every error of the library as its Python exception, and no bad argument that crashes."""

import errno
import os
import re
import subprocess
import sys
import textwrap
from pathlib import Path

import numpy as np
import pytest

import meshprobe

MALFORMED_ANEU = "4 3\n0 0 0\n1 0 0\n0 x 0\n0 0 1\n1 4\n5 1 2 3 4\n0 3\n"


def test_a_missing_file_is_file_not_found(tmp_path):
    with pytest.raises(FileNotFoundError, match="Cannot open file or it does not exist!"):
        meshprobe.read(tmp_path / "missing.aneu")
    directory = tmp_path / "directory.aneu"
    directory.mkdir()
    with pytest.raises(FileNotFoundError):
        meshprobe.read(directory)


@pytest.mark.parametrize(
    "name, missing, number",
    [
        ("missing.aneu", "missing.aneu", errno.ENOENT),
        ("directory.aneu", "directory.aneu", errno.EISDIR),
        # The .node beside the .ele is the file that is missing.
        ("lonely.ele", "lonely.node", errno.ENOENT),
    ],
)
def test_a_file_not_found_carries_its_name_and_errno(tmp_path, name, missing, number):
    (tmp_path / "directory.aneu").mkdir()
    (tmp_path / "lonely.ele").write_text("0 4 0\n")
    with pytest.raises(FileNotFoundError) as raised:
        meshprobe.read(tmp_path / name)
    assert raised.value.filename == str(tmp_path / missing)
    assert raised.value.errno == number


def test_msh_from_dev_zero_is_refused_by_its_first_chunk():
    with pytest.raises(meshprobe.MeshFormatError, match=r"expected \$MeshFormat"):
        meshprobe.read("/dev/zero", format="msh")


# A valid header and a section, then bytes without end through a FIFO: the sections of a stream
# are read as they arrive, so the read ends at the first bytes that no MSH file holds, having
# read a few chunks and taken a few MB, not all that the writer offers (256 MB).
@pytest.mark.parametrize(
    "head, tail, message",
    [
        (b"$MeshFormat\n4.1 1 8\n\x01\0\0\0\n$EndMeshFormat\n$Nodes\n", b"\0",
         r"stream:6:33: expected \$EndNodes"),
        (b"$MeshFormat\n2.2 1 8\n\x01\0\0\0\n$EndMeshFormat\n$Elements\n3\n", b"\0",
         r"stream: byte 52: expected an element type that gmsh defines, found 0"),
        (b"$MeshFormat\n4.1 0 8\n$EndMeshFormat\n$Nodes\n", b"1 ",
         r'stream:5:27: expected \$EndNodes, found "1"'),
    ],
    ids=["binary_41", "binary_22", "ascii"],
)
def test_an_msh_stream_without_end_is_refused_within_its_first_chunks(tmp_path, head, tail,
                                                                       message):
    stream = tmp_path / "stream"
    os.mkfifo(stream)
    script = textwrap.dedent(f"""
        import resource, meshprobe
        with open("/proc/self/statm") as statm:
            print(int(statm.read().split()[1]) * resource.getpagesize(), flush=True)
        try:
            meshprobe.read({str(stream)!r}, format="msh")
        except meshprobe.MeshFormatError as error:
            print(error)
    """)
    child = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True, env=os.environ)
    limit, written = 256 << 20, 0
    block = tail * ((64 << 10) // len(tail))
    with open(stream, "wb", buffering=0) as fifo:
        try:
            fifo.write(head)
            written = len(head)
            while written < limit:
                written += fifo.write(block)
        except BrokenPipeError:
            pass
    _, status, usage = os.wait4(child.pid, 0)
    out, err = child.communicate()
    assert os.waitstatus_to_exitcode(status) == 0, err
    resident_before, error = out.splitlines()
    assert re.search(message, error), error
    assert written <= 1 << 20, "the reader read on past the first chunks"
    grown = usage.ru_maxrss * 1024 - int(resident_before)
    assert grown <= 32 << 20, f"the reader grew by {grown} bytes"


def test_malformed_content_is_a_format_error_with_its_position(tmp_path):
    path = tmp_path / "bad.aneu"
    path.write_text(MALFORMED_ANEU)
    with pytest.raises(meshprobe.MeshFormatError) as raised:
        meshprobe.read(path)
    error = raised.value
    assert isinstance(error, ValueError)
    assert (error.file, error.line, error.column, error.offset) == (str(path), 4, 3, None)
    assert str(error).startswith(f"{path}:4:3: expected")
    assert '"x"' in str(error)


def test_a_truncated_file_is_a_format_error_at_its_end(tmp_path):
    path = tmp_path / "short.neu"
    path.write_text("6\n0 0 0\n1 0\n")
    with pytest.raises(meshprobe.MeshFormatError, match="found end of file") as raised:
        meshprobe.read(path)
    assert (raised.value.line, raised.value.column) == (4, 1)


def test_a_binary_files_format_error_has_its_byte_offset(tmp_path, box):
    whole = tmp_path / "whole.msh"
    meshprobe.read(box).write(whole, binary=True)
    cut = tmp_path / "cut.msh"
    cut.write_bytes(whole.read_bytes()[: whole.stat().st_size // 2])
    with pytest.raises(meshprobe.MeshFormatError) as raised:
        meshprobe.read(cut)
    error = raised.value
    assert error.file == str(cut) and error.line is None and error.column is None
    assert 0 < error.offset <= whole.stat().st_size // 2
    assert str(error).startswith(f"{cut}: byte {error.offset}: expected")


def test_a_negative_count_is_a_value_error(tmp_path):
    # The reader's std::length_error, not a format error: the count itself is a number.
    path = tmp_path / "negative.aneu"
    path.write_text("4 3\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n-5 4\n")
    with pytest.raises(ValueError, match="element count -5 is negative") as raised:
        meshprobe.read(path)
    assert not isinstance(raised.value, meshprobe.MeshFormatError)


UNKNOWN_FORMATS = {
    "unknown extension": (dict(path="mesh.stl"), ValueError),
    "unknown format name": (dict(path="mesh.aneu", format="stl"), ValueError),
    "path None": (dict(path=None), TypeError),
    "path with a zero byte": (dict(path="mesh.aneu\0.neu"), (TypeError, ValueError)),
    "format not a string": (dict(path="mesh.aneu", format=4), TypeError),
}


@pytest.mark.parametrize("arguments, error", UNKNOWN_FORMATS.values(), ids=UNKNOWN_FORMATS.keys())
def test_bad_read_arguments(tmp_path, arguments, error):
    if isinstance(arguments.get("path"), str) and "\0" not in arguments["path"]:
        arguments = dict(arguments, path=tmp_path / arguments["path"])
        arguments["path"].write_text(MALFORMED_ANEU)
    with pytest.raises(error):
        meshprobe.read(**arguments)


def one_tetrahedron(elements=((1, 2, 3, 4),), boundary=((1, 2, 3),)):
    points = [[0, 0, 0], [0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1]]
    return meshprobe.Mesh(points, elements, [1] * len(elements), boundary, [2] * len(boundary))


NODE_ARGUMENTS = {
    "nodes negative": (lambda mesh: mesh.elements_by_nodes(1, -2, 3), IndexError),
    "nodes past the table": (lambda mesh: mesh.elements_by_nodes(1, 2, 5), IndexError),
    "edge negative": (lambda mesh: mesh.elements_by_edge(-1, 2), IndexError),
    "edge past the table": (lambda mesh: mesh.elements_by_edge(1, 99), IndexError),
    "id past int32": (lambda mesh: mesh.elements_by_material(2**31), TypeError),
    "id None": (lambda mesh: mesh.boundary_by_border(None), TypeError),
    "volume of a triangle": (lambda mesh: one_tetrahedron([[1, 2, 3]]).volumes(), ValueError),
    "flat triangle": (lambda mesh: one_tetrahedron([[1, 2, 3]]).flat(), ValueError),
}


@pytest.mark.parametrize("call, error", NODE_ARGUMENTS.values(), ids=NODE_ARGUMENTS.keys())
def test_bad_operation_arguments(call, error):
    with pytest.raises(error):
        call(one_tetrahedron())


def test_an_id_outside_the_node_table_is_an_index_error(tmp_path):
    # Readers keep the ids they read; the operations that look nodes up refuse them.
    path = tmp_path / "undefined.aneu"
    path.write_text("4 3\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 4\n5 1 2 3 9\n1 3\n7 1 2 3\n")
    mesh = meshprobe.read(path)
    assert mesh.elements.tolist() == [[1, 2, 3, 9]]
    with pytest.raises(IndexError):
        mesh.neighbours()
    with pytest.raises(IndexError):
        mesh.volumes()
    with pytest.raises(IndexError):
        mesh.refine()
    assert mesh.elements.tolist() == [[1, 2, 3, 9]]  # a failed refine changes nothing
    assert mesh.points.shape == (5, 3)


def test_a_write_that_fails_is_a_write_error(tmp_path):
    mesh = one_tetrahedron()
    with pytest.raises(meshprobe.MeshWriteError) as raised:
        mesh.write(tmp_path / "no such directory" / "mesh.aneu")
    assert isinstance(raised.value, OSError) and isinstance(raised.value, ValueError)
    if os.path.exists("/dev/full"):
        with pytest.raises(meshprobe.MeshWriteError):
            mesh.write("/dev/full", "aneu")


@pytest.mark.parametrize("name", ["mesh.aneu", "mesh.ele", "mesh.xdmf"])
def test_sync_false_asks_for_no_sync(box, tmp_path, name):
    """Where every fsync fails (a preloaded library), write() fails and leaves no file, while
    write(sync=False) writes what it writes elsewhere."""
    shim = Path(os.environ.get("MESHPROBE_BUILD_DIR", "build")) / "tests" / "libfsync_fails.so"
    if not shim.exists():
        pytest.skip(f"{shim} is not built")
    synced = tmp_path / "synced"
    synced.mkdir()
    meshprobe.read(box).write(synced / name)
    script = textwrap.dedent(
        """
        import sys, meshprobe
        mesh = meshprobe.read(sys.argv[1])
        try:
            mesh.write(sys.argv[2] + "/failed-" + sys.argv[3])
        except meshprobe.MeshWriteError as error:
            print("refused:", error)
        mesh.write(sys.argv[2] + "/" + sys.argv[3], sync=False)
        """
    )
    unsynced = tmp_path / "unsynced"
    unsynced.mkdir()
    environment = dict(os.environ, LD_PRELOAD=str(shim))
    run = subprocess.run(
        [sys.executable, "-c", script, str(box), str(unsynced), name],
        env=environment, capture_output=True, text=True,
    )
    assert run.returncode == 0, run.stderr
    assert "refused:" in run.stdout and "Input/output error" in run.stdout
    for written in synced.iterdir():
        assert (unsynced / written.name).read_bytes() == written.read_bytes()
    assert sorted(p.name for p in unsynced.iterdir()) == sorted(p.name for p in synced.iterdir())


def test_a_format_that_cannot_hold_the_mesh_is_a_value_error(tmp_path):
    mesh = one_tetrahedron()
    mesh.refine()
    target = tmp_path / "quadratic.neu"
    with pytest.raises(ValueError):
        mesh.write(target)
    assert not target.exists()
    with pytest.raises(ValueError, match="unknown format"):
        mesh.write(tmp_path / "mesh.aneu", "stl")
    with pytest.raises(ValueError, match="unknown VTU encoding"):
        mesh.write(tmp_path / "mesh.vtu", vtu_encoding="gzip")


@pytest.mark.parametrize("room_mib", [1, 2, 4, 8])
@pytest.mark.parametrize("mesh_file", ["box", "larger_box"])
def test_running_out_of_memory_is_a_memory_error(request, mesh_file, room_mib):
    box = request.getfixturevalue(mesh_file)
    # The interpreter's address space is capped just above what it holds, so that refining
    # (which needs some megabytes more) fails in the library's allocation. A refined mesh is
    # not refined again (that is refused): refined copies are kept until memory runs out. By
    # the room left, memory runs out in a copy of the arrays as well as in refine.
    script = textwrap.dedent(f"""
        import resource, meshprobe
        mesh = meshprobe.read({str(box)!r})
        with open("/proc/self/statm") as statm:
            held = int(statm.read().split()[0]) * resource.getpagesize()
        resource.setrlimit(resource.RLIMIT_AS, (held + ({room_mib} << 20), resource.RLIM_INFINITY))
        kept = []
        try:
            for _ in range(1000):
                copy = meshprobe.Mesh(mesh.points, mesh.elements, mesh.materials, mesh.boundary,
                                      mesh.borders)
                copy.refine()
                kept.append(copy)
        except MemoryError:
            # Room again for the interpreter's own allocations before it prints.
            resource.setrlimit(resource.RLIMIT_AS, (resource.RLIM_INFINITY,) * 2)
            print("MemoryError")
    """)
    result = subprocess.run([sys.executable, "-c", script], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, env=os.environ)
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "MemoryError"


def test_a_mesh_made_without_init_is_refused_not_read():
    # Mesh.__new__ alone leaves pybind11's storage unconstructed; every use must refuse it.
    mesh = meshprobe.Mesh.__new__(meshprobe.Mesh)
    for use in [lambda: mesh.points, lambda: mesh.elements, mesh.refine, mesh.copy, mesh.info,
                mesh.neighbours, lambda: repr(mesh), lambda: mesh.write("unused.aneu"),
                lambda: mesh.elements_by_nodes(1, 2, 3), mesh.to_meshio]:
        with pytest.raises(ValueError, match="never initialised"):
            use()
    mesh.__init__([[0, 0, 0]] * 5, [[1, 2, 3, 4]], [1])
    assert mesh.elements.tolist() == [[1, 2, 3, 4]]
