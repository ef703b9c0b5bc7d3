#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The bytes of a mesh file in memory, always followed by one '\0' that is not part of the text:
// the tokenizer's scans stop at it instead of testing for the end at every byte.
//
// A regular file is mapped, not copied: the pages of a file that was read lately are in the page
// cache already, and mapping them costs a small fraction of copying them into fresh memory.
class MeshText {
 public:
  explicit MeshText(std::string text);
  ~MeshText();

  MeshText(MeshText&& other) noexcept;
  MeshText& operator=(MeshText&& other) noexcept;
  MeshText(const MeshText&) = delete;
  MeshText& operator=(const MeshText&) = delete;

  // Reads the whole file; throws FileNotFoundException when it cannot be opened for reading or
  // names a directory.
  static MeshText fromFile(const std::string& fileName);

  const char* data() const { return view_.data(); }
  std::size_t size() const { return view_.size(); }
  std::string_view view() const { return view_; }

 private:
  MeshText(void* mapping, std::size_t mappedBytes, std::size_t textBytes);
  void release() noexcept;

  std::string owned_;
  void* mapping_ = nullptr;
  std::size_t mappedBytes_ = 0;
  std::string_view view_;
};
