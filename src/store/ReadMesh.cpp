/*
 * Picks a loader by the format given or, failing that, by the path, and returns it loaded, with no
 * progress stream.
 */
#include "meshprobe/ReadMesh.h"

#include <stdexcept>

#include "meshprobe/AneuMeshLoader.h"
#include "meshprobe/NeuMeshLoader.h"

namespace meshprobe {

std::optional<StoreFormat> storeFormatOf(const std::string& path) {
  // The whole path is searched, not just its ending, and .aneu is tried first: "old.neu/part.aneu"
  // is Aneu.
  if (path.find(".aneu") != std::string::npos) return StoreFormat::Aneu;
  if (path.find(".neu") != std::string::npos) return StoreFormat::Neu;
  return std::nullopt;
}

namespace {

template <typename Reader>
std::unique_ptr<MeshLoader> loadQuietly(const std::string& path) {
  auto reader = std::make_unique<Reader>();
  reader->LoadMesh(path, nullptr);
  return reader;
}

}  // namespace

std::unique_ptr<MeshLoader> readMesh(const std::string& path, std::optional<StoreFormat> format) {
  // A format passed in wins over the path.
  if (!format) format = storeFormatOf(path);
  if (!format) {
    throw std::invalid_argument(path +
                                ": no reader for this path (it names neither .aneu nor .neu)");
  }
  if (*format == StoreFormat::Aneu) return loadQuietly<AneuMeshLoader>(path);
  return loadQuietly<NeuMeshLoader>(path);
}

}  // namespace meshprobe
