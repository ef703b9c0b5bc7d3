#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

// Raised by a reader whose mesh file cannot be opened for reading. The text is fixed on purpose:
// callers that want the path add it themselves. `file` names the file that could not be opened
// (for a mesh of several files, not always the one given) and `errorNumber` says why (ENOENT,
// EACCES, EISDIR for a directory, ...); both are empty and 0 where the thrower did not know them.
class FileNotFoundException : public std::exception {
 public:
  std::string error;
  std::string file;
  int errorNumber = 0;

  FileNotFoundException() : error("Cannot open file or it does not exist!") {}
  FileNotFoundException(std::string fileName, int number)
      : error("Cannot open file or it does not exist!"),
        file(std::move(fileName)),
        errorNumber(number) {}
  virtual ~FileNotFoundException() = default;

  const char* what() const noexcept override { return error.c_str(); }
};

// Raised by a reader that finds content it cannot take as the next number of its format. The
// message reads "FILE:LINE:COLUMN: expected WHAT, found TEXT" for a text file, and
// "FILE: byte OFFSET: expected WHAT, found TEXT" for a binary one, whose line and column are 0.
class MeshFormatError : public std::runtime_error {
 public:
  MeshFormatError(const std::string& file, unsigned long long offset, const std::string& expected,
                  const std::string& found)
      : std::runtime_error(file + ": byte " + std::to_string(offset) + ": expected " + expected +
                           ", found " + found),
        file_(file),
        line_(0),
        column_(0),
        offset_(offset) {}

  MeshFormatError(const std::string& file, long long line, long long column,
                  const std::string& expected, const std::string& found)
      : std::runtime_error(file + ":" + std::to_string(line) + ":" + std::to_string(column) +
                           ": expected " + expected + ", found " + found),
        file_(file),
        line_(line),
        column_(column) {}

  const std::string& file() const { return file_; }
  long long line() const { return line_; }
  long long column() const { return column_; }
  // The byte offset of a binary file's error; 0 for a text file's.
  unsigned long long offset() const { return offset_; }

 private:
  std::string file_;
  long long line_;
  long long column_;
  unsigned long long offset_ = 0;
};

// Raised when a mesh file cannot be written (a full disk, a directory that cannot be written,
// a closed pipe): "PATH: cannot write: REASON". The target is left as it was.
class MeshWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
