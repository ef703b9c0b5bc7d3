"""read, write and refine with a progress callable: called on the calling thread only, never two
at once, its amounts never going back and ending at the total, the results those of a step
without one; an exception that it raises stops the step and is raised in its place."""

import os
import threading

import numpy as np
import pytest

import meshprobe
from conftest import run_meshgen

THREADS = [1, 7]


@pytest.fixture(scope="module")
def big_box(tmp_path_factory):
    """A box of 36,000 tetrahedra: a 1.5 MB ANEU file, several chunks of every step."""
    return run_meshgen(tmp_path_factory.mktemp("progress") / "box.aneu", 30, 20, 10)


@pytest.fixture
def threads_restored():
    saved = meshprobe.threads()
    yield
    meshprobe.set_threads(saved)


class Heard:
    """The calls of a progress callable, and whether any came from another thread or overlapped."""

    def __init__(self):
        self.calls = []
        self.threads = set()
        self.inside = 0
        self.overlapped = False

    def __call__(self, done, total):
        self.inside += 1
        self.overlapped |= self.inside > 1
        self.threads.add(threading.get_ident())
        self.calls.append((done, total))
        self.inside -= 1

    def check(self, total=None):
        assert self.threads == {threading.get_ident()}
        assert not self.overlapped
        assert len(self.calls) >= 1
        totals = {all_ for _, all_ in self.calls}
        assert len(totals) == 1
        (all_,) = totals
        if total is not None:
            assert all_ == total
        dones = [done for done, _ in self.calls]
        assert dones == sorted(dones)
        assert dones[-1] == all_


def tables(mesh):
    return [mesh.points, mesh.elements, mesh.materials, mesh.boundary, mesh.borders, mesh.summits]


def same_tables(a, b):
    return all(np.array_equal(x, y) for x, y in zip(tables(a), tables(b)))


@pytest.mark.parametrize("threads", THREADS)
def test_read_tells_the_bytes_of_the_file(big_box, threads, threads_restored):
    meshprobe.set_threads(threads)
    heard = Heard()
    mesh = meshprobe.read(big_box, progress=heard)
    heard.check(total=os.path.getsize(big_box))
    if threads == 1:
        assert len(heard.calls) >= 3 and heard.calls[0][0] < heard.calls[0][1]
    assert same_tables(mesh, meshprobe.read(big_box))


@pytest.mark.parametrize("threads", THREADS)
@pytest.mark.parametrize("name", ["box.vtu", "box.msh", "box.xdmf", "box.ele"])
def test_write_tells_its_progress_and_writes_the_same_files(
    big_box, tmp_path, threads, name, threads_restored
):
    meshprobe.set_threads(threads)
    mesh = meshprobe.read(big_box)
    quiet, told = tmp_path / "quiet", tmp_path / "told"
    quiet.mkdir()
    told.mkdir()
    mesh.write(quiet / name)
    heard = Heard()
    mesh.write(told / name, progress=heard)
    heard.check()
    if threads == 1:
        assert len(heard.calls) >= 3
    for file in sorted(os.listdir(quiet)):
        assert (told / file).read_bytes() == (quiet / file).read_bytes(), file


@pytest.mark.parametrize("threads", THREADS)
def test_refine_tells_its_progress_and_refines_the_same(big_box, threads, threads_restored):
    meshprobe.set_threads(threads)
    quiet = meshprobe.read(big_box)
    quiet.refine()
    told = meshprobe.read(big_box)
    heard = Heard()
    told.refine(progress=heard)
    heard.check()
    if threads == 1:
        assert len(heard.calls) >= 3
    assert same_tables(told, quiet)


class Enough(Exception):
    pass


def stopping(fraction):
    """A callable that raises at its first call at or past `fraction` of the total."""
    calls = []

    def progress(done, total):
        calls.append(done)
        if done >= fraction * total:
            raise Enough("stopped at %d of %d" % (done, total))

    return progress, calls


@pytest.mark.parametrize("threads", THREADS)
def test_an_exception_in_the_callable_stops_the_read(big_box, threads, threads_restored):
    meshprobe.set_threads(threads)
    progress, calls = stopping(0.3)
    with pytest.raises(Enough, match="stopped at"):
        meshprobe.read(big_box, progress=progress)
    # Not called again once it has raised, and the module reads on as before.
    assert calls[-1] >= 0.3 * os.path.getsize(big_box)
    assert all(done < 0.3 * os.path.getsize(big_box) for done in calls[:-1])
    assert len(meshprobe.read(big_box, progress=Heard()).elements) == 36000


@pytest.mark.parametrize("threads", THREADS)
def test_an_exception_in_the_callable_leaves_the_target_as_it_was(
    big_box, tmp_path, threads, threads_restored
):
    meshprobe.set_threads(threads)
    mesh = meshprobe.read(big_box)
    target = tmp_path / "box.vtu"
    target.write_text("the old file\n")
    progress, _ = stopping(0.3)
    with pytest.raises(Enough):
        mesh.write(target, progress=progress)
    assert target.read_text() == "the old file\n"
    assert [name for name in os.listdir(tmp_path) if not name.endswith(".lock")] == ["box.vtu"]


# Early in the edge table, and late, once the midpoint nodes are being made.
@pytest.mark.parametrize("fraction", [0.1, 0.8])
def test_an_exception_in_the_callable_leaves_the_mesh_unrefined(
    big_box, fraction, threads_restored
):
    meshprobe.set_threads(1)
    mesh = meshprobe.read(big_box)
    before = [table.copy() for table in tables(mesh)]
    progress, _ = stopping(fraction)
    with pytest.raises(Enough):
        mesh.refine(progress=progress)
    assert all(np.array_equal(a, b) for a, b in zip(before, tables(mesh)))
    mesh.refine()
    assert len(mesh.points) > len(before[0])


def test_a_progress_that_cannot_be_called_is_refused(big_box):
    with pytest.raises(TypeError, match="progress must be callable"):
        meshprobe.read(big_box, progress=5)
