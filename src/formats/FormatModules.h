#pragma once

#include <string>

#include "meshprobe/Mesh.h"

// The readers and writers of the compact mesh, one module per format (src/formats/<format>/);
// meshprobe::read and meshprobe::write choose among them. A reader throws FileNotFoundException
// when the file cannot be opened and MeshFormatError (or std::length_error for a negative
// count) for malformed content, with the same messages as the store's reader of the format.
namespace meshprobe {

// ANEU: the header's second value of the element and boundary sections is the width of their
// tables, kept also for a section without records (0 for a negative value, whose records hold
// no node ids).
Mesh readAneu(const std::string& path);

// NEU: four node ids per element and per boundary record.
Mesh readNeu(const std::string& path);

}  // namespace meshprobe
