"""Mesh.quality(): one float64 array per measure, in element order, under the names of
`meshtool quality --json`, equal to what meshtool reports; and `python3 -m meshprobe quality`
with its plot."""

import json
import os
import subprocess
import sys

import numpy as np
import pytest

import meshprobe
from conftest import MESHTOOL

NAMES = ["edge_ratio", "min_dihedral_angle", "max_dihedral_angle", "radius_ratio", "icn", "ige",
         "vtk_aspect_ratio", "scaled_jacobian"]


def meshtool_report(path, *options):
    result = subprocess.run([str(MESHTOOL), "quality", str(path), "--json", *options],
                            capture_output=True, text=True, check=True)
    return json.loads(result.stdout)


def test_measures_are_arrays_per_element_that_meshtool_summarises(mesh_file):
    mesh = meshprobe.read(mesh_file)
    measures = mesh.quality()
    assert list(measures) == NAMES
    report = meshtool_report(mesh_file, "--worst", "2")
    assert list(report["measures"]) == NAMES
    for name, values in measures.items():
        assert values.dtype == np.float64 and values.shape == (len(mesh.materials),)
        summary = report["measures"][name]
        assert np.nanmin(values) == summary["min"] and np.nanmax(values) == summary["max"]
        assert sum(summary["histogram"]["counts"]) == np.count_nonzero(~np.isnan(values))
    assert mesh.quality_report(2) == report
    for worst in report["worst"]:
        assert measures[worst["measure"]][worst["element"]] == worst["value"]
        assert mesh.materials[worst["element"]] == worst["material"]


def test_a_measure_that_does_not_apply_is_nan():
    points = [[0, 0, 0], [0, 0, 0], [1, 0, 0], [0, 1, 0], [1, 1, 0], [0, 0, 1]]
    # A flat element (all four corners at z = 0) and a good one.
    measures = meshprobe.Mesh(points, [[1, 2, 3, 4], [1, 2, 3, 5]], [1, 1]).quality()
    assert np.isnan(measures["radius_ratio"][0]) and np.isnan(measures["vtk_aspect_ratio"][0])
    assert measures["icn"][0] == 0 and measures["scaled_jacobian"][0] == 0
    assert not np.isnan(measures["radius_ratio"][1])


def run_module(*arguments):
    environment = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    return subprocess.run([sys.executable, "-m", "meshprobe", "quality", *map(str, arguments)],
                          capture_output=True, text=True, env=environment)


def test_the_module_prints_the_report_and_plots_its_histograms(box, tmp_path):
    pytest.importorskip("matplotlib")
    result = run_module(box, "--json", "--worst", "1")
    assert result.returncode == 0, result.stderr
    assert json.loads(result.stdout) == meshtool_report(box, "--worst", "1")

    picture = tmp_path / "quality.png"
    result = run_module(box, "--plot", picture)
    assert result.returncode == 0, result.stderr
    import matplotlib.image

    pixels = matplotlib.image.imread(str(picture))
    # Four panels by three rows (eight measures, TetGen's three) of 4 x 3 inches at 100 dpi.
    assert pixels.shape[:2] == (900, 1600)
    assert pixels[..., :3].std() > 0  # something was drawn


def test_the_module_refuses_a_negative_count(box):
    result = run_module(box, "--worst", "-1")
    assert result.returncode == 2 and "--worst" in result.stderr


def test_meshtool_plots_through_the_module(box, tmp_path):
    pytest.importorskip("matplotlib")
    picture = tmp_path / "meshtool.png"
    result = subprocess.run([str(MESHTOOL), "quality", str(box), "--plot", str(picture)],
                            capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith("elements: 144\n")
    import matplotlib.image

    assert matplotlib.image.imread(str(picture)).shape[:2] == (900, 1600)
    assert [path.name for path in tmp_path.iterdir()] == ["meshtool.png"]  # no temporary left

    result = subprocess.run([str(MESHTOOL), "quality", str(box), "--plot",
                             str(tmp_path / "missing" / "q.png")], capture_output=True, text=True)
    assert result.returncode == 1
    assert "cannot write: No such file or directory" in result.stderr
    assert "the plot was not drawn" in result.stderr
