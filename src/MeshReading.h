#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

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
  MeshTokenizer(std::string fileName, std::string text);

  // Each read gives what formatted extraction of an int or a double in the classic locale gives
  // for the same token, and throws MeshFormatError where that extraction would fail.
  int readInt(const Expected& expected);
  double readDouble(const Expected& expected);

  // How many records of `numbersPerRecord` numbers the rest of the text could hold at most: a
  // table reserves no more than this, whatever count the file announces.
  std::size_t recordsThatFit(long long announced, long long numbersPerRecord) const;

  // "FILE:LINE:COLUMN" of the token read last, or of the token that starts at `offset`.
  std::string whereLastToken() const;
  std::string whereOffset(std::size_t offset) const;
  std::size_t lastTokenOffset() const { return lastTokenOffset_; }

  const std::string& fileName() const { return fileName_; }

 private:
  struct Token {
    const char* begin;
    const char* end;
  };

  Token nextToken(const Expected& expected);
  [[noreturn]] void fail(const Expected& expected, const Token& token) const;
  struct LineColumn {
    long long line;
    long long column;
  };
  LineColumn lineAndColumn(std::size_t offset) const;

  std::string fileName_;
  std::string text_;
  const char* cursor_;
  const char* end_;
  std::size_t lastTokenOffset_ = 0;
};

// Reads the whole file into memory; throws FileNotFoundException when it cannot be opened for
// reading or names a directory.
std::string readMeshFile(const std::string& fileName);

// The frame that every format shares: open test, first message, the format's own sections,
// summit marking, the last two messages.
void loadMeshFile(MeshLoader& store, const std::string& fileName,
                  const std::function<void(MeshTokenizer&)>& readSections);

// Throws std::length_error for a negative section count, as a reservation of that size would.
// The check comes where the table is reserved, after the whole header; `countOffset` keeps
// where the count stands for the message.
void requireNonNegativeCount(const MeshTokenizer& tokenizer, const char* what, long long count,
                             std::size_t countOffset);

struct Node;
struct FiniteElement;
struct BoundaryFiniteElement;

// Record readers that both formats share. Each appends `count` records read from `in` (none for
// a count of 0 or less), numbering them as the formats do: nodes from 1, behind the placeholder
// node that a load puts in front of them; elements and boundary elements from 0.
void appendNodes(MeshTokenizer& in, std::vector<Node>& nodes, long long count);
void appendElements(MeshTokenizer& in, std::vector<FiniteElement>& elements, long long count,
                    long long idsPerRecord);
void appendBoundaryElements(MeshTokenizer& in, std::vector<BoundaryFiniteElement>& bfes,
                            long long count, long long idsPerRecord);
