#pragma once

#include <memory>
#include <optional>
#include <string>

#include "meshprobe/MeshLoader.h"

namespace meshprobe {

// The formats of the readers of the store.
enum class StoreFormat { Aneu, Neu };

// The reader that the meshprobe program picks for `path`: ANEU where ".aneu" occurs anywhere in
// it, otherwise NEU where ".neu" does; nothing for any other path.
std::optional<StoreFormat> storeFormatOf(const std::string& path);

// Loads `path` into a new store, quietly: without the progress lines that LoadMesh prints. The
// format is `format`, or the one the program picks for the path. Throws what LoadMesh throws
// (FileNotFoundException, MeshFormatError, std::length_error), and std::invalid_argument for a
// path that selects no reader.
std::unique_ptr<MeshLoader> readMesh(const std::string& path,
                                     std::optional<StoreFormat> format = std::nullopt);

}  // namespace meshprobe
