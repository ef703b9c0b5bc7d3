// info, check, quality and the node adjacency on meshes of many chunks: every report the same,
// byte for byte, at 1, 2 and 7 threads, faults planted far apart each found, and the first error
// in element order the one reported.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "HeardProgress.h"
#include "MeshFixtures.h"
#include "TestSupport.h"
#include "ThreadCount.h"
#include "meshprobe/Inspection.h"
#include "meshprobe/Mesh.h"
#include "meshprobe/MeshIO.h"
#include "meshprobe/MeshOperations.h"
#include "meshprobe/Quality.h"
#include "meshprobe/Query.h"
#include "meshprobe/Threads.h"

namespace {

using meshprobe::Mesh;
using testsupport::operator<<;

using testsupport::ThreadCount;

using testsupport::tetrahedronBox;

// A box of nx x ny x nz hexahedra, with `tetrahedra` tetrahedra of its first cubes' corners
// after them: a table of records of two lengths.
Mesh mixedBox(int nx, int ny, int nz, int tetrahedra) {
  Mesh mesh = tetrahedronBox(nx, ny, nz);
  const auto id = [&](int i, int j, int k) { return 1 + i + (nx + 1) * (j + (ny + 1) * k); };
  mesh.elements = meshprobe::IdTable(8);
  mesh.materials.clear();
  for (int k = 0; k < nz; ++k) {
    for (int j = 0; j < ny; ++j) {
      for (int i = 0; i < nx; ++i) {
        const std::int32_t ids[8] = {
            id(i, j, k),     id(i + 1, j, k),     id(i + 1, j + 1, k),     id(i, j + 1, k),
            id(i, j, k + 1), id(i + 1, j, k + 1), id(i + 1, j + 1, k + 1), id(i, j + 1, k + 1)};
        mesh.elements.append(ids, 8);
        mesh.materials.push_back(1 + j % 2);
      }
    }
  }
  for (int t = 0; t < tetrahedra; ++t) {
    const std::int32_t ids[4] = {id(t, 0, 0), id(t + 1, 0, 0), id(t, 1, 0), id(t, 0, 1)};
    mesh.elements.append(ids, 4);
    mesh.materials.push_back(9);
  }
  return mesh;
}

// The box with faults far apart: a copy of its first element at the end, an element inverted
// in the middle, a corner repeated and an undefined id in later chunks, a boundary triangle
// inside one material; info refuses it (the undefined id), check reports each.
Mesh brokenBox() {
  Mesh mesh = tetrahedronBox(30, 30, 10);
  const meshprobe::Span<std::int32_t> first = mesh.elements[0];
  const std::vector<std::int32_t> copy(first.begin(), first.end());
  mesh.elements.append(copy.data(), copy.size());
  mesh.materials.push_back(mesh.materials[0]);
  std::vector<std::int32_t>& ids = mesh.elements.mutableIds();
  std::swap(ids[4 * 27000], ids[4 * 27000 + 1]);
  ids[4 * 40000 + 2] = ids[4 * 40000];
  ids[4 * 50000 + 3] = static_cast<std::int32_t>(mesh.nodeCount()) + 5;
  // A face on the diagonal of a cube in the middle, between two of its tetrahedra.
  const meshprobe::Span<std::int32_t> inner = mesh.elements[6 * (15 + 30 * (15 + 30 * 5))];
  const std::int32_t triangle[3] = {inner[0], inner[2], inner[3]};
  mesh.boundary.append(triangle, 3);
  mesh.borders.push_back(2);
  meshprobe::markSummits(mesh);
  return mesh;
}

// The box refined to quadratic tetrahedra, one midpoint moved far from its edge.
Mesh quadraticBox() {
  Mesh mesh = tetrahedronBox(24, 24, 8);
  meshprobe::refine(mesh);
  const auto midpoint = static_cast<std::size_t>(mesh.elements[20000][7]);
  mesh.coordinates[3 * midpoint] += 50;
  return mesh;
}

// The box with its nodes renumbered (m -> 1 + (m - 1) * 7919 mod the node count), so that the
// nodes of one element lie far apart in id.
Mesh shuffledBox() {
  const Mesh box = tetrahedronBox(30, 30, 10);
  const std::size_t nodes = box.nodeCount() - 1;
  const auto moved = [nodes](std::int32_t id) {
    return static_cast<std::int32_t>(1 + static_cast<std::size_t>(id - 1) * 7919 % nodes);
  };
  Mesh mesh = box;
  for (std::size_t m = 1; m <= nodes; ++m) {
    const auto to = static_cast<std::size_t>(moved(static_cast<std::int32_t>(m)));
    std::copy(box.point(m), box.point(m) + 3, mesh.coordinates.begin() + 3 * to);
    mesh.summits[to] = box.summits[m];
  }
  for (std::int32_t& id : mesh.elements.mutableIds()) id = moved(id);
  for (std::int32_t& id : mesh.boundary.mutableIds()) id = moved(id);
  return mesh;
}

// Every report of the mesh, or the error of the one that refuses it.
std::vector<std::string> reports(const Mesh& mesh) {
  std::vector<std::string> texts;
  const auto add = [&](const std::function<std::string()>& report) {
    try {
      texts.push_back(report());
    } catch (const std::exception& error) {
      texts.push_back(std::string("error: ") + error.what());
    }
  };
  add([&] {
    const meshprobe::MeshInfo info = meshprobe::info(mesh);
    return meshprobe::infoText(info) + meshprobe::infoJson(info);
  });
  for (const bool strict : {false, true}) {
    add([&] {
      const meshprobe::MeshCheck check = meshprobe::check(mesh, {strict, !strict});
      return meshprobe::checkText(check) + meshprobe::checkJson(check);
    });
  }
  add([&] {
    const meshprobe::MeshQuality quality = meshprobe::quality(mesh, 5);
    return meshprobe::qualityText(quality) + meshprobe::qualityJson(quality);
  });
  add([&] {
    const meshprobe::Adjacency adjacency = meshprobe::neighbours(mesh);
    std::string text;
    for (const std::int64_t offset : adjacency.offsets) text += std::to_string(offset) + ' ';
    for (const std::int32_t id : adjacency.ids) text += std::to_string(id) + ' ';
    return text;
  });
  // Every query: of material 2 or border 1, or about a node in the middle of the table and its
  // last neighbour.
  const auto middle = static_cast<std::int32_t>(mesh.nodeCount() / 2);
  for (const meshprobe::QueryKind& kind : meshprobe::queryKinds()) {
    add([&] {
      std::vector<std::int32_t> ids = {kind.namesDimension == 3 ? 2 : 1};
      if (kind.nodeIds) ids = {middle, meshprobe::neighboursOf(mesh, middle).back(), middle};
      ids.resize(kind.idCount);
      std::string text = kind.name;
      for (const std::int32_t id : meshprobe::runQuery(mesh, kind, ids))
        text += ' ' + std::to_string(id);
      return text;
    });
  }
  return texts;
}

struct Fixture {
  const char* name;
  Mesh (*make)();
};

std::ostream& operator<<(std::ostream& out, const Fixture& row) {
  return out << row.name;
}

class ThreadCounts : public ::testing::TestWithParam<Fixture> {};

TEST_P(ThreadCounts, GiveTheReportsOfOneThread) {
  const Mesh mesh = GetParam().make();
  std::vector<std::string> one;
  {
    const ThreadCount threads(1);
    one = reports(mesh);
  }
  for (const int count : {2, 7}) {
    const ThreadCount threads(count);
    const std::vector<std::string> many = reports(mesh);
    ASSERT_EQ(many.size(), one.size());
    for (std::size_t k = 0; k < one.size(); ++k)
      EXPECT_EQ(many[k], one[k]) << "report " << k << " at " << count << " threads";
  }
}

// A step's report with a hook, or without one (an empty hook).
using HookedStep = std::function<std::string(const Mesh&, const meshprobe::ProgressHook&)>;

struct ProgressStep {
  const char* name;
  HookedStep run;
  std::uint64_t (*total)(const Mesh& mesh);  // what the step counts in all
};

template <std::uint64_t kPerElement>
std::uint64_t perElement(const Mesh& mesh) {
  return kPerElement * mesh.elements.size();
}

// Refine counts its records (elements and boundary elements) once for each of its eight passes,
// whatever their kinds.
std::uint64_t refinedRecords(const Mesh& mesh) {
  return 8 * (mesh.elements.size() + mesh.boundary.size());
}

const ProgressStep kProgressSteps[] = {
    {"info",
     [](const Mesh& mesh, const meshprobe::ProgressHook& hook) {
       return meshprobe::infoJson(meshprobe::info(mesh, hook));
     },
     perElement<1>},
    {"check",
     [](const Mesh& mesh, const meshprobe::ProgressHook& hook) {
       meshprobe::CheckOptions options;
       options.progress = hook;
       return meshprobe::checkJson(meshprobe::check(mesh, options));
     },
     perElement<3>},
    {"quality",
     [](const Mesh& mesh, const meshprobe::ProgressHook& hook) {
       return meshprobe::qualityJson(meshprobe::quality(mesh, 5, hook));
     },
     perElement<2>},
    {"refine",
     [](const Mesh& mesh, const meshprobe::ProgressHook& hook) {
       Mesh refined = mesh;
       meshprobe::refine(refined, hook);
       std::ostringstream text;
       meshprobe::write(refined, text, meshprobe::Format::Msh);
       return text.str();
     },
     refinedRecords},
};

std::string reportOf(const ProgressStep& step, const Mesh& mesh,
                     const meshprobe::ProgressHook& hook) {
  try {
    return step.run(mesh, hook);
  } catch (const std::exception& error) {
    return std::string("error: ") + error.what();
  }
}

// The long steps tell their hook how far they have come: from one thread at a time, never
// backwards, up to their total at the end, and their reports are those of a step that nobody
// listens to.
TEST_P(ThreadCounts, TellTheirProgressInOrder) {
  const Mesh mesh = GetParam().make();
  for (const ProgressStep& step : kProgressSteps) {
    const std::uint64_t total = step.total(mesh);
    for (const int count : {1, 7}) {
      SCOPED_TRACE(std::string(step.name) + " at " + std::to_string(count) + " threads");
      const ThreadCount threads(count);
      testsupport::HeardProgress heard;
      const std::string quiet = reportOf(step, mesh, {});
      EXPECT_EQ(reportOf(step, mesh, heard.hook()), quiet);
      EXPECT_FALSE(heard.overlapped);
      if (quiet.rfind("error: ", 0) == 0) continue;  // info cannot measure a broken mesh
      // Reports before the end (the meshes have many chunks), then the end. Threads may finish
      // every chunk before the first of them reports: only one thread surely reports early.
      testsupport::expectOrderlyProgress(heard, count);
      if (!heard.calls.empty()) EXPECT_EQ(heard.calls.front().second, total);
    }
  }
}

const Fixture kFixtures[] = {
    {"TetrahedronBox", [] { return tetrahedronBox(30, 30, 10); }},
    {"BrokenBox", brokenBox},
    {"QuadraticBox", quadraticBox},
    {"HexahedraAndTetrahedra", [] { return mixedBox(30, 30, 20, 10); }},
    {"ShuffledBox", shuffledBox},
};
INSTANTIATE_TEST_SUITE_P(Meshes, ThreadCounts, ::testing::ValuesIn(kFixtures),
                         ::testing::PrintToStringParamName());

TEST(ThreadCounts, FindEachFaultOfMeshesOfManyChunks) {
  const ThreadCount threads(7);
  const meshprobe::MeshCheck broken = meshprobe::check(brokenBox());
  EXPECT_EQ(broken.duplicateElements, 1);
  EXPECT_EQ(broken.invertedElements, 1);
  EXPECT_EQ(broken.repeatedNodeIds, 1);
  EXPECT_EQ(broken.undefinedNodeIds, 1);
  EXPECT_EQ(broken.interiorBoundaryElements, 1);
  EXPECT_EQ(broken.oversharedFaces, 0);  // the copy is left out of the faces
  const meshprobe::MeshCheck quadratic = meshprobe::check(quadraticBox());
  EXPECT_EQ(quadratic.misplacedMidpoints, 1);
  EXPECT_EQ(quadratic.mismatchedMidpoints, 0);
  EXPECT_TRUE(meshprobe::check(tetrahedronBox(30, 30, 10)).valid());
}

TEST(ThreadCounts, ReportTheFirstElementThatInfoCannotMeasure) {
  Mesh mesh = tetrahedronBox(30, 30, 10);
  std::vector<std::int32_t>& ids = mesh.elements.mutableIds();
  const auto outside = static_cast<std::int32_t>(mesh.nodeCount()) + 5;
  ids[4 * 50000 + 1] = outside;
  ids[4 * 20000 + 3] = outside;
  const ThreadCount threads(7);
  try {
    meshprobe::info(mesh);
    FAIL() << "info measured an element with an undefined node id";
  } catch (const std::out_of_range& error) {
    EXPECT_NE(std::string(error.what()).find("position 20000 "), std::string::npos) << error.what();
  }
}

}  // namespace
