#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "meshprobe/Mesh.h"

class MeshLoader;

namespace meshfuzz {

// Loads `size` bytes of `data` as a mesh file with `loader`, a fresh reader, and then exercises
// every operation of the store on what was loaded (also after a load that failed part-way: the
// records read until then stay). The documented error types of the readers and of the store
// operations are expected; anything else, and every result that contradicts what the operation
// promises, aborts, which libFuzzer reports as a finding.
//
// The same bytes are also read by `readCompact`, the compact mesh's reader of the format, which
// must refuse exactly the inputs that the store's reader refuses, with the same error, and
// otherwise give the store's tables; its queries, adjacency, refinement, geometry and
// conversions must agree with the store's.
using CompactReader = meshprobe::Mesh (*)(const std::string& path);
void loadAndExercise(MeshLoader& loader, CompactReader readCompact, const std::uint8_t* data,
                     std::size_t size);

// What loadAndExercise does after the load, for a store made otherwise (from a compact mesh, say);
// `loaded` tells whether the load ran to its end.
void exercise(MeshLoader& loader, bool loaded);

// The bytes as a file of their own, whose path `use` gets; standard output is silenced meanwhile.
void withMemoryFile(const std::uint8_t* data, std::size_t size,
                    const std::function<void(const std::string&)>& use);

// Runs `run` with standard output silenced.
void silencingOutput(const std::function<void()>& run);

// Runs `operation`; a documented error type of the library ends it and makes the call return
// false, any other exception is a finding.
bool tolerating(const char* name, const std::function<void()>& operation);

// Aborts unless every id of the mesh's tables names one of its nodes and the tables agree in
// size; `format` names the reader in the finding.
void requireConsistent(const meshprobe::Mesh& mesh, const char* format);

// Whether the two meshes hold the same tables, coordinates compared bit for bit.
bool sameTables(const meshprobe::Mesh& a, const meshprobe::Mesh& b);

// Aborts with `what` as a finding unless `holds`.
void require(bool holds, const std::string& what);

// The round trip of `mesh` through `format`: `write` writes it, `readBack` reads what it wrote,
// and the tables must come back as they were. A mesh that the format cannot hold is refused
// (tolerated, see above): false, and nothing more is checked.
bool requireRoundTrip(const meshprobe::Mesh& mesh, const std::string& format,
                      const std::function<void()>& write,
                      const std::function<meshprobe::Mesh()>& readBack);

// The same for a writer of a stream, read back from a file in memory.
bool requireStreamRoundTrip(const meshprobe::Mesh& mesh, const std::string& format,
                            const std::function<void(std::ostream&)>& write,
                            const std::function<meshprobe::Mesh(const std::string&)>& read);

}  // namespace meshfuzz
