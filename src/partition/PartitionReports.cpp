// What `meshtool partition` prints: the parts' sizes, the edge cut and the balance, and the files
// written, as text and as JSON.
#include <nlohmann/json.hpp>

#include "formats/TextOutput.h"
#include "meshprobe/Partition.h"

namespace meshprobe {

// The part lines follow partSizes and not parts, and number the parts from 0: sizes {5, 4} give
// "part 0: 5 elements" and "part 1: 4 elements". With no files the text ends after them.
std::string partitionText(const Partition& partition, const std::vector<std::string>& files) {
  std::string text;
  text += "parts: " + std::to_string(partition.parts) + "\n";
  text += "edge cut: " + std::to_string(partition.edgeCut) + "\n";
  text += "largest part: " + std::to_string(partition.largestPart()) + "\n";
  text += "smallest part: " + std::to_string(partition.smallestPart()) + "\n";
  text += "imbalance: " + numberText(partition.imbalance()) + "\n";
  for (std::size_t part = 0; part < partition.partSizes.size(); ++part)
    text += "part " + std::to_string(part) + ": " + std::to_string(partition.partSizes[part]) +
            " elements\n";
  for (const std::string& file : files) text += "written: " + file + "\n";
  return text;
}

std::string partitionJson(const Partition& partition, const std::vector<std::string>& files) {
  // The ordered variant prints the keys in the order they are assigned below; the plain json type
  // would sort them by name.
  nlohmann::ordered_json json;
  json["parts"] = partition.parts;
  json["edge_cut"] = partition.edgeCut;
  json["largest_part"] = partition.largestPart();
  json["smallest_part"] = partition.smallestPart();
  json["imbalance"] = partition.imbalance();
  json["part_sizes"] = partition.partSizes;
  json["files"] = files;
  // File names may hold bytes that are not UTF-8. The replace handler writes U+FFFD for them,
  // where the default strict handler would throw.
  return json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace meshprobe
