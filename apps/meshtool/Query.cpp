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
  if (name.empty()) throw CLI::ValidationError("no query given (" + kindNames(", ") + ")");
  if (const meshprobe::QueryKind* kind = meshprobe::findQueryKind(name)) return *kind;
  throw CLI::ValidationError("query", "unknown query " + name + " (" + kindNames(", ") + ")");
}

// Text that can only mean a number: an optional sign and digits.
bool numberShaped(const std::string& value) {
  const std::size_t digits = value.find_first_not_of("+-") == 1 ? 1 : 0;
  return value.size() > digits &&
         value.find_first_not_of("0123456789", digits) == std::string::npos;
}

// The ids, or for a value that is no number where the kind's ids have names, a name to be looked
// up once the mesh is loaded: its position in the ids, whose entry stays 0 until then.
struct QueryIds {
  std::vector<std::int32_t> ids;
  std::vector<std::pair<std::size_t, std::string>> names;
};

QueryIds idsOf(const meshprobe::QueryKind& kind, const std::vector<std::string>& values) {
  if (values.size() != kind.idCount) {
    throw CLI::ValidationError(
        "query", std::string(kind.name) + " takes " + std::to_string(kind.idCount) + " id" +
                     (kind.idCount == 1 ? "" : "s") + ", got " + std::to_string(values.size()));
  }
  QueryIds query;
  for (const std::string& value : values) {
    const std::optional<std::int32_t> id = meshprobe::parseId(value);
    if (!id && kind.namesDimension != 0 && !numberShaped(value)) {
      query.names.emplace_back(query.ids.size(), value);
    } else if (!id) {
      throw CLI::ValidationError("query", "expected a 32-bit integer id, found " + value);
    }
    query.ids.push_back(id.value_or(0));
  }
  return query;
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
  QueryIds ids = idsOf(kind, query.values);
  const meshprobe::Mesh mesh = session.load();
  for (const auto& [position, name] : ids.names)
    ids.ids[position] = meshprobe::idOfName(mesh, kind, name);
  return session.doing("querying", [&] {
    print(kind, ids.ids, meshprobe::runQuery(mesh, kind, ids.ids), session.options().json);
    return kSuccess;
  });
}

Action defineQuery(CLI::App& command, CommonOptions& options) {
  const auto query = std::make_shared<QueryOptions>();
  addInput(command, options, "MESH");
  // Not required as CLI11 requires them: kindOf and idsOf say in words what is missing.
  command.add_option("QUERY", query->kind, kindNames(" or "));
  command.add_option("IDS", query->values,
                     "the query's ids; for a material or border, also its name");
  addJson(command, options);
  addFormatOptions(command, options, false);
  return [query](Session& session) { return runQuery(*query, session); };
}

}  // namespace

Subcommand query() {
  return {"query", "elements, boundary elements or nodes that match",
          "meshtool query MESH (material ID|NAME | nodes A B C | edge A B | border ID|NAME | "
          "border-nodes ID|NAME | neighbours NODE) [--json] [--from FORMAT]",
          defineQuery};
}

}  // namespace meshtool
