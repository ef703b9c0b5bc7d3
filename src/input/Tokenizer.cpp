/*
 * Cuts a mesh text at white space and converts the tokens to integers, doubles or words for the
 * section readers. The read methods take their token from nextToken, which moves cursor_ forward
 * and notes the token's start in lastTokenOffset_. A numeric conversion must use up the whole
 * token, or fail throws MeshFormatError. Line and column are counted only when a message needs
 * them, from a byte offset and origin_. loadMeshFile drives a load: it opens the text, runs the
 * caller's section reader and then marks boundary nodes.
 */
#include "input/Tokenizer.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <locale>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "meshprobe/Exceptions.h"
#include "meshprobe/MeshLoader.h"
#include "meshprobe/ShownText.h"

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

std::string quoteToken(const char* begin, const char* end) {
  return meshprobe::quotedToken(std::string_view(begin, static_cast<std::size_t>(end - begin)));
}

// Stream extraction accepts one leading '+', which std::from_chars does not; a second sign after
// it makes the token malformed for both.
const char* skipPlus(const char* begin, const char* end) {
  // "+5" gives the 5 and "+-5" gives nullptr, but a lone "+" gives `end`, so callers must test for
  // both nullptr and an empty rest.
  if (begin == end || *begin != '+') return begin;
  ++begin;
  if (begin != end && (*begin == '-' || *begin == '+')) return nullptr;
  return begin;
}

// The rare values that from_chars refuses as out of range (underflow to zero or a denormal, for
// instance) are decided by stream extraction itself, so both always agree.
bool extractWithStream(const char* begin, const char* end, double& value) {
  std::istringstream stream(std::string(begin, end));
  // A new stream takes the global locale, which may use another decimal mark.
  stream.imbue(std::locale::classic());
  stream >> value;
  // fail() has to be asked first, since peek() on a stream already at its end sets failbit. The
  // peek refuses a token with bytes left over.
  return !stream.fail() && stream.peek() == std::char_traits<char>::eof();
}

}  // namespace

// A negative number means none, and recordNumber counts only with a record: "node", 2, "element",
// 7 gives "node 2 of element 7".
std::string Expected::describe() const {
  std::string text = field;
  if (fieldNumber >= 0) text += " " + std::to_string(fieldNumber);
  if (record != nullptr) {
    text += " of ";
    text += record;
    if (recordNumber >= 0) text += " " + std::to_string(recordNumber);
  }
  return text;
}

// text_ must view owned_, not the parameter, which has been moved from; owned_ therefore has to be
// initialized before text_, and text_ before the two pointers.
MeshTokenizer::MeshTokenizer(std::string fileName, MeshText text)
    : fileName_(std::move(fileName)),
      owned_(std::move(text)),
      text_(owned_.view()),
      cursor_(text_.data()),
      end_(text_.data() + text_.size()) {}

// Copies no text: the piece views the bytes of `whole`, which must stay alive as long as the piece
// reads.
MeshTokenizer::MeshTokenizer(const MeshTokenizer& whole, std::size_t offset,
                             const TextOrigin& origin)
    : fileName_(whole.fileName_),
      owned_(std::string()),
      text_(whole.text_),
      origin_(origin),
      cursor_(text_.data() + std::min(offset, text_.size())),
      end_(text_.data() + text_.size()) {}

// Built at the first call without a lock, so it must be called before threads share the tokenizer,
// as readRecordChunks does.
const TextChunks& MeshTokenizer::chunks() {
  if (!chunks_) chunks_ = std::make_shared<const TextChunks>(text_);
  return *chunks_;
}

TextPosition MeshTokenizer::positionOf(std::size_t offset) const {
  return positionFrom(text_, std::min(offset, text_.size()), origin_);
}

// A token comes back empty only at the end of the text, and that fails here, so callers always get
// at least one byte. The cursor stops on the separator behind the token.
MeshTokenizer::Token MeshTokenizer::nextToken(const Expected& expected) {
  while (cursor_ != end_ && isBlank(*cursor_)) ++cursor_;
  const char* const begin = cursor_;
  while (cursor_ != end_ && !isBlank(*cursor_)) ++cursor_;
  const Token token{begin, cursor_};
  lastTokenOffset_ = static_cast<std::size_t>(begin - text_.data());
  if (token.begin == token.end) fail(expected, token);
  return token;
}

int MeshTokenizer::readIntToken(const Expected& expected) {
  int value = 0;
  const Token token = nextToken(expected);
  const char* const digits = skipPlus(token.begin, token.end);
  if (digits == nullptr || digits == token.end) fail(expected, token);
  const auto [stop, error] = std::from_chars(digits, token.end, value);
  // The second test refuses "12abc" and "3.5", where from_chars succeeds on the leading digits.
  if (error != std::errc() || stop != token.end) fail(expected, token);
  return value;
}

