#include "input/TextChunks.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "parallel/Parallel.h"

namespace {

// The white space of the tokenizer: blank, tab, line feed, vertical tab, form feed, return.
bool isBlank(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// What a chunk holds: its tokens (those that start in it), its line ends, and the offset behind
// its last line end (0 when it has none).
struct ChunkCounts {
  std::uint64_t tokens = 0;
  long long lineEnds = 0;
  std::size_t lineStart = 0;
};

// Eight bytes at a time: the top bit of each byte of the word says whether that byte is white
// space, or a line feed. Each test is exact for every byte (no borrow crosses a byte), and bytes
// from 0x80 up are never white space.
constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kTops = 0x8080808080808080;

std::uint64_t zeroBytes(std::uint64_t word) {
  return ~(((word & ~kTops) + ~kTops) | word) & kTops;
}

// The number of bytes whose top bit is set.
int topBitCount(std::uint64_t tops) {
  return static_cast<int>((((tops >> 7) * kOnes) >> 56) & 0xff);
}

std::uint64_t blankBytes(std::uint64_t word) {
  const std::uint64_t low = word & ~kTops;
  const std::uint64_t fromTab = (low + (0x80 - '\t') * kOnes) & kTops;
  const std::uint64_t pastReturn = (low + (0x80 - '\r' - 1) * kOnes) & kTops;
  return ((fromTab & ~pastReturn) | zeroBytes(word ^ (' ' * kOnes))) & ~word;
}

ChunkCounts countChunk(std::string_view text, std::size_t begin, std::size_t end) {
  ChunkCounts counts;
  // A chunk other than the first starts at a token; the first may start with white space.
  bool blankBefore = true;
  std::size_t at = begin;
#if defined(__SSE2__)
  // Sixteen bytes at a time: every byte's test gives 0xff or 0, a token start or a line feed
  // adds one to its byte's counter, and the counters are summed before they can overflow.
  const __m128i zero = _mm_setzero_si128();
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i beforeTab = _mm_set1_epi8('\t' - 1);
  const __m128i behindReturn = _mm_set1_epi8('\r' + 1);
  const __m128i lineFeed = _mm_set1_epi8('\n');
  __m128i previous = blankBefore ? _mm_set1_epi8(-1) : zero;
  while (at + 16 <= end) {
    __m128i tokenCounters = zero;
    __m128i lineCounters = zero;
    for (int round = 0; round < 255 && at + 16 <= end; ++round, at += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
      // Signed compares: bytes from 0x80 up are negative, below the tab.
      const __m128i blank = _mm_or_si128(
          _mm_cmpeq_epi8(bytes, space),
          _mm_and_si128(_mm_cmpgt_epi8(bytes, beforeTab), _mm_cmplt_epi8(bytes, behindReturn)));
      const __m128i blankBehind =
          _mm_or_si128(_mm_slli_si128(blank, 1), _mm_srli_si128(previous, 15));
      tokenCounters = _mm_sub_epi8(tokenCounters, _mm_andnot_si128(blank, blankBehind));
      previous = blank;
      lineCounters = _mm_sub_epi8(lineCounters, _mm_cmpeq_epi8(bytes, lineFeed));
    }
    const __m128i tokenSums = _mm_sad_epu8(tokenCounters, zero);
    const __m128i lineSums = _mm_sad_epu8(lineCounters, zero);
    counts.tokens += static_cast<std::uint64_t>(_mm_cvtsi128_si32(tokenSums)) +
                     static_cast<std::uint64_t>(_mm_extract_epi16(tokenSums, 4));
    counts.lineEnds += _mm_cvtsi128_si32(lineSums) + _mm_extract_epi16(lineSums, 4);
  }
  blankBefore = _mm_movemask_epi8(previous) >> 15 != 0;
#endif
  for (; at + 8 <= end; at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + at, sizeof word);
    const std::uint64_t blank = blankBytes(word);
    // A token starts at a byte that is not blank behind one that is.
    const std::uint64_t blankBehind = (blank << 8) | (blankBefore ? 0x80 : 0);
    counts.tokens += static_cast<std::uint64_t>(topBitCount(~blank & blankBehind & kTops));
    blankBefore = (blank >> 63) != 0;
    counts.lineEnds += topBitCount(zeroBytes(word ^ ('\n' * kOnes)));
  }
  for (; at < end; ++at) {
    const char c = text[at];
    const bool blank = isBlank(c);
    counts.tokens += static_cast<std::uint64_t>(!blank && blankBefore);
    blankBefore = blank;
    counts.lineEnds += c == '\n' ? 1 : 0;
  }
  // The last line end, looked for once from the chunk's end rather than at every one counted.
  if (counts.lineEnds > 0) {
    const std::string_view chunk = text.substr(begin, end - begin);
    counts.lineStart = begin + chunk.rfind('\n') + 1;
  }
  return counts;
}

// The first token start at or behind `offset`.
std::size_t nextTokenStart(std::string_view text, std::size_t offset) {
  if (offset == 0 || offset >= text.size()) return std::min(offset, text.size());
  while (offset < text.size() && !isBlank(text[offset - 1])) ++offset;
  while (offset < text.size() && isBlank(text[offset])) ++offset;
  return offset;
}

}  // namespace

