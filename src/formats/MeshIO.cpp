/*
 * Answers questions about formats by searching the rows of formats(), and reads and writes meshes
 * through the functions that a row carries. A format comes from the caller or, failing that, from
 * the path's extension. A write first checks that the format can hold the cells and data arrays,
 * then goes either to the row's stream writer or to its writer of several files. The path overload
 * of write sends single-file formats through the stream overload, which runs the checks for them.
 */
#include "meshprobe/MeshIO.h"

#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <stdexcept>

#include "io/OutputFile.h"
#include "meshprobe/Exceptions.h"
#include "meshprobe/HeldCells.h"

namespace meshprobe {

namespace {

bool isUsedFor(const FormatRow& row, FormatUse which) {
  switch (which) {
    case FormatUse::Any:
      return true;
    case FormatUse::Read:
      return row.readable();
    case FormatUse::Write:
      return row.writable();
  }
  return false;
}

// `last` stands only before the final word: three words with " and " give "a, b and c", and a
// single word is returned bare.
std::string joined(const std::vector<std::string>& words, const char* last = ", ") {
  std::string text;
  for (std::size_t k = 0; k < words.size(); ++k) {
    if (k > 0) text += k + 1 == words.size() ? last : ", ";
    text += words[k];
  }
  return text;
}

std::string noFormatMessage(const std::string& path, FormatUse which) {
  return path + ": no format known for this path (its extension is none of " +
         formatExtensionList(which) + ")";
}

// Data arrays are refused by a format that would drop them.
void requireDataHolder(const FormatRow& row, const WriteOptions& options) {
  if (row.holds.dataArrays || (options.pointData.empty() && options.cellData.empty())) return;
  throw std::invalid_argument("cannot write " + std::string(row.title) +
                              ": it holds no data arrays (VTU and MSH do)");
}

}  // namespace

// Throws for a format without a row, whereas formatName answers "unknown", so formatName can be
// used inside an error message.
const FormatRow& formatRow(Format format) {
  for (const FormatRow& row : formats()) {
    if (row.format == format) return row;
  }
  throw std::invalid_argument("no such format");
}

const char* formatName(Format format) {
  for (const FormatRow& row : formats()) {
    if (row.format == format) return row.name;
  }
  return "unknown";
}

// The match is exact and case-sensitive, against the main name and then the other names of each
// row: "tetgen" and "ele" both give TetGen.
std::optional<Format> formatFromName(const std::string& name) {
  for (const FormatRow& row : formats()) {
    if (name == row.name) return row.format;
    for (const char* other : row.otherNames) {
      if (name == other) return row.format;
    }
  }
  return std::nullopt;
}

std::optional<Format> formatFromExtension(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a directory: "run.1/mesh" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::nullopt;
  // Only the last extension counts, with its dot: "a.msh.vtu" gives ".vtu".
  const std::string extension = path.substr(dot);
  for (const FormatRow& row : formats()) {
    for (const char* known : row.extensions) {
      if (extension == known) return row.format;
    }
  }
  return std::nullopt;
}

std::vector<std::string> formatNames(FormatUse which, bool otherNames) {
  std::vector<std::string> names;
  for (const FormatRow& row : formats()) {
    if (isUsedFor(row, which)) names.emplace_back(row.name);
  }
  if (!otherNames) return names;
  // A second pass puts the other names behind all the main ones instead of beside their own.
  for (const FormatRow& row : formats()) {
    if (!isUsedFor(row, which)) continue;
    for (const char* other : row.otherNames) names.emplace_back(other);
  }
  return names;
}

std::string formatNameList(FormatUse which) {
  return joined(formatNames(which, false));
}

std::string formatExtensionList(FormatUse which) {
  std::vector<std::string> extensions;
  for (const FormatRow& row : formats()) {
    if (!isUsedFor(row, which)) continue;
    for (const char* extension : row.extensions) extensions.emplace_back(extension);
  }
  return joined(extensions);
}

// Other names follow in brackets, as in "tetgen (or ele)", and the last format is joined with "
// and ".
std::string formatNameSentence(FormatUse which) {
  std::vector<std::string> names;
  for (const FormatRow& row : formats()) {
    if (!isUsedFor(row, which)) continue;
    std::string name = row.name;
    std::vector<std::string> others(row.otherNames.begin(), row.otherNames.end());
    if (!others.empty()) name += " (or " + joined(others, " or ") + ")";
    names.push_back(name);
  }
  return joined(names, " and ");
}

void requireQuadraticHeld(Format format) {
  const FormatRow& row = formatRow(format);
  if (row.holds.quadratic) return;
  // For NEU this reads "cannot write NEU: its records hold 4 node ids, and refining makes
  // quadratic elements of 10".
  throw std::invalid_argument(
      "cannot write " + std::string(row.title) + ": " +
      (row.holds.noQuadratic ? row.holds.noQuadratic : "it holds no quadratic elements") +
      ", and refining makes quadratic elements of 10");
}

// Tests the target of a format of several files without writing anything; formats written to a
// stream return at once, since the rule does not concern them.
void requireSetTarget(Format format, const std::string& path) {
  const FormatRow& row = formatRow(format);
  if (!row.writeFiles) return;
  const std::string refusal = path + ": " + row.title + " is " + row.files +
                              ", renamed into place as one set: it cannot go to standard "
                              "output, a device or a FIFO";
  if (path == "-") throw std::invalid_argument(refusal);
  const std::optional<Format> named = formatFromExtension(path);
  const std::size_t dot = path.rfind('.');
  // The extension is cut only when it belongs to this format: for TetGen "out.ele" has the stem
  // "out", while "out.vtu" stays whole and leads to "out.vtu.node". A match also means that a dot
  // was found, so `dot` is valid here.
  const std::string stem = named == format ? path.substr(0, dot) : path;
  std::vector<std::string> files{path};
  for (const char* extension : row.extensions) files.push_back(stem + extension);
  for (const std::string& file : files) {
    struct stat status {};
    // A file that does not exist yet passes, and so does a directory, which this message would not
    // describe.
    if (::stat(file.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode))
      throw std::invalid_argument(refusal);
  }
}

Mesh read(const std::string& path, std::optional<Format> format, const ReadOptions& options) {
  if (!format) format = formatFromExtension(path);
  if (!format) throw std::invalid_argument(noFormatMessage(path, FormatUse::Read));
  const FormatRow& row = formatRow(*format);
  if (!row.readable()) {
    throw std::invalid_argument(path + ": " + row.name +
                                " files are written for viewers, not read");
  }
  return row.read(path, options);
}

// All refusals come before the row's writer is called, so a mesh or option refused here leaves the
// stream untouched.
void write(const Mesh& mesh, std::ostream& out, Format format, const WriteOptions& options) {
  requireVolumeCellsHeld(mesh, format);
  const FormatRow& row = formatRow(format);
  requireDataHolder(row, options);
  if (row.writeStream) return row.writeStream(mesh, out, options);
  if (row.files) {
    throw std::invalid_argument(std::string(row.title) + " meshes are " + row.files +
                                ": write them to a path, not to a stream");
  }
  throw std::invalid_argument(std::string(row.name) + " files are not written");
}

// Lets through standard output, a missing file and anything that is not a regular file; only an
// existing regular file must be writable.
void requireReplaceable(const std::string& path) {
  struct stat status {};
  if (path == "-" || ::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return;
  // Replacing a file by renaming needs no write permission on the file itself, so it is asked for
  // here. The mode bits are tested as well because access() grants root a file of mode 0444, which
  // is refused all the same.
  if (::access(path.c_str(), W_OK) == 0 && (status.st_mode & 0222) != 0) return;
  throw MeshWriteError(path + ": cannot write: Permission denied");
}

void write(const Mesh& mesh, const std::string& path, std::optional<Format> format,
           const WriteOptions& options) {
  requireReplaceable(path);
  if (!format) format = formatFromExtension(path);
  if (!format) throw std::invalid_argument(noFormatMessage(path, FormatUse::Write));
  // Checked before any output is opened; the stream overload repeats it for its direct callers.
  requireVolumeCellsHeld(mesh, *format);
  const FormatRow& row = formatRow(*format);
  // A format of several files writes them beside each other as one set, which refuses a device
  // or a FIFO; standard output is refused here.
  if (row.writeFiles) {
    // Formats of several files never reach the stream overload, so their data arrays are checked
    // here.
    requireDataHolder(row, options);
    if (path == "-") {
      throw std::invalid_argument("-: " + std::string(row.title) + " is " + row.files +
                                  " and cannot go to standard output");
    }
    return row.writeFiles(mesh, path, options);
  }
  writeOutputFile(
      path, [&](std::ostream& out) { write(mesh, out, *format, options); }, options.sync);
}

}  // namespace meshprobe
