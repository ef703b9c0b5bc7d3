/*
 * Answers queries on a mesh, such as the elements of a material or the neighbours of a node, from
 * one table of query kinds. findQueryKind picks a row by name, parseId and idOfName turn text into
 * ids, and runQuery checks the ids and calls the row's function. Text that is no id gives an empty
 * optional, whereas names that cannot be resolved and wrong id counts throw.
 */
#include "meshprobe/Query.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "input/Tokenizer.h"
#include "mesh/RecordQueries.h"
#include "mesh/RecordViews.h"
#include "meshprobe/Exceptions.h"
#include "meshprobe/MeshOperations.h"

namespace meshprobe {

namespace {

using Ids = std::vector<std::int32_t>;

// The functions index `ids` without a check of their own and rely on runQuery having compared the
// count first. The last value of a row is the dimension in which idOfName looks up names, 0 where
// the ids are nodes.
std::vector<QueryKind> makeQueryKinds() {
  return {
      {"material", 1, false, "ID",
       [](const Mesh& mesh, const Ids& ids) { return elementsByMaterial(mesh, ids[0]); }, 3},
      {"nodes", 3, true, "A B C",
       [](const Mesh& mesh, const Ids& ids) {
         return elementsByNodes(mesh, ids[0], ids[1], ids[2]);
       },
       0},
      {"edge", 2, true, "A B",
       [](const Mesh& mesh, const Ids& ids) { return elementsByEdge(mesh, ids[0], ids[1]); }, 0},
      {"border", 1, false, "ID",
       [](const Mesh& mesh, const Ids& ids) { return boundaryByBorder(mesh, ids[0]); }, 2},
      {"border-nodes", 1, false, "ID",
       [](const Mesh& mesh, const Ids& ids) { return nodesByBorder(mesh, ids[0]); }, 2},
      {"neighbours", 1, true, "NODE",
       [](const Mesh& mesh, const Ids& ids) { return neighboursOf(mesh, ids[0]); }, 0},
  };
}

bool isBlank(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace

const std::vector<QueryKind>& queryKinds() {
  // Built on the first call and never changed afterwards, so the pointers that findQueryKind hands
  // out stay valid.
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
    // Only a format error means "not an id"; any other exception passes through to the caller.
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
  // Elements that share a node report it once each, hence distinct: for node 2, the elements 1 2 3
  // 4 and 2 3 4 5 find 1 3 4 and 3 4 5, which leaves 1, 3, 4 and 5.
  return records::distinct(records::gatheredInOrder<std::int32_t>(
      mesh.elements.size(), [&](std::size_t r, std::vector<std::int32_t>& found) {
        const Span<std::int32_t> ids = mesh.elements[r];
        if (std::find(ids.begin(), ids.end(), node) == ids.end()) return;
        for (const std::int32_t id : ids) {
          if (id != node) found.push_back(id);
        }
      }));
}

std::int32_t idOfName(const Mesh& mesh, const QueryKind& kind, std::string_view name) {
  if (kind.namesDimension == 0) {
    throw std::invalid_argument(std::string(kind.name) + " takes node ids, which have no names");
  }
  const std::string what = kind.namesDimension == 3 ? "material" : "border";
  std::vector<std::int32_t> tags;
  std::vector<std::string> names;
  for (const PhysicalName& physical : mesh.physicalNames) {
    if (physical.dimension != kind.namesDimension) continue;
    if (physical.name == name) tags.push_back(physical.tag);
    // Gathered once each, in the mesh's order, just for the message when nothing matches.
    if (std::find(names.begin(), names.end(), physical.name) == names.end())
      names.push_back(physical.name);
  }
  // A name repeated with the same tag is no conflict: tags 3 3 shrink to 3 and are accepted, while
  // 7 3 7 becomes 3 7 and is refused as ambiguous, naming the two smallest.
  std::sort(tags.begin(), tags.end());
  tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
  const std::string quoted = "\"" + std::string(name) + "\"";
  if (tags.size() > 1) {
    throw std::out_of_range(what + "s " + std::to_string(tags[0]) + " and " +
                            std::to_string(tags[1]) + " are both named " + quoted);
  }
  if (tags.empty()) {
    std::string known;
    for (const std::string& each : names) known += (known.empty() ? "\"" : ", \"") + each + "\"";
    throw std::out_of_range("no " + what + " is named " + quoted + " (" +
                            (known.empty() ? "the file names no " + what + "s"
                                           : "the file's " + what + " names: " + known) +
                            ")");
  }
  return tags.front();
}

std::vector<std::int32_t> runQuery(const Mesh& mesh, const QueryKind& kind,
                                   const std::vector<std::int32_t>& ids) {
  if (ids.size() != kind.idCount) {
    throw std::invalid_argument(std::string(kind.name) + " takes " + std::to_string(kind.idCount) +
                                " id" + (kind.idCount == 1 ? "" : "s") + ", got " +
                                std::to_string(ids.size()));
  }
  // Ids of materials and borders skip this check and reach the row's function as given.
  if (kind.nodeIds) {
    for (const std::int32_t id : ids) requireNodeId(mesh, id);
  }
  return kind.answer(mesh, ids);
}

}  // namespace meshprobe
