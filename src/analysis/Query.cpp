#include "meshprobe/Query.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "mesh/RecordViews.h"
#include "meshprobe/Exceptions.h"
#include "meshprobe/MeshOperations.h"
#include "reading/MeshReading.h"

namespace meshprobe {

namespace {

using Ids = std::vector<std::int32_t>;

std::vector<QueryKind> makeQueryKinds() {
  return {
      {"material", 1, false, "ID",
       [](const Mesh& mesh, const Ids& ids) { return elementsByMaterial(mesh, ids[0]); }},
      {"nodes", 3, true, "A B C",
       [](const Mesh& mesh, const Ids& ids) {
         return elementsByNodes(mesh, ids[0], ids[1], ids[2]);
       }},
      {"edge", 2, true, "A B",
       [](const Mesh& mesh, const Ids& ids) { return elementsByEdge(mesh, ids[0], ids[1]); }},
      {"border", 1, false, "ID",
       [](const Mesh& mesh, const Ids& ids) { return boundaryByBorder(mesh, ids[0]); }},
      {"border-nodes", 1, false, "ID",
       [](const Mesh& mesh, const Ids& ids) { return nodesByBorder(mesh, ids[0]); }},
      {"neighbours", 1, true, "NODE",
       [](const Mesh& mesh, const Ids& ids) { return neighboursOf(mesh, ids[0]); }},
  };
}

bool isBlank(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace

const std::vector<QueryKind>& queryKinds() {
  static const std::vector<QueryKind> kinds = makeQueryKinds();
  return kinds;
}

const QueryKind* findQueryKind(std::string_view name) {
  for (const QueryKind& kind : queryKinds()) {
    if (name == kind.name) return &kind;
  }
  return nullptr;
}

std::optional<std::int32_t> parseId(std::string_view text) {
  // One token, as a reader takes it from a file: white space would separate two.
  if (text.empty() || std::any_of(text.begin(), text.end(), isBlank)) return std::nullopt;
  MeshTokenizer tokenizer("", std::string(text));
  try {
    return tokenizer.readInt({"id"});
  } catch (const MeshFormatError&) {
    return std::nullopt;
  }
}

std::vector<std::int32_t> neighboursOf(const Mesh& mesh, std::int32_t node) {
  requireNodeId(mesh, node);
  const std::size_t entries = records::checkedNodeRows(mesh) + 1;
  // The same refusal as neighbours, for the same mesh.
  records::requireNodeIdsWithin(records::checkedElements(mesh), "element table",
                                static_cast<long long>(entries) - 1, "neighbours");
  std::vector<std::int32_t> found;
  for (std::size_t r = 0; r < mesh.elements.size(); ++r) {
    const Span<std::int32_t> ids = mesh.elements[r];
    if (std::find(ids.begin(), ids.end(), node) == ids.end()) continue;
    for (const std::int32_t id : ids) {
      if (id != node) found.push_back(id);
    }
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

std::vector<std::int32_t> runQuery(const Mesh& mesh, const QueryKind& kind,
                                   const std::vector<std::int32_t>& ids) {
  if (ids.size() != kind.idCount) {
    throw std::invalid_argument(std::string(kind.name) + " takes " + std::to_string(kind.idCount) +
                                " id" + (kind.idCount == 1 ? "" : "s") + ", got " +
                                std::to_string(ids.size()));
  }
  if (kind.nodeIds) {
    for (const std::int32_t id : ids) requireNodeId(mesh, id);
  }
  return kind.answer(mesh, ids);
}

}  // namespace meshprobe
