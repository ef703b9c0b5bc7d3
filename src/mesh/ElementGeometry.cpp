/*
 * Builds the message for a node id outside the table, negative ids included.
 */
#include "mesh/ElementGeometry.h"

namespace meshprobe::geometry {

std::string nodeIdOutsideTable(long long id, std::size_t size) {
  return "node id " + std::to_string(id) + " is not an index of the node table (size " +
         std::to_string(size) + ")";
}

}  // namespace meshprobe::geometry
