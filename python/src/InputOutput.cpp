// meshprobe.read and Mesh.write: the library's readers and writers, every format it knows.

#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "Bindings.h"
#include "ProgressRelay.h"
#include "meshprobe/MeshIO.h"

namespace py = pybind11;

namespace meshprobe::python {

namespace {

// Connects meshprobe.read and Mesh.write to the library's reader and writer. Format and encoding
// names from Python are turned into the library's enums first, so an unknown name ends in an
// exception before any file is opened. Both calls then fill an options struct, hook a
// ProgressRelay into it and run the library inside relay.run() with the GIL released. A read wraps
// the new mesh in a MeshHandle together with its file and format name; a write works on a shared
// pointer to the handle's tables.
std::optional<Format> formatOf(const std::optional<std::string>& name) {
  if (!name) return std::nullopt;
  const std::optional<Format> format = formatFromName(*name);
  // No name at all is not an error: it has returned empty above and leaves the choice to the path.
  // Only a name that is given must be one that formatFromName knows.
  if (!format) {
    throw std::invalid_argument("unknown format \"" + *name + "\": expected " +
                                formatNameSentence(FormatUse::Any));
  }
  return format;
}

// Takes the three spellings exactly, so "Base64" is refused. writeMeshFile calls it on every
// write, so a misspelt encoding is an error even when the target is not a VTU file.
WriteOptions::VtuEncoding vtuEncodingOf(const std::string& name) {
  if (name == "base64") return WriteOptions::VtuEncoding::Base64;
  if (name == "compressed") return WriteOptions::VtuEncoding::Compressed;
  if (name == "ascii") return WriteOptions::VtuEncoding::Ascii;
  throw std::invalid_argument("unknown VTU encoding \"" + name +
                              "\": expected base64, compressed or ascii");
}

MeshHandle readMeshFile(const std::filesystem::path& path, const std::optional<std::string>& name,
                        const std::optional<std::string>& materialArray,
                        const std::optional<std::string>& borderArray, const py::object& progress) {
  const std::optional<Format> format = formatOf(name);
  const std::string file = path.string();
  // One relay both supplies the progress hook and runs the read. It is declared before the options
  // that hold the hook, so it outlives them.
  ProgressRelay relay(progress);
  ReadOptions options;
  options.materialArray = materialArray;
  options.borderArray = borderArray;
  options.progress = relay.hook();
  Mesh mesh = relay.run([&] {
    // Other Python threads run while the file is parsed, so code in this block must not touch a
    // Python object without taking the GIL back. The guard ends with the lambda, so the lock is
    // held again when relay.run() goes on.
    const py::gil_scoped_release unlocked;
    return meshprobe::read(file, format, options);
  });
  // read() has refused a path without a format of its own by now.
  const std::optional<Format> used = format ? format : formatFromExtension(file);
  // infoOf later reports these two strings as the mesh's file and format.
  return MeshHandle(std::move(mesh), {file, used ? formatName(*used) : ""});
}

void writeMeshFile(const MeshHandle& handle, const std::filesystem::path& path,
                   const std::optional<std::string>& formatName, const std::string& mshVersion,
                   bool binary, const std::string& vtuEncoding, bool boundary, bool compress,
                   bool sync, const py::object& progress) {
  ProgressRelay relay(progress);
  WriteOptions options;
  options.progress = relay.hook();
  options.mshVersion = mshVersion;
  options.binary = binary;
  options.vtuEncoding = vtuEncodingOf(vtuEncoding);
  options.boundary = boundary;
  options.compress = compress;
  options.sync = sync;
  const std::optional<Format> format = formatOf(formatName);
  // Holds the tables for the whole write: with the GIL released, another Python thread may change
  // or drop the mesh, and this pointer keeps the tables that the write started from alive.
  const std::shared_ptr<const Mesh> tables = handle.share();
  relay.run([&] {
    const py::gil_scoped_release unlocked;
    meshprobe::write(*tables, path.string(), format, options);
  });
}

}  // namespace

void bindInputOutput(py::module_& module, MeshClass& mesh) {
  // The formats and extensions come from the table of formats; pybind11 copies the text.
  const std::string readDoc =
      "Reads a mesh file, quietly, and returns a Mesh.\n\n"
      "path: a str or os.PathLike.\n"
      "format: " +
      formatNameSentence(FormatUse::Read) + "; by default the path's extension\n  (" +
      formatExtensionList(FormatUse::Read) +
      ") decides.\n"
      "material_array, border_array: VTU and legacy VTK: the cell data arrays that hold the "
      "material of\n  every element and the border of every boundary element (meshio writes "
      "\"gmsh:physical\",\n  \"medit:ref\", ...); by default \"material\" and \"border\", as "
      "meshprobe writes them, or ids 0\n  where the file has neither. A named array that the "
      "file lacks is an error.\n" +
      std::string(kProgressDoc) +
      "\n"
      "Raises FileNotFoundError when the file cannot be opened, meshprobe.MeshFormatError for "
      "malformed\ncontent (with file, line, column or offset), ValueError for a format that is "
      "not known or cannot\nbe read.";
  // Each py::arg belongs to a parameter of readMeshFile by position alone. material_array and
  // border_array have the same type, so swapping them here would compile and mix up the two
  // arrays.
  module.def("read", &readMeshFile, py::arg("path"), py::arg("format") = py::none(), py::kw_only(),
             py::arg("material_array") = py::none(), py::arg("border_array") = py::none(),
             py::arg("progress") = py::none(), readDoc.c_str());
  const std::string writeDoc =
      "Writes the mesh to a file; \"-\" is standard output.\n\nformat: " +
      formatNameSentence(FormatUse::Write) +
      "; by default the path's extension decides.\nmsh_version: \"4.1\" or \"2.2\"; binary: binary "
      "MSH.\nvtu_encoding: \"base64\", \"compressed\" or \"ascii\"; boundary: write the boundary "
      "elements as VTU\n  cells too.\ncompress: XDMF: chunked, compressed HDF5 datasets.\n" +
      std::string(kProgressDoc) +
      "\nA "
      "regular file is replaced atomically: written beside the target, then renamed over it, so "
      "a\nfailed write leaves the target as it was. sync: the new file is synced to the disk "
      "before the\nrename; sync=False leaves it to the kernel, as meshio does (faster, but a "
      "power cut soon\nafter may leave the target empty or cut short). Raises "
      "meshprobe.MeshWriteError (an OSError) "
      "when the\nfile cannot be written, ValueError when the format cannot hold the mesh "
      "(quadratic elements in\nNEU, say), before anything is written.";
  // The handle is self, so the first py::arg names the path. binary, boundary, compress and sync
  // are all bool: only their order ties each name and default to its parameter.
  mesh.def("write", &writeMeshFile, py::arg("path"), py::arg("format") = py::none(), py::kw_only(),
           py::arg("msh_version") = "4.1", py::arg("binary") = false,
           py::arg("vtu_encoding") = "base64", py::arg("boundary") = true,
           py::arg("compress") = false, py::arg("sync") = true, py::arg("progress") = py::none(),
           writeDoc.c_str());
}

}  // namespace meshprobe::python
