// Every C++ exception that the library documents becomes one Python exception, translated here
// once for the whole module.

#include <cerrno>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include "Bindings.h"
#include "meshprobe/Exceptions.h"

namespace py = pybind11;

namespace meshprobe::python {

namespace {

const char* const kFormatErrorDoc =
    "A mesh file whose content the reader cannot take (a ValueError).\n\n"
    "Attributes: file (the path), line and column (1-based, for a text file; None for a binary\n"
    "one), offset (the byte offset, for a binary file; None for a text one).";

const char* const kWriteErrorDoc =
    "A mesh file that cannot be written (a full disk, a directory that cannot be written, a\n"
    "closed pipe); the target is left as it was. Both an OSError and a ValueError.";

py::object moduleError(const char* name) {
  return py::module_::import("meshprobe._meshprobe").attr(name);
}

void raiseFormatError(const MeshFormatError& error) {
  const py::object type = moduleError("MeshFormatError");
  py::object instance = type(error.what());
  instance.attr("file") = error.file();
  // A text reader counts lines from 1; line 0 marks the byte offset of a binary file.
  if (error.line() > 0) {
    instance.attr("line") = error.line();
    instance.attr("column") = error.column();
  } else {
    instance.attr("offset") = error.offset();
  }
  PyErr_SetObject(type.ptr(), instance.ptr());
}

void translate(std::exception_ptr pending) {
  try {
    std::rethrow_exception(pending);
  } catch (const py::error_already_set&) {
    throw;  // a Python error on its way back: pybind11 restores it
  } catch (const py::builtin_exception&) {
    throw;  // pybind11's own (type_error, value_error, ...) keep their types
  } catch (const MeshFormatError& error) {
    raiseFormatError(error);
  } catch (const MeshWriteError& error) {
    PyErr_SetString(moduleError("MeshWriteError").ptr(), error.what());
  } catch (const FileNotFoundException& error) {
    // With its errno and file name, as Python's own open() gives them; a directory or an
    // unreadable file stays a FileNotFoundError, as the library reports them all alike.
    const int number = error.errorNumber != 0 ? error.errorNumber : ENOENT;
    const py::tuple arguments = py::make_tuple(number, error.what(), error.file);
    PyErr_SetObject(PyExc_FileNotFoundError, arguments.ptr());
  } catch (const std::out_of_range& error) {
    PyErr_SetString(PyExc_IndexError, error.what());
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception& error) {
    // std::invalid_argument, std::length_error and the rest: the caller's input was refused.
    PyErr_SetString(PyExc_ValueError, error.what());
  }
}

py::object newErrorType(const char* name, const char* doc, const py::handle& bases,
                        const py::dict& attributes) {
  PyObject* type = PyErr_NewExceptionWithDoc(name, doc, bases.ptr(), attributes.ptr());
  if (type == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(type);
}

}  // namespace

void bindErrors(py::module_& module) {
  py::dict formatAttributes;
  for (const char* attribute : {"file", "line", "column", "offset"})
    formatAttributes[attribute] = py::none();
  module.attr("MeshFormatError") = newErrorType("meshprobe.MeshFormatError", kFormatErrorDoc,
                                                PyExc_ValueError, formatAttributes);
  // A write failure is the system's (OSError, as Python's own file writes raise); it is a
  // ValueError too, the class of every other error of the library.
  const py::tuple writeBases =
      py::make_tuple(py::handle(PyExc_OSError), py::handle(PyExc_ValueError));
  module.attr("MeshWriteError") =
      newErrorType("meshprobe.MeshWriteError", kWriteErrorDoc, writeBases, py::dict());
  py::register_exception_translator(&translate);
}

}  // namespace meshprobe::python
