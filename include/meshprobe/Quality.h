#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "meshprobe/Mesh.h"
#include "meshprobe/ProgressHook.h"

namespace meshprobe {

// The shape of each element as mesh engineers judge it, with the measures of gmsh, VTK and
// TetGen. Each measure is computed from an element's four corners (its first four ids; the
// midpoints of a quadratic element are not looked at) and is NaN where it does not apply: a
// record of fewer than four ids, an id that is no node, a corner named twice; the measures that
// divide by the volume or a face's area, for an element of zero volume.

// A histogram of counts[i] values in [edges[i], edges[i + 1]); the last bin includes its upper
// edge. An infinite edge stands for a bin without bound.
struct Histogram {
  std::vector<double> edges;
  std::vector<std::int64_t> counts;
};

// One measure of every element, in element order, with its summary over the elements where it
// is defined: min, max, mean (NaN when it is defined nowhere) and ten equal bins over [min, max].
struct QualityMeasure {
  std::string name;  // as in the JSON report
  bool largerIsWorse = false;
  std::vector<double> values;
  double min = 0;
  double max = 0;
  double mean = 0;
  std::int64_t defined = 0;
  Histogram histogram;
};

// What `tetgen -rV` prints for the same tetrahedra, counted as it counts them: its aspect ratio
// per tetrahedron, all six dihedral angles of every tetrahedron, the three angles of every
// face once (a face shared by two tetrahedra once), in the bins that it prints.
struct TetGenStatistic {
  double min = 0;
  double max = 0;
  Histogram histogram;
};

struct TetGenReport {
  TetGenStatistic aspectRatio;
  TetGenStatistic dihedralAngle;
  TetGenStatistic faceAngle;
};

// An element among the worst of a measure.
struct WorstElement {
  std::int64_t element = 0;
  std::int32_t material = 0;
  std::string measure;
  double value = 0;
};

struct MeshQuality {
  std::int64_t elements = 0;
  double shortestEdge = 0;  // over every measured element; NaN without any
  double longestEdge = 0;
  // edge_ratio, min_dihedral_angle, max_dihedral_angle, radius_ratio, icn, ige,
  // vtk_aspect_ratio, scaled_jacobian: in this order.
  std::vector<QualityMeasure> measures;
  TetGenReport tetgen;
  std::vector<WorstElement> worst;  // per measure its `worst` worst elements, worst first
};

// The measures, per element (angles in degrees):
// - edge_ratio: the longest edge over the shortest (1 for the regular tetrahedron);
// - min_dihedral_angle, max_dihedral_angle: of the six angles between two faces at an edge;
// - radius_ratio: 3 x inradius / circumradius (1 for the regular tetrahedron);
// - icn, ige: gmsh's inverse condition number and inverse gradient error, as its
//   AnalyseMeshQuality plugin computes them for a straight-sided element (0 for zero volume);
// - vtk_aspect_ratio, scaled_jacobian: as vtkMeshQuality (Verdict) computes them; the scaled
//   Jacobian is negative for an element inverted by the right-hand rule.
// `progress`, if given, is told how far the measuring has come, in elements: each counts twice,
// once for its own measures and once as its share of the face angles.
// Throws std::invalid_argument for tables that disagree in size.
MeshQuality quality(const Mesh& mesh, std::size_t worst = 0, const ProgressHook& progress = {});
// The same report without the values per element (every `values` empty), for reports that show
// only the summaries, histograms and worst elements: each of those is as quality() gives it, in
// far less memory (no eight doubles per element; without `worst`, the shapes are measured again
// for the histograms). `progress` counts each element three times (twice with `worst`).
MeshQuality qualitySummary(const Mesh& mesh, std::size_t worst = 0,
                           const ProgressHook& progress = {});

// The report as text (summaries and histograms, TetGen's statistics, the worst elements) and as
// one JSON object (see the README).
std::string qualityText(const MeshQuality& quality);
std::string qualityJson(const MeshQuality& quality);

}  // namespace meshprobe
