// The tokenizer must read every token exactly as formatted stream extraction in the classic locale
// reads it, and refuse every token that extraction would not take whole.
#include "input/Tokenizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <limits>
#include <locale>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "meshprobe/Exceptions.h"
#include "meshprobe/ShownText.h"

namespace {

using testsupport::operator<<;  // cases print by name

// The oracle: extraction of the whole token, or nothing when extraction fails or stops early.
template <typename Number>
std::optional<Number> extract(const std::string& token) {
  // The string goes in whole, with its length, so a NUL byte inside a token reaches the stream
  // too.
  std::istringstream stream(token);
  // The classic locale fixes the decimal point and rules out digit grouping, whatever the global
  // locale is.
  stream.imbue(std::locale::classic());
  Number value{};
  stream >> value;
  // Two checks are needed. "abc" or an overflowing "1e400" sets the fail state, while "5x"
  // extracts 5 without failure and shows only by the x still waiting that the token was not taken
  // whole.
  if (stream.fail() || stream.peek() != std::char_traits<char>::eof()) return std::nullopt;
  return value;
}

// Comparing bits tells -0.0 from 0.0, which == treats as equal.
std::uint64_t bitsOf(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The expectation passed where a test does not look at the wording of the error.
const Expected kAnyNumber{"number"};

enum class Outcome { kTaken, kRefused };
// Unqualified names for the two outcomes, so that the rows of the table can use them directly.
constexpr Outcome kTaken = Outcome::kTaken;
constexpr Outcome kRefused = Outcome::kRefused;

struct Spelling {
  const char* name;
  std::string token;
  // What extraction does with the whole token: written down so that the table also checks the
  // oracle and a spelling cannot pass by both sides refusing it for the same wrong reason.
  Outcome asInt;
  // Kept apart from the int outcome because many spellings differ: "1." and "1e5" are refused as
  // ints and taken as doubles.
  Outcome asDouble;
};

// GoogleTest finds this overload by the argument's type and prefers it to its own generic printer,
// so a failure report shows the token itself in quotes.
void PrintTo(const Spelling& spelling, std::ostream* out) {
  *out << '"' << spelling.token << '"';
}

// Each spelling runs through both tests below, once as an int and once as a double.
class TokenSpelling : public testing::TestWithParam<Spelling> {};

// Checks in two steps: the stream has to agree with the table first, then the tokenizer with the
// stream. An error in a row therefore shows as a wrong table and is not blamed on the tokenizer.
TEST_P(TokenSpelling, ReadIntMatchesStreamExtraction) {
  const Spelling& spelling = GetParam();
  const std::optional<int> expected = extract<int>(spelling.token);
  ASSERT_EQ(expected.has_value(), spelling.asInt == kTaken)
      << "the stream disagrees with the table";

  MeshTokenizer tokenizer("spelling.aneu", spelling.token);
  if (expected) {
    EXPECT_EQ(tokenizer.readInt(kAnyNumber), *expected);
  } else {
    EXPECT_THROW(tokenizer.readInt(kAnyNumber), MeshFormatError);
  }
}

// Works as the int test does, but compares bit patterns, so a result off by the last binary digit
// or with the wrong sign of zero fails.
TEST_P(TokenSpelling, ReadDoubleMatchesStreamExtractionBitForBit) {
  const Spelling& spelling = GetParam();
  const std::optional<double> expected = extract<double>(spelling.token);
  ASSERT_EQ(expected.has_value(), spelling.asDouble == kTaken)
      << "the stream disagrees with the table";

  MeshTokenizer tokenizer("spelling.aneu", spelling.token);
  if (expected) {
    const double value = tokenizer.readDouble(kAnyNumber);
    EXPECT_EQ(bitsOf(value), bitsOf(*expected)) << value << " instead of " << *expected;
  } else {
    EXPECT_THROW(tokenizer.readDouble(kAnyNumber), MeshFormatError);
  }
}

// Many rows sit on a boundary. 9007199254740993 is 2^53 + 1, halfway between two doubles: it
// rounds to the even neighbour ...992, and the same number with a tiny fraction added must round
// up to ...994. 2.4e-324 is less than half the smallest denormal, so it becomes zero, and
// underflow like this is taken while overflow is refused. Four hundred ones with e-400 give about
// 0.111, so neither the digit count nor the exponent decides the range alone.
INSTANTIATE_TEST_SUITE_P(
    Spellings, TokenSpelling,
    testing::Values(
        Spelling{"Zero", "0", kTaken, kTaken}, Spelling{"PlainInt", "42", kTaken, kTaken},
        Spelling{"PlusSign", "+5", kTaken, kTaken}, Spelling{"MinusSign", "-5", kTaken, kTaken},
        Spelling{"PlusZero", "+0", kTaken, kTaken},
        Spelling{"MinusZero", "-0", kTaken, kTaken},  // -0.0 as a double: the bits tell
        Spelling{"LeadingZeros", "007", kTaken, kTaken},
        Spelling{"NegativeLeadingZeros", "-007", kTaken, kTaken},
        Spelling{"ManyLeadingZeros", "00000000000000000000000000000001", kTaken, kTaken},
        Spelling{"NoFractionDigits", "1.", kRefused, kTaken},
        Spelling{"NoIntegerDigits", ".5", kRefused, kTaken},
        Spelling{"NegativeNoIntegerDigits", "-.5", kRefused, kTaken},
        Spelling{"PlusNoIntegerDigits", "+.5", kRefused, kTaken},
        Spelling{"LeadingZerosFraction", "-000.250", kRefused, kTaken},
        Spelling{"Exponent", "1e5", kRefused, kTaken},
        Spelling{"UpperNegativeExponent", "1E-3", kRefused, kTaken},
        Spelling{"PlusExponent", "1e+5", kRefused, kTaken},
        Spelling{"SignedMantissaAndExponent", "-2.5e+10", kRefused, kTaken},
        Spelling{"ExponentLeadingZeros", "1e0005", kRefused, kTaken},
        Spelling{"PointThenExponent", "2.e3", kRefused, kTaken},
        Spelling{"LongMantissa", "3.14159265358979323846264338327950288419716939937510", kRefused,
                 kTaken},
        Spelling{"LongMantissaHalfway", "9007199254740993", kRefused, kTaken},
        Spelling{"LongMantissaHalfwayAndMore", "9007199254740993.0000000000000000000001", kRefused,
                 kTaken},
        Spelling{"TinyMantissaBigExponent", "0.000000000000000000000000000000000000000000000001e48",
                 kRefused, kTaken},
        Spelling{"IntMax", "2147483647", kTaken, kTaken},
        Spelling{"IntMin", "-2147483648", kTaken, kTaken},
        Spelling{"IntMaxPlusOne", "2147483648", kRefused, kTaken},
        Spelling{"IntMinMinusOne", "-2147483649", kRefused, kTaken},
        Spelling{"TwentyDigits", "12345678901234567890", kRefused, kTaken},
        Spelling{"DoubleMax", "1.7976931348623157e308", kRefused, kTaken},
        Spelling{"AboveDoubleMax", "1.7976931348623159e308", kRefused, kRefused},
        Spelling{"Denormal", "1e-310", kRefused, kTaken},
        Spelling{"SmallestDenormal", "4.9e-324", kRefused, kTaken},
        Spelling{"UnderflowToZero", "2.4e-324", kRefused, kTaken},
        Spelling{"FarUnderflow", "1e-400", kRefused, kTaken},
        Spelling{"NegativeFarUnderflow", "-1e-400", kRefused, kTaken},
        Spelling{"Overflow", "1e400", kRefused, kRefused},
        Spelling{"NegativeOverflow", "-1e400", kRefused, kRefused},
        Spelling{"ExponentOfManyDigits", "1e0000000000000000000000000000000000005", kRefused,
                 kTaken},
        Spelling{"ZeroWithHugeExponent", "0e99999999999999999999", kRefused, kTaken},
        Spelling{"NegativeZeroExponent", "-0e-5", kRefused, kTaken},
        Spelling{"HugeNegativeExponent", "1e-99999999999999999999", kRefused, kTaken},
        Spelling{"HugePositiveExponent", "1e99999999999999999999", kRefused, kRefused},
        Spelling{"FourHundredDigitsScaledDown", std::string(400, '1') + "e-400", kRefused, kTaken},
        Spelling{"FourHundredZerosScaledUp", "0." + std::string(400, '0') + "1e400", kRefused,
                 kTaken},
        Spelling{"PlusMinus", "+-5", kRefused, kRefused},
        Spelling{"MinusPlus", "-+5", kRefused, kRefused},
        Spelling{"DoubleMinus", "--5", kRefused, kRefused},
        Spelling{"DoublePlus", "++5", kRefused, kRefused},
        Spelling{"Word", "abc", kRefused, kRefused}, Spelling{"Inf", "inf", kRefused, kRefused},
        Spelling{"NegativeInf", "-inf", kRefused, kRefused},
        Spelling{"Infinity", "infinity", kRefused, kRefused},
        Spelling{"NaN", "nan", kRefused, kRefused}, Spelling{"Hex", "0x10", kRefused, kRefused},
        Spelling{"ExponentWithoutDigits", "1e", kRefused, kRefused},
        Spelling{"ExponentSignWithoutDigits", "1e-", kRefused, kRefused},
        Spelling{"ExponentOnly", "e5", kRefused, kRefused},
        Spelling{"PointExponent", ".e5", kRefused, kRefused},
        Spelling{"LonePoint", ".", kRefused, kRefused},
        Spelling{"LoneMinus", "-", kRefused, kRefused},
        Spelling{"LonePlus", "+", kRefused, kRefused},
        Spelling{"TwoPoints", "1.5.3", kRefused, kRefused},
        Spelling{"Comma", "1,5", kRefused, kRefused},
        Spelling{"FractionalExponent", "1e5.3", kRefused, kRefused},
        Spelling{"TrailingLetter", "5x", kRefused, kRefused},
        Spelling{"TrailingNul", std::string("5\0", 2), kRefused, kRefused}),
    [](const testing::TestParamInfo<Spelling>& info) { return std::string(info.param.name); });

// Every white-space character of the classic locale separates tokens, alone or mixed.
class Separator : public testing::TestWithParam<const char*> {};

// The separator also stands before the first token and after the last. The fourth read finds
// nothing but white space and must fail instead of returning a value.
TEST_P(Separator, SplitsTokens) {
  const std::string separator = GetParam();
  MeshTokenizer tokenizer("spaces.neu",
                          separator + "12" + separator + "-3.5" + separator + "+7" + separator);
  EXPECT_EQ(tokenizer.readInt(kAnyNumber), 12);
  EXPECT_EQ(tokenizer.readDouble(kAnyNumber), -3.5);
  EXPECT_EQ(tokenizer.readInt(kAnyNumber), 7);
  EXPECT_THROW(tokenizer.readInt(kAnyNumber), MeshFormatError);
}

// The six characters each appear alone, then CR LF as a pair and a mixture of them all. No name
// generator is given, so GoogleTest numbers these cases by position from 0.
INSTANTIATE_TEST_SUITE_P(WhiteSpace, Separator,
                         testing::Values(" ", "\t", "\n", "\r\n", "\v", "\f", "\r",
                                         "  \t \r\n\r\n \v\f\t "));

// The message shows where the offending token starts (1-based line and byte column), what was
// expected and what stood there.
struct ErrorCase {
  const char* name;
  std::string text;
  // Must equal the number of tokens before the bad one: with a smaller count the final read would
  // succeed, with a larger one the failure would come too early.
  int goodNumbersBefore;  // read as doubles before the failing read
  // The braces in the table show how the wording is built: {"node id", 4, "element", 41} reads
  // "node id 4 of element 41", a -1 leaves out the first number, and a lone name stands by itself.
  Expected expected;
  long long line;
  // A tab counts as one byte, so after "\t3 " the next token starts at column 4.
  long long column;
  std::string message;
};

class ErrorMessage : public testing::TestWithParam<ErrorCase> {};

// The message holds the position as text and the exception holds it as numbers; both are checked,
// so they cannot drift apart.
TEST_P(ErrorMessage, NamesFileLineColumnExpectationAndFinding) {
  const ErrorCase& error = GetParam();
  MeshTokenizer tokenizer("dir/mesh.aneu", error.text);
  // Reading as doubles lets one loop step over ints and fractions alike.
  for (int i = 0; i < error.goodNumbersBefore; ++i) tokenizer.readDouble(kAnyNumber);
  try {
    // The failing read is for an int, which is why "4.5" and "-2147483649" are errors here
    // although both are valid doubles.
    tokenizer.readInt(error.expected);
    FAIL() << "no error";
  } catch (const MeshFormatError& thrown) {
    EXPECT_EQ(thrown.what(), error.message);
    EXPECT_EQ(thrown.file(), "dir/mesh.aneu");
    EXPECT_EQ(thrown.line(), error.line);
    EXPECT_EQ(thrown.column(), error.column);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Positions, ErrorMessage,
    testing::Values(ErrorCase{"FirstToken",
                              "abc 1",
                              0,
                              {"node count"},
                              1,
                              1,
                              "dir/mesh.aneu:1:1: expected node count, found \"abc\""},
                    ErrorCase{"LaterLine",
                              "4 3\n0 0 0\n  1 x 0\n",
                              6,
                              {"y coordinate", -1, "node", 2},
                              3,
                              5,
                              "dir/mesh.aneu:3:5: expected y coordinate of node 2, found \"x\""},
                    ErrorCase{"CrlfLines",
                              "1 4\r\n5 1 2\r\n\r\n\t3 4.5\r\n",
                              6,
                              {"node id", 4, "element", 41},
                              4,
                              4,
                              "dir/mesh.aneu:4:4: expected node id 4 of element 41, found \"4.5\""},
                    ErrorCase{"EndOfFileAfterLineEnd",
                              "1 2\n",
                              2,
                              {"boundary count"},
                              2,
                              1,
                              "dir/mesh.aneu:2:1: expected boundary count, found end of file"},
                    ErrorCase{"EndOfFileInLine",
                              "1 2",
                              2,
                              {"boundary count"},
                              1,
                              4,
                              "dir/mesh.aneu:1:4: expected boundary count, found end of file"},
                    ErrorCase{"EmptyText",
                              "",
                              0,
                              {"node count"},
                              1,
                              1,
                              "dir/mesh.aneu:1:1: expected node count, found end of file"},
                    ErrorCase{"IntOverflow",
                              "7\n -2147483649",
                              1,
                              {"border id", -1, "boundary element", 0},
                              2,
                              2,
                              "dir/mesh.aneu:2:2: expected border id of boundary element 0, found "
                              "\"-2147483649\""},
                    // A binary or runaway token is shortened and its unprintable bytes escaped.
                    ErrorCase{"UnprintableBytes",
                              std::string("\x01\xff\0z", 4),
                              0,
                              {"node count"},
                              1,
                              1,
                              "dir/mesh.aneu:1:1: expected node count, found \"\\x01\\xff\\x00z\""},
                    ErrorCase{"LongToken",
                              std::string(100, '7') + "x",
                              0,
                              {"node count"},
                              1,
                              1,
                              "dir/mesh.aneu:1:1: expected node count, found \"" +
                                  std::string(40, '7') + "...\""}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

TEST(ErrorMessage, DoubleReadNamesTheCoordinate) {
  MeshTokenizer tokenizer("m.neu", "6\n0 0 nan\n");
  tokenizer.readInt(kAnyNumber);
  tokenizer.readDouble(kAnyNumber);
  tokenizer.readDouble(kAnyNumber);
  try {
    tokenizer.readDouble({"z coordinate", -1, "node", 1});
    FAIL() << "no error";
  } catch (const MeshFormatError& thrown) {
    EXPECT_STREQ(thrown.what(), "m.neu:2:5: expected z coordinate of node 1, found \"nan\"");
  }
}

// Random doubles of every magnitude, printed in the ways a mesh writer might print them, read back
// from one text exactly as stream extraction reads them.
TEST(RandomComparison, DoublesInManyPrintedFormsReadAsTheStreamReadsThem) {
  // A fixed seed gives the same tokens on each run with the same standard library, so a failure
  // can be repeated.
  std::mt19937_64 random(20261220);
  std::uniform_int_distribution<std::uint64_t> anyBits;
  // Up to 20 significant digits goes past the 17 that identify a double, so long tokens appear as
  // well as heavily rounded ones.
  std::uniform_int_distribution<int> precision(1, 20);
  std::uniform_int_distribution<int> style(0, 3);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  const char* const separators[] = {" ", "\n", "\r\n", "\t", "  "};

  std::ostringstream text;
  text.imbue(std::locale::classic());
  std::vector<std::string> tokens;
  for (int i = 0; i < 20000; ++i) {
    double value = 0.0;
    // Even rounds take 64 random bits as a double, which reaches all exponents, denormals
    // included. Odd rounds scale a number between -1 and 1 by a power of ten from 1e-9 to 1e10,
    // nearer to ordinary coordinates.
    if (i % 2 == 0) {
      const std::uint64_t bits = anyBits(random);
      std::memcpy(&value, &bits, sizeof value);
      // Infinities and NaNs have no numeric spelling to test. They take one exponent pattern of
      // 2048, so only a handful of rounds are lost.
      if (!std::isfinite(value)) continue;
    } else {
      value = unit(random) * std::pow(10.0, static_cast<double>(precision(random) - 10));
    }
    // A new stream for each token, because scientific, showpos and the like stay set on a stream
    // and would leak into the next form.
    std::ostringstream token;
    token.imbue(std::locale::classic());
    token << std::setprecision(precision(random));
    switch (style(random)) {
      case 0:
        break;
      case 1:
        token << std::scientific;
        break;
      case 2:
        // Prints forms such as "+1.5E+07", with a plus sign and a capital E.
        token << std::showpos << std::uppercase << std::scientific;
        break;
      default:
        // Fixed notation writes out all integer digits, over 300 for the largest doubles, so from
        // 1e30 on the default form is kept.
        if (std::fabs(value) < 1e30) token << std::fixed;
        break;
    }
    token << value;
    // A value near the largest double may round up to an overflow at a low precision: such a
    // token is malformed, and the tokenizer must refuse it on its own.
    if (!extract<double>(token.str())) {
      // The largest double at precision 1, for example, prints as "2e+308", which is out of range.
      // Such a token gets its own tokenizer and stays out of the common text, where it would break
      // off the sequence of reads.
      MeshTokenizer alone("random.aneu", token.str());
      EXPECT_THROW(alone.readDouble(kAnyNumber), MeshFormatError) << token.str();
      continue;
    }
    tokens.push_back(token.str());
    text << token.str() << separators[i % 5];
  }
  // Guards against the loop dropping so many tokens that the comparison below would prove little.
  ASSERT_GT(tokens.size(), 15000u);

  MeshTokenizer tokenizer("random.aneu", text.str());
  // One tokenizer reads the whole text, so a token taken too short or too long would put all later
  // ones out of step. The assertions therefore stop at the first difference.
  for (const std::string& token : tokens) {
    const std::optional<double> expected = extract<double>(token);
    ASSERT_TRUE(expected.has_value()) << token;
    const double value = tokenizer.readDouble(kAnyNumber);
    ASSERT_EQ(bitsOf(value), bitsOf(*expected)) << token;
  }
}

// The word-at-a-time path takes plain ints of up to 7 digits with 8 bytes of text ahead, so only
// a long text reaches it: random signed ints of 1 to 8 digits, leading zeros among them, read
// from one text exactly as stream extraction reads them, most of them through that path.
TEST(RandomComparison, ShortIntsInALongTextReadAsTheStreamReadsThem) {
  std::mt19937_64 random(1234567);
  // Eight digits is one more than the fast path takes, so both routes get used. The largest token,
  // 99999999, still fits an int, so the stream accepts each one.
  std::uniform_int_distribution<int> digitCount(1, 8);
  std::uniform_int_distribution<int> digit(0, 9);
  std::uniform_int_distribution<int> sign(0, 5);
  const char* const separators[] = {" ", "\n", "\r\n", "\t", "  ", "\n\n\t"};

  std::string text;
  std::vector<std::string> tokens;
  for (int i = 0; i < 30000; ++i) {
    // The sign is drawn twice: about one token in six gets a minus, 5 in 36 get a plus, and the
    // other 25 in 36 have none.
    std::string token = sign(random) == 0 ? "-" : sign(random) == 0 ? "+" : "";
    const int count = digitCount(random);
    // The first digit may be zero as well, which is where the leading zeros come from.
    for (int d = 0; d < count; ++d) token += static_cast<char>('0' + digit(random));
    tokens.push_back(token);
    text += token + separators[i % 6];
  }

  MeshTokenizer tokenizer("random.aneu", text);
  std::size_t fast = 0;
  for (const std::string& token : tokens) {
    const std::optional<int> expected = extract<int>(token);
    ASSERT_TRUE(expected.has_value()) << token;
    int value = 0;
    // When readPlainInt returns false it must have left the token unread, since readInt then has
    // to take the same token from its start. A digit consumed by the failed attempt would show as
    // a wrong value.
    if (tokenizer.readPlainInt(value)) {
      ++fast;
    } else {
      value = tokenizer.readInt(kAnyNumber);
    }
    ASSERT_EQ(value, *expected) << token;
  }
  // After the last token only a separator is left, so another read has to fail.
  EXPECT_THROW(tokenizer.readInt(kAnyNumber), MeshFormatError);
  // Unsigned tokens of at most 7 digits are about 61% of all (25/36 times 7/8), so half is a bound
  // they can pass without the signed ones. Without this check the test could succeed through
  // readInt alone.
  EXPECT_GT(fast, tokens.size() / 2) << "the word-at-a-time path was hardly reached";
}

TEST(RandomComparison, IntsInAndOutOfRangeReadAsTheStreamReadsThem) {
  std::mt19937_64 random(7);
  // Up to 2^40 either way, so about one draw in 512 fits an int and the rest must be refused. The
  // narrow distribution covers the values that do fit.
  std::uniform_int_distribution<long long> wide(-(1LL << 40), 1LL << 40);
  std::uniform_int_distribution<int> narrow(std::numeric_limits<int>::min(),
                                            std::numeric_limits<int>::max());
  for (int i = 0; i < 5000; ++i) {
    const long long value = i % 2 == 0 ? wide(random) : narrow(random);
    // A plus is added only to values that are not negative, as "+-5" would be malformed for
    // another reason than its range.
    const std::string token = (i % 3 == 0 && value >= 0 ? "+" : "") + std::to_string(value);
    const std::optional<int> expected = extract<int>(token);
    // Each token is a text of its own, so the number ends at the end of the text and not at a
    // separator.
    MeshTokenizer tokenizer("random.neu", token);
    if (expected) {
      ASSERT_EQ(tokenizer.readInt(kAnyNumber), *expected) << token;
    } else {
      ASSERT_THROW(tokenizer.readInt(kAnyNumber), MeshFormatError) << token;
    }
  }
}

// What stands at an offset of a text without tokens (XML), as the readers show it: the rest of the
// line, quoted and escaped as a token is, cut after a few bytes, or the end of the file.
struct TextAtCase {
  const char* name;
  std::string text;
  // Counted in bytes from 0, unlike the 1-based columns in the error messages. It may lie at or
  // past the end of the text, and both cases read "end of file".
  std::size_t offset;
  std::string shown;
};

class TextAt : public testing::TestWithParam<TextAtCase> {};

TEST_P(TextAt, ShowsTheRestOfTheLineAsATokenIs) {
  EXPECT_EQ(meshprobe::quotedTextAt(GetParam().text, GetParam().offset), GetParam().shown);
}

// In "<a b>" offset 3 is the b, so "b>" is shown and the next line is not. Of 30 x's the first 20
// are kept, then three dots, a shorter cut than the 40 bytes of a token. The two bytes of a UTF-8
// letter are escaped one by one.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextAt,
    testing::Values(TextAtCase{"AtTheEnd", "<a>", 3, "end of file"},
                    TextAtCase{"PastTheEnd", "<a>", 9, "end of file"},
                    TextAtCase{"StopsAtTheLineEnd", "<a b>\n<c>", 3, "\"b>\""},
                    TextAtCase{"CutAfterTwentyBytes", "<" + std::string(30, 'x'), 1,
                               "\"" + std::string(20, 'x') + "...\""},
                    TextAtCase{"UnprintableBytesEscaped", "<\x01\x7f\xc3\xa9>", 1,
                               "\"\\x01\\x7f\\xc3\\xa9>\""}),
    [](const testing::TestParamInfo<TextAtCase>& info) { return info.param.name; });

}  // namespace