TextPosition positionFrom(std::string_view text, std::size_t offset, const TextOrigin& origin) {
  if (offset < origin.offset) return positionFrom(text, offset, TextOrigin{});
  const auto from = text.begin() + static_cast<std::ptrdiff_t>(origin.offset);
  const auto at = text.begin() + static_cast<std::ptrdiff_t>(offset);
  const auto lastEnd =
      std::find(std::make_reverse_iterator(at), std::make_reverse_iterator(from), '\n');
  const std::size_t lineStart = lastEnd.base() == from
                                    ? origin.lineStart
                                    : static_cast<std::size_t>(lastEnd.base() - text.begin());
  return {origin.line + std::count(from, at, '\n'), 1 + static_cast<long long>(offset - lineStart)};
}

std::size_t TextChunks::chunkBytes() {
  const std::size_t set = meshprobe::parallel::textChunkBytesSet();
  return set != 0 ? set : kChunkBytes;
}

TextChunks::TextChunks(std::string_view text, std::size_t bytes) : text_(text) {
  begins_.push_back(0);
  while (begins_.back() < text.size()) {
    const std::size_t next = nextTokenStart(text, begins_.back() + std::max<std::size_t>(bytes, 1));
    begins_.push_back(next);
  }
  if (begins_.size() == 1) begins_.push_back(0);  // an empty text: one empty chunk
  std::vector<ChunkCounts> counts(size());
  meshprobe::parallel::forEachChunk(size(), 1, [&](std::size_t, std::size_t, std::size_t chunk) {
    counts[chunk] = countChunk(text, begins_[chunk], begins_[chunk + 1]);
  });
  tokensBefore_.reserve(size() + 1);
  origins_.reserve(size());
  tokensBefore_.push_back(0);
  TextOrigin origin;
  for (std::size_t chunk = 0; chunk < size(); ++chunk) {
    origin.offset = begins_[chunk];
    origins_.push_back(origin);
    tokensBefore_.push_back(tokensBefore_.back() + counts[chunk].tokens);
    origin.line += counts[chunk].lineEnds;
    if (counts[chunk].lineEnds > 0) origin.lineStart = counts[chunk].lineStart;
  }
}

std::size_t TextChunks::chunkOf(std::size_t offset) const {
  // The last chunk that begins at or before `offset`.
  const auto after = std::upper_bound(begins_.begin(), begins_.end() - 1, offset);
  return static_cast<std::size_t>(after - begins_.begin()) - 1;
}

std::uint64_t TextChunks::tokensBefore(std::size_t offset) const {
  offset = std::min(offset, text_.size());
  const std::size_t chunk = chunkOf(offset);
  return tokensBefore_[chunk] + countChunk(text_, begins_[chunk], offset).tokens;
}

// The chunk whose tokens include `index`: the last one with no more tokens before it.
std::size_t TextChunks::chunkOfToken(std::uint64_t index) const {
  const auto after = std::upper_bound(tokensBefore_.begin(), tokensBefore_.end() - 1, index);
  return static_cast<std::size_t>(after - tokensBefore_.begin()) - 1;
}

std::uint64_t TextChunks::nextChunkStart(std::uint64_t index) const {
  return index >= tokens() ? tokens() : tokensBefore_[chunkOfToken(index) + 1];
}

std::size_t TextChunks::tokenEnd(std::size_t offset) const {
  while (offset < text_.size() && !isBlank(text_[offset])) ++offset;
  return offset;
}

std::size_t TextChunks::offsetOfToken(std::uint64_t index) const {
  if (index >= tokens()) return text_.size();
  const std::size_t chunk = chunkOfToken(index);
  std::uint64_t left = index - tokensBefore_[chunk];
  std::size_t at = begins_[chunk];
  bool blankBefore = true;
  // Eight bytes at a time, as countChunk counts them, while the token lies behind them.
  for (; at + 8 <= text_.size(); at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text_.data() + at, sizeof word);
    const std::uint64_t blank = blankBytes(word);
    const std::uint64_t blankBehind = (blank << 8) | (blankBefore ? 0x80 : 0);
    const auto starts = static_cast<std::uint64_t>(topBitCount(~blank & blankBehind & kTops));
    if (starts > left) break;
    left -= starts;
    blankBefore = (blank >> 63) != 0;
  }
  for (;; ++at) {
    const bool blank = isBlank(text_[at]);
    if (!blank && blankBefore) {
      if (left == 0) return at;
      --left;
    }
    blankBefore = blank;
  }
}

TextOrigin TextChunks::originBefore(std::size_t offset) const {
  return origins_[chunkOf(std::min(offset, text_.size()))];
}
