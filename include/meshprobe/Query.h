#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "meshprobe/Mesh.h"

// The queries of the compact mesh by name, for a program that takes a query from its user
// (meshtool query MESH edge 1 8): one table of names, how many ids each takes, and what answers.
namespace meshprobe {

struct QueryKind {
  const char* name;       // "edge"
  std::size_t idCount;    // 2
  bool nodeIds;           // the ids name nodes, and are checked to be node ids of the mesh
  const char* arguments;  // as a usage line shows them: "A B"
  std::vector<std::int32_t> (*answer)(const Mesh& mesh, const std::vector<std::int32_t>& ids);
  // The dimension of the physical names that may stand for its id (3: materials, 2: borders;
  // see idOfName), 0 for ids that are never named.
  int namesDimension;
};

// Every query, in the order that help lists them.
const std::vector<QueryKind>& queryKinds();
// The query of `name`; nothing for a name that is none.
const QueryKind* findQueryKind(std::string_view name);

// An id as a mesh file's reader reads an int (decimal, an optional sign, within 32 bits), for a
// program's arguments; nothing for text that is not one.
std::optional<std::int32_t> parseId(std::string_view text);

// The node ids that share an element with `node`, ascending: row `node` of neighbours(mesh),
// found without building the adjacency of the whole mesh. Throws what neighbours throws, and
// std::out_of_range (requireNodeId) for a node that is not a node of the mesh.
std::vector<std::int32_t> neighboursOf(const Mesh& mesh, std::int32_t node);

// The id that the file's physical name `name` gives to the material or border that a query of
// `kind` takes: `meshtool query t5.msh material "The volume"`. Throws std::out_of_range, saying
// which names the file has, when none of the kind's dimension is `name` or two ids share it, and
// std::invalid_argument for a kind whose ids have no names (node ids).
std::int32_t idOfName(const Mesh& mesh, const QueryKind& kind, std::string_view name);

// Runs `kind` on `ids` (kind.idCount of them, which is checked): node ids are checked with
// requireNodeId first. Throws std::invalid_argument for the wrong number of ids.
std::vector<std::int32_t> runQuery(const Mesh& mesh, const QueryKind& kind,
                                   const std::vector<std::int32_t>& ids);

}  // namespace meshprobe