long long MeshTokenizer::readLongLongToken(const Expected& expected) {
  const Token token = nextToken(expected);
  const char* const digits = skipPlus(token.begin, token.end);
  if (digits == nullptr || digits == token.end) fail(expected, token);
  long long value = 0;
  const auto [stop, error] = std::from_chars(digits, token.end, value);
  if (error != std::errc() || stop != token.end) fail(expected, token);
  return value;
}

// The view points into the text and is valid only as long as that is.
std::string_view MeshTokenizer::readWord(const Expected& expected) {
  const Token token = nextToken(expected);
  return {token.begin, static_cast<std::size_t>(token.end - token.begin)};
}

double MeshTokenizer::readDouble(const Expected& expected) {
  const Token token = nextToken(expected);
  const char* const number = skipPlus(token.begin, token.end);
  if (number == nullptr || number == token.end) fail(expected, token);
  // from_chars also takes "inf" and "nan", which stream extraction refuses.
  const char* const first = *number == '-' ? number + 1 : number;
  // Looking behind the minus refuses "-inf" too, and a lone "-" is caught before `first` is read.
  if (first == token.end || !(isDigit(*first) || *first == '.')) fail(expected, token);
  double value = 0.0;
  const auto [stop, error] = std::from_chars(number, token.end, value, std::chars_format::general);
  if (error == std::errc() && stop == token.end) return value;
  // `stop` goes unchecked here because extractWithStream makes its own whole-token test; an
  // overflow such as 1e999 fails there as well.
  if (error == std::errc::result_out_of_range && extractWithStream(token.begin, token.end, value))
    return value;
  fail(expected, token);
}

// An upper bound, so that a wrong count cannot ask for more memory than the text could fill:
// 1000000000 announced records of 3 numbers with 600 bytes left give 600 / 6 + 1 = 101.
std::size_t MeshTokenizer::recordsThatFit(long long announced, long long numbersPerRecord) const {
  if (announced <= 0) return 0;
  // Every number takes at least one byte and is followed by a separator, but for the last one.
  const auto perRecord = static_cast<std::size_t>(std::max(1LL, numbersPerRecord)) * 2;
  const std::size_t left = static_cast<std::size_t>(end_ - cursor_);
  return std::min(static_cast<std::size_t>(announced), left / perRecord + 1);
}

std::string MeshTokenizer::whereOffset(std::size_t offset) const {
  const TextPosition at = positionOf(offset);
  return fileName_ + ":" + std::to_string(at.line) + ":" + std::to_string(at.column);
}

void MeshTokenizer::fail(const Expected& expected, const Token& token) const {
  const TextPosition at = positionOf(static_cast<std::size_t>(token.begin - text_.data()));
  const std::string found =
      token.begin == token.end ? "end of file" : quoteToken(token.begin, token.end);
  throw MeshFormatError(fileName_, at.line, at.column, expected.describe(), found);
}

void MeshTokenizer::failAt(std::size_t offset, const std::string& expected,
                           const std::string& found) const {
  const TextPosition at = positionOf(offset);
  throw MeshFormatError(fileName_, at.line, at.column, expected, found);
}

void loadMeshFile(MeshLoader& store, const std::string& fileName, std::ostream* progress,
                  const std::function<void(MeshTokenizer&)>& readSections) {
  MeshTokenizer tokenizer(fileName, MeshText::fromFile(fileName));
  if (progress != nullptr)
    *progress << "File " << fileName << " was opened successfully!" << std::endl;

  // Must come before the boundary lookup, which needs the filled store. The callback receives only
  // the tokenizer, so it has to reach the store itself.
  readSections(tokenizer);

  const std::set<int> allBNodes = store.getBoundaryNodesId();
  for (Node& node : store.Get_Nodes()) {
    if (allBNodes.count(node.id) != 0) node.is_summit = true;
  }
  // Returns only after the marking, which must happen with or without progress output.
  if (progress == nullptr) return;
  *progress << "Net was loaded successfully!" << std::endl;
  *progress << "File was closed successfully!" << std::endl;
}

void requireNonNegativeCount(const MeshTokenizer& tokenizer, const char* what, long long count,
                             std::size_t countOffset) {
  // Zero passes. A negative count throws std::length_error, not MeshFormatError, located by
  // countOffset because the cursor is already past the count.
  if (count >= 0) return;
  throw std::length_error(tokenizer.whereOffset(countOffset) + ": " + what + " " +
                          std::to_string(count) + " is negative (vector::reserve)");
}
