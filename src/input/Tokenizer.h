#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "input/MeshText.h"
#include "input/TextChunks.h"
#include "parallel/ProgressReport.h"

// Little-endian words are read in MeshTokenizer::leadingDigits.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the tokenizer reads little-endian words");

class MeshLoader;

// What a reader expects at the current position, spelled out only when an error is reported:
// {"x coordinate", -1, "node", 17} reads "x coordinate of node 17",
// {"node id", 3, "element", 41} reads "node id 3 of element 41".
struct Expected {
  const char* field;
  long long fieldNumber = -1;
  const char* record = nullptr;
  long long recordNumber = -1;

  std::string describe() const;
};

// Splits the text of a mesh file into white-space separated numbers. Positions are kept as byte
// offsets; line and column are worked out only for an error message.
class MeshTokenizer {
 public:
  MeshTokenizer(std::string fileName, MeshText text);
  MeshTokenizer(std::string fileName, std::string text)
      : MeshTokenizer(std::move(fileName), MeshText(std::move(text))) {}
  // A tokenizer of the same text that starts at `offset`, for one chunk of a section read in
  // parallel: it reads the tokens of `whole`, which must outlive it, and counts the lines of its
  // messages from `origin`, at or before `offset`.
  MeshTokenizer(const MeshTokenizer& whole, std::size_t offset, const TextOrigin& origin);
  MeshTokenizer(const MeshTokenizer&) = delete;
  MeshTokenizer& operator=(const MeshTokenizer&) = delete;

  // Each read gives what formatted extraction of an int or a double in the classic locale gives
  // for the same token, and throws MeshFormatError where that extraction would fail.
  // Inline in every record loop: nearly every number of a file takes the fast path.
  [[gnu::always_inline]] int readInt(const Expected& expected) {
    int value = 0;
    if (readPlainInt(value)) return value;
    return readIntToken(expected);
  }
  double readDouble(const Expected& expected);
  // An integer of up to 64 bits (MSH's tags and counts), by the same rules as readInt.
  [[gnu::always_inline]] long long readLongLong(const Expected& expected) {
    int value = 0;
    if (readPlainInt(value)) return value;
    return readLongLongToken(expected);
  }
  // The next token as it stands, for the keywords of a format ("$Nodes"); throws at the end.
  std::string_view readWord(const Expected& expected);

  // Where the next token is looked for, as a byte offset, and a jump to another one: for a
  // format that mixes text and binary parts (binary MSH) or skips whole sections.
  std::size_t position() const { return static_cast<std::size_t>(cursor_ - text_.data()); }
  void seek(std::size_t offset) { cursor_ = text_.data() + std::min(offset, text_.size()); }
  // Goes on behind tokens that others read: at `offset`, with the last token at `lastToken`.
  void resumeAt(std::size_t offset, std::size_t lastToken) {
    seek(offset);
    lastTokenOffset_ = lastToken;
  }
  std::string_view text() const { return text_; }
  // The text in chunks, with its tokens counted: made on the first call, for the sections that
  // are read in parallel.
  const TextChunks& chunks();
  // Where the records read tell how far the read has come (RecordChunks.h); none by default.
  void reportTo(meshprobe::parallel::ProgressReport* report) { report_ = report; }
  meshprobe::parallel::ProgressReport* report() const { return report_; }
  // Whether only white space is left; moves past it.
  bool atEnd() {
    while (cursor_ != end_ && isBlank(*cursor_)) ++cursor_;
    return cursor_ == end_;
  }

  // The fast path of readInt, inline for the record loops: takes the next token when it is a
  // plain decimal of at most 7 digits, optionally negative (nearly every int of a mesh file), and
  // gives what readInt gives for it. Returns false, having taken nothing, for any other token;
  // readInt then reads it, or reports it, from the same position.
  [[gnu::always_inline]] bool readPlainInt(int& value) {
    // The text ends in the string's terminating '\0', which is neither blank nor digit.
    const char* scan = cursor_;
    while (isBlank(*scan)) ++scan;
    const char* const tokenBegin = scan;
    const bool negative = *scan == '-';
    if (negative) ++scan;
    if (end_ - scan < 8) return false;  // near the end: readInt does it
    int magnitude = 0;
    const std::ptrdiff_t digits = leadingDigits(scan, magnitude);
    scan += digits;
    if (digits == 0 || digits == 8 || !(scan == end_ || isBlank(*scan))) return false;
    cursor_ = scan;
    lastTokenOffset_ = static_cast<std::size_t>(tokenBegin - text_.data());
    value = negative ? -magnitude : magnitude;
    return true;
  }

