// meshtool query: the elements, boundary elements or nodes that match.

#include "meshprobe/Query.h"

#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "meshtool/Subcommand.h"

namespace meshtool {

namespace {

struct QueryOptions {
  std::string kind;
  std::vector<std::string> values;
};

std::string kindNames(const char* last) {
  std::string names;
  const auto& kinds = meshprobe::queryKinds();
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    if (k > 0) names += k + 1 == kinds.size() ? last : ", ";
    names += kinds[k].name;
  }
  return names;
}

const meshprobe::QueryKind& kindOf(const std::string& name) {
  if (const meshprobe::QueryKind* kind = meshprobe::findQueryKind(name)) return *kind;
  throw CLI::ValidationError("query", "unknown query " + name + " (" + kindNames(", ") + ")");
}

std::vector<std::int32_t> idsOf(const meshprobe::QueryKind& kind,
                                const std::vector<std::string>& values) {
  if (values.size() != kind.idCount) {
    throw CLI::ValidationError(
        "query", std::string(kind.name) + " takes " + std::to_string(kind.idCount) + " id" +
                     (kind.idCount == 1 ? "" : "s") + ", got " + std::to_string(values.size()));
  }
  std::vector<std::int32_t> ids;
  for (const std::string& value : values) {
    const std::optional<std::int32_t> id = meshprobe::parseId(value);
    if (!id) throw CLI::ValidationError("query", "expected a 32-bit integer id, found " + value);
    ids.push_back(*id);
  }
  return ids;
}

void print(const meshprobe::QueryKind& kind, const std::vector<std::int32_t>& ids,
           const std::vector<std::int32_t>& found, bool json) {
  if (json) {
    const nlohmann::ordered_json object = {
        {"query", kind.name}, {"arguments", ids}, {"ids", found}};
    std::cout << object.dump() << '\n';
    return;
  }
  std::string line;
  for (const std::int32_t id : found) {
    if (!line.empty()) line += ' ';
    line += std::to_string(id);
  }
  std::cout << line << '\n';
}

int runQuery(const QueryOptions& query, Session& session) {
  const meshprobe::QueryKind& kind = kindOf(query.kind);
  const std::vector<std::int32_t> ids = idsOf(kind, query.values);
  const meshprobe::Mesh mesh = session.load();
  return session.doing("querying", [&] {
    print(kind, ids, meshprobe::runQuery(mesh, kind, ids), session.options().json);
    return kSuccess;
  });
}

Action defineQuery(CLI::App& command, CommonOptions& options) {
  const auto query = std::make_shared<QueryOptions>();
  addInput(command, options, "MESH");
  command.add_option("QUERY", query->kind, kindNames(" or "))->required();
  command.add_option("IDS", query->values, "the query's ids")->required();
  addJson(command, options);
  addFormatOptions(command, options, false);
  return [query](Session& session) { return runQuery(*query, session); };
}

}  // namespace

Subcommand query() {
  return {"query", "elements, boundary elements or nodes that match",
          "meshtool query MESH (material ID | nodes A B C | edge A B | border ID | "
          "border-nodes ID | neighbours NODE) [--json] [--from FORMAT]",
          defineQuery};
}

}  // namespace meshtool
