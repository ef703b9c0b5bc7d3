#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "meshprobe/Mesh.h"

class MeshLoader;

// Compares the compact mesh with the store on the same mesh: the tables, and every operation
// that both offer. Each function returns a description of the first difference, or an empty
// string when there is none. Plain C++, so that the fuzz targets use it too.
namespace comparison {

// The error of `operation` as "TYPE: MESSAGE" for the error types of the readers and the
// operations, or "" when it returns. Other exceptions pass through.
std::string errorOf(const std::function<void()>& operation);

// The records a store holds, to compare two stores: node rows to the bit, element and boundary
// records with their tags.
std::string storeRows(MeshLoader& store);

// Two compact meshes: every table, the widths of tables without records only if `emptyWidths`.
std::string meshDifference(const meshprobe::Mesh& a, const meshprobe::Mesh& b,
                           bool emptyWidths = true);

// Node rows (coordinates to the bit, summit flags), element and boundary ids, materials and
// borders. The store's record ids are not compared: a load makes them the positions.
std::string tableDifference(const meshprobe::Mesh& mesh, MeshLoader& store);

// Every query on the ids that the first `queriedRecords` records of each table name and on ids
// that none names; adjacency; the volume and flatness of every element, whose store side runs on
// a copy with its edge list. Errors must agree: the same type, and the same message where both
// sides name the operation alike (geometry); adjacency's messages differ in its name only.
std::string operationDifference(const meshprobe::Mesh& mesh, MeshLoader& store,
                                std::size_t queriedRecords = 64);

// Refines a copy of `mesh` and runs Insertion on `store`, then compares the tables, or that both
// refuse alike. The store is changed.
std::string refinementDifference(const meshprobe::Mesh& mesh, MeshLoader& store);

}  // namespace comparison