  // How many records of `numbersPerRecord` numbers the rest of the text could hold at most: a
  // table reserves no more than this, whatever count the file announces.
  std::size_t recordsThatFit(long long announced, long long numbersPerRecord) const;

  // "FILE:LINE:COLUMN" of the token that starts at `offset`.
  std::string whereOffset(std::size_t offset) const;
  std::size_t lastTokenOffset() const { return lastTokenOffset_; }
  // Throws the MeshFormatError of a value that is well formed but wrong where it stands (a node
  // tag that no node has, a section that ends too early), located at `offset`.
  [[noreturn]] void failAt(std::size_t offset, const std::string& expected,
                           const std::string& found) const;

  const std::string& fileName() const { return fileName_; }

 private:
  struct Token {
    const char* begin;
    const char* end;
  };

  static bool isBlank(char c) {
    return static_cast<unsigned char>(c) <= ' ' && (c == ' ' || (c >= '\t' && c <= '\r'));
  }

  // The number of decimal digits (0 to 8) that the 8 bytes at `text` start with, and the value
  // of those digits in `value`; 8 means that more digits may follow. The eight bytes are looked
  // at together, as one little-endian word: a digit byte d gives d - '0' <= 9 and d + 0x46 <
  // 0x80, every other byte sets the top bit of one of the two, and nothing below the first
  // non-digit carries or borrows, so the bytes behind it cannot disturb the count.
  static std::ptrdiff_t leadingDigits(const char* text, int& value) {
    std::uint64_t word = 0;
    std::memcpy(&word, text, sizeof word);
    constexpr std::uint64_t kZeros = 0x3030303030303030;
    constexpr std::uint64_t kTopBits = 0x8080808080808080;
    const std::uint64_t notDigits = ((word + 0x4646464646464646) | (word - kZeros)) & kTopBits;
    const int count = notDigits == 0 ? 8 : __builtin_ctzll(notDigits) / 8;
    if (count == 0) return 0;
    // The digits moved up to the top bytes behind zero digits: eight digits with leading zeros,
    // combined by pairs, then fours, then all eight, with multiplications.
    std::uint64_t digits = (word - kZeros) << (8 * (8 - count));
    digits = digits * 10 + (digits >> 8);
    digits = (((digits & 0x000000FF000000FF) * (100 + (1000000ULL << 32))) +
              (((digits >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32)))) >>
             32;
    value = static_cast<int>(digits);
    return count;
  }

  Token nextToken(const Expected& expected);
  // readInt and readLongLong for any token but a plain decimal.
  int readIntToken(const Expected& expected);
  long long readLongLongToken(const Expected& expected);
  [[noreturn]] void fail(const Expected& expected, const Token& token) const;

  TextPosition positionOf(std::size_t offset) const;

  std::string fileName_;
  MeshText owned_;
  std::string_view text_;
  TextOrigin origin_;
  std::shared_ptr<const TextChunks> chunks_;
  meshprobe::parallel::ProgressReport* report_ = nullptr;
  const char* cursor_;
  const char* end_;
  std::size_t lastTokenOffset_ = 0;
};

// The frame that every format shares: open test, first message, the format's own sections,
// summit marking, the last two messages, written to `progress` (nowhere for nullptr).
void loadMeshFile(MeshLoader& store, const std::string& fileName, std::ostream* progress,
                  const std::function<void(MeshTokenizer&)>& readSections);

// Throws std::length_error for a negative section count, as a reservation of that size would.
// The check comes where the table is reserved, after the whole header; `countOffset` keeps
// where the count stands for the message.
void requireNonNegativeCount(const MeshTokenizer& tokenizer, const char* what, long long count,
                             std::size_t countOffset);
