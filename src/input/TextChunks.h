#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "input/MeshText.h"

// Where counting lines for a position may start: the line that `offset` lies on, and where that
// line starts. The start of a text is {0, 1, 0}.
struct TextOrigin {
  std::size_t offset = 0;
  long long line = 1;
  std::size_t lineStart = 0;
};

// The position of `offset` (at or behind origin.offset) in `text`, counted from `origin`: what
// positionInText gives, without a scan from the start of the text.
TextPosition positionFrom(std::string_view text, std::size_t offset, const TextOrigin& origin);

// A text cut into chunks of about `bytes` bytes, each boundary moved forward to the start of the
// next token (a run of bytes that are not white space), with the tokens and line ends before
// every chunk. The bounds depend on the text alone; the counting runs in parallel. The text
// readers find a record's place in the file by its token number with it, and parse the records
// of a section chunk by chunk.
class TextChunks {
 public:
  static constexpr std::size_t kChunkBytes = 1 << 20;

  // kChunkBytes, unless a test set another size (meshprobe::parallel::setTextChunkBytes).
  static std::size_t chunkBytes();

  explicit TextChunks(std::string_view text, std::size_t bytes = chunkBytes());

  std::size_t size() const { return begins_.size() - 1; }
  std::uint64_t tokens() const { return tokensBefore_.back(); }
  // How many tokens start before byte `offset`.
  std::uint64_t tokensBefore(std::size_t offset) const;
  // Where token `index` (from 0) starts; the text's end for an index of tokens() or more.
  std::size_t offsetOfToken(std::uint64_t index) const;
  // The number of the first token of the chunk after the one that holds token `index`.
  std::uint64_t nextChunkStart(std::uint64_t index) const;
  // Where the token that starts at `offset` ends.
  std::size_t tokenEnd(std::size_t offset) const;
  // Where lines may be counted from for a position at or behind `offset`.
  TextOrigin originBefore(std::size_t offset) const;

 private:
  std::size_t chunkOf(std::size_t offset) const;
  std::size_t chunkOfToken(std::uint64_t index) const;

  std::string_view text_;
  std::vector<std::size_t> begins_;  // one more than the chunks: the text's end
  std::vector<std::uint64_t> tokensBefore_;
  std::vector<TextOrigin> origins_;
};
