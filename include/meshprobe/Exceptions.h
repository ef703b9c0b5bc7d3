#pragma once

#include <exception>
#include <stdexcept>
#include <string>

// Raised by a reader whose mesh file cannot be opened for reading. The text is fixed on purpose:
// callers that want the path add it themselves.
class FileNotFoundException : public std::exception {
 public:
  std::string error;

  FileNotFoundException() : error("Cannot open file or it does not exist!") {}
  virtual ~FileNotFoundException() = default;

  const char* what() const noexcept override { return error.c_str(); }
};

// Raised by a reader that finds content it cannot take as the next number of its format. The
// message reads "FILE:LINE:COLUMN: expected WHAT, found TEXT".
class MeshFormatError : public std::runtime_error {
 public:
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

 private:
  std::string file_;
  long long line_;
  long long column_;
};
