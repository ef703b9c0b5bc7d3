// The text of a mesh file as the readers get it: a regular file is mapped with a zero byte behind
// its end; anything else is read in chunks, and a text is refused at the first byte that no mesh
// text holds.
#include "input/MeshText.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "FifoWriter.h"
#include "TestSupport.h"
#include "meshprobe/Exceptions.h"

namespace {

using testsupport::operator<<;  // cases print by name

using testsupport::FifoWriter;
using testsupport::TempDir;

std::size_t pageSize() {
  return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Digits and blanks, never a zero byte, so that a zero read behind the text comes from behind it.
std::string textOfSize(std::size_t size) {
  std::string text;
  for (std::size_t i = 0; i < size; ++i) text += i % 4 == 3 ? ' ' : static_cast<char>('1' + i % 9);
  return text;
}

struct MappedSize {
  const char* name;
  std::size_t pages;
  long extra;  // bytes beyond (or short of) the whole pages
};

class MappedFile : public testing::TestWithParam<MappedSize> {};

// The tokenizer's scans stop at the zero byte behind the text; for a file of whole pages that
// byte lies on a page of its own, which must be mapped too.
TEST_P(MappedFile, HoldsTheFileFollowedByAZeroByte) {
  const std::size_t size = GetParam().pages * pageSize() + GetParam().extra;
  const TempDir dir;
  const std::string content = textOfSize(size);
  const MeshText text = MeshText::fromFile(dir.write("mesh.aneu", content));

  ASSERT_EQ(text.size(), size);
  EXPECT_EQ(text.view(), content);
  const auto behind = reinterpret_cast<std::uintptr_t>(text.data() + size);
  void* const pageBehind = reinterpret_cast<void*>(behind & ~(pageSize() - 1));
  ASSERT_EQ(::msync(pageBehind, pageSize(), MS_ASYNC), 0)
      << "the byte behind the text is not mapped";
  EXPECT_EQ(text.data()[size], '\0');
}

INSTANTIATE_TEST_SUITE_P(Sizes, MappedFile,
                         testing::Values(MappedSize{"OnePage", 1, 0}, MappedSize{"TwoPages", 2, 0},
                                         MappedSize{"SixteenPages", 16, 0},
                                         MappedSize{"OneByteShortOfAPage", 1, -1},
                                         MappedSize{"OneByteOverAPage", 1, 1},
                                         MappedSize{"OneByte", 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// A text that arrives through a FIFO: every byte that a mesh text may hold is taken, and the
// first that it may not stops the reading with its position.
struct StreamCase {
  const char* name;
  std::string bytes;
  // Empty: the text is taken whole. Otherwise the message after "PATH:".
  std::string refusal;
};

class StreamedText : public testing::TestWithParam<StreamCase> {};

TEST_P(StreamedText, IsTakenWholeOrRefusedAtTheFirstBinaryByte) {
  const StreamCase& stream = GetParam();
  const TempDir dir;
  const std::string path = dir.path() + "/stream.aneu";
  FifoWriter writer(path, stream.bytes);
  try {
    const MeshText text = MeshText::fromFile(path);
    EXPECT_EQ(stream.refusal, "") << "taken whole";
    EXPECT_EQ(text.view(), stream.bytes);
    EXPECT_EQ(text.data()[text.size()], '\0');
  } catch (const MeshFormatError& error) {
    EXPECT_EQ(error.what(), path + ":" + stream.refusal);
  }
  writer.finish();
}

const std::string kMeshStart = "4 3\n0 0 0\n1 0";  // 13 bytes: the next is at line 3, column 4

StreamCase refusedAfterMeshStart(const char* name, char byte, const char* shown) {
  return {name, kMeshStart + byte + "0 1 0\n",
          std::string("3:4: expected mesh text, found byte ") + shown + " at offset 13"};
}

// 40,000 lines of 6 bytes: far beyond the first chunk that a stream is read in.
const std::string kLongText = [] {
  std::string text;
  for (int i = 0; i < 40000; ++i) text += "0 0 0\n";
  return text;
}();

INSTANTIATE_TEST_SUITE_P(
    Bytes, StreamedText,
    testing::Values(
        StreamCase{"WholeMesh", "4 3\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 4\n5 1 2 3 4\n0 3\n", ""},
        StreamCase{"EveryWhiteSpace", "1\t2\n3\v4\f5\r6\r\n7 ", ""},
        // Text behind the last record may be in any encoding.
        StreamCase{"BytesFromTheUpperHalf", "0 3 0 4 0 3 \xc3\xa9t\xc3\xa9 \x80\xff", ""},
        StreamCase{"Empty", "", ""}, StreamCase{"LongText", kLongText, ""},
        refusedAfterMeshStart("Nul", '\0', "0x00"),
        refusedAfterMeshStart("StartOfHeading", '\x01', "0x01"),
        refusedAfterMeshStart("Backspace", '\x08', "0x08"),
        refusedAfterMeshStart("ShiftOut", '\x0e', "0x0e"),
        refusedAfterMeshStart("Escape", '\x1b', "0x1b"),
        refusedAfterMeshStart("UnitSeparator", '\x1f', "0x1f"),
        refusedAfterMeshStart("Delete", '\x7f', "0x7f"),
        StreamCase{"FirstByte", std::string("\0\0\0\0", 4),
                   "1:1: expected mesh text, found byte 0x00 at offset 0"},
        StreamCase{"BeyondTheFirstChunk", kLongText + "12\x02 0 0\n",
                   "40001:3: expected mesh text, found byte 0x02 at offset 240002"},
        StreamCase{"OnlyTheFirstCounts", "1 2\x03\x04",
                   "1:4: expected mesh text, found byte 0x03 at offset 3"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StreamedBinary, IsTakenWholeWithItsZeroBytes) {
  const TempDir dir;
  const std::string path = dir.path() + "/stream.msh";
  const std::string bytes("\x00\x01\x7f\xff\x00 2", 7);
  FifoWriter writer(path, bytes);
  const MeshText text = MeshText::fromFile(path, MeshText::Content::kBinary);
  writer.finish();
  EXPECT_EQ(text.view(), bytes);
}

TEST(DevNull, IsAnEmptyText) {
  EXPECT_EQ(MeshText::fromFile("/dev/null").size(), 0u);
}

}  // namespace
