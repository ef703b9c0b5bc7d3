"""The thread count from Python: set_threads, threads, MESHPROBE_THREADS, and tables that do not
depend on it."""

import os
import subprocess
import sys

import numpy as np
import pytest

import meshprobe


@pytest.fixture
def restore_threads():
    saved = meshprobe.threads()
    yield
    meshprobe.set_threads(saved)


def test_set_threads_is_the_count_in_force(restore_threads):
    meshprobe.set_threads(7)
    assert meshprobe.threads() == 7
    meshprobe.set_threads(0)
    assert meshprobe.threads() >= 1


@pytest.mark.parametrize("count", [-1, 1025])
def test_set_threads_refuses_counts_outside_the_range(restore_threads, count):
    with pytest.raises(ValueError, match="outside 0..1024"):
        meshprobe.set_threads(count)


@pytest.mark.parametrize("value", ["abc", "0", "", "2 "])
def test_a_bad_environment_count_names_the_variable(value):
    environment = dict(os.environ, MESHPROBE_THREADS=value)
    run = subprocess.run(
        [sys.executable, "-c", "import meshprobe; meshprobe.threads()"],
        env=environment,
        capture_output=True,
        text=True,
    )
    assert run.returncode != 0
    assert f'ValueError: MESHPROBE_THREADS: expected a thread count from 1 to 1024, found "{value}"' in run.stderr


def test_the_environment_count_is_the_default():
    environment = dict(os.environ, MESHPROBE_THREADS="3")
    run = subprocess.run(
        [sys.executable, "-c", "import meshprobe; print(meshprobe.threads())"],
        env=environment,
        capture_output=True,
        text=True,
        check=True,
    )
    assert run.stdout == "3\n"


def test_tables_do_not_depend_on_the_count(restore_threads, box):
    tables = []
    for count in (1, 2, 7):
        meshprobe.set_threads(count)
        mesh = meshprobe.read(str(box))
        tables.append([mesh.points.copy(), mesh.elements.copy(), mesh.boundary.copy()])
    for other in tables[1:]:
        for serial, table in zip(tables[0], other):
            assert np.array_equal(serial, table)
