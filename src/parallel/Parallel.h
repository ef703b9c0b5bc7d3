#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

// Stand-in for the engine's parallel loops, with their interface, until they land: the chunks
// run in order on the caller's thread.
namespace meshprobe::parallel {

constexpr std::size_t chunkCount(std::size_t items, std::size_t grain) {
  const std::size_t size = std::max<std::size_t>(grain, 1);
  return items / size + (items % size != 0 ? 1 : 0);
}

template <typename F>
void forEachChunk(std::size_t items, std::size_t grain, F&& f) {
  const std::size_t size = std::max<std::size_t>(grain, 1);
  for (std::size_t chunk = 0; chunk < chunkCount(items, size); ++chunk)
    f(chunk * size, std::min(items, chunk * size + size), chunk);
}

template <typename T, typename F, typename C>
T reduceChunks(std::size_t items, std::size_t grain, T init, F&& chunkValue, C&& combine) {
  std::vector<std::optional<T>> values(chunkCount(items, grain));
  forEachChunk(items, grain, [&](std::size_t begin, std::size_t end, std::size_t chunk) {
    values[chunk].emplace(chunkValue(begin, end, chunk));
  });
  for (std::optional<T>& value : values) init = combine(std::move(init), std::move(*value));
  return init;
}

}  // namespace meshprobe::parallel
