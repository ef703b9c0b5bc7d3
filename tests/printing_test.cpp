// The text form of every record and container of records, compared character for character,
// together with the number of flushes: every line end of a form flushes but the two plain
// line-end characters that close the node form.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "TestStore.h"
#include "TestSupport.h"
#include "meshprobe/Structures.h"

namespace {

using testsupport::operator<<;  // cases print by name

using testsupport::CoutCapture;
using testsupport::makeElement;

// Value-initialisation zeroes the plain fields first, so a field that is not set here does not
// vary between runs.
Node makeNode(int id, double x, double y, double z, bool summit) {
  Node node{};
  node.id = id;
  node.x = x;
  node.y = y;
  node.z = z;
  node.is_summit = summit;
  return node;
}

// The inherited fe_id and mat_id are set to values of their own so that printing them by
// mistake shows in the text.
BoundaryFiniteElement makeBoundary(int bfeId, int borderId, std::vector<int> ids) {
  BoundaryFiniteElement bfe{};
  bfe.fe_id = 11;
  bfe.mat_id = 12;
  bfe.bfe_id = bfeId;
  bfe.border_id = borderId;
  bfe.nodes_id = std::move(ids);
  return bfe;
}

// These four strings are copied into the case tables further down while statics are being
// initialised. That runs in order of definition within the file, so they have to stay above the
// tables.
const std::string kPlaceholderText = "Node: 0\nX: 0 Y: 0 Z: 0\nNode is not a summit\n\n";
const std::string kSummitText = "Node: 5\nX: 0.5 Y: 1 Z: -2.25\nNode is a summit\n\n";
// Each id is followed by a space, the last one included, so the id line ends in "9 " before its
// line end. Trimming that space makes the comparison fail.
const std::string kElementText =
    "Finite Element: 0\nId of material it made by: 1\nFinite Element's nodes ids: 2 4 7 9 \n\n";
const std::string kBoundaryText =
    "Boundary Finite Element: 3\nIt's boundary id: 7\nFinite Element's nodes ids: 1 2 4 \n\n";

// A string buffer that counts how often the stream asks it to flush.
class FlushCountingBuffer : public std::stringbuf {
 public:
  int flushes() const { return flushes_; }

 protected:
  // std::ostream::flush, and so std::endl, reaches this override through pubsync, while a plain
  // '\n' never does. The base result is passed on because a return of -1 would set badbit on the
  // stream and later output would be dropped.
  int sync() override {
    ++flushes_;
    return std::stringbuf::sync();
  }

 private:
  int flushes_ = 0;
};

struct PrintCase {
  const char* name;
  // Hands back what operator<< returned, so that a test can check its identity. The lambdas spell
  // out their return type because a deduced one would be std::ostream by value, which cannot be
  // copied.
  std::function<std::ostream&(std::ostream&)> print;
  std::string expected;
  // The total for the whole output, so a container's count is the sum over its records: two nodes
  // give 2 + 2 = 4, two elements 4 + 4 = 8.
  int flushes;
};

class TextFormTest : public testing::TestWithParam<PrintCase> {};

// Comparing addresses shows that the operator returned the very stream it was given, which chained
// output relies on.
TEST_P(TextFormTest, WritesExactlyTheFormAndReturnsTheStream) {
  const PrintCase& c = GetParam();
  std::ostringstream out;
  std::ostream& returned = c.print(out);
  EXPECT_EQ(out.str(), c.expected);
  EXPECT_EQ(&returned, &out);
}

// The text is compared again here because this run goes through a different buffer, and a flush
// count means little if the output itself differs. The buffer is declared before the stream that
// points to it, so it outlives that stream.
TEST_P(TextFormTest, FlushesAtEveryLineEndButThePlainOnes) {
  const PrintCase& c = GetParam();
  FlushCountingBuffer buffer;
  std::ostream out(&buffer);
  c.print(out);
  EXPECT_EQ(buffer.str(), c.expected);
  EXPECT_EQ(buffer.flushes(), c.flushes);
}

// Catches an operator that writes some part to std::cout instead of to its argument. The form
// itself goes to the local stream, so the captured text must be empty.
TEST_P(TextFormTest, WritesNothingToStandardOutput) {
  const PrintCase& c = GetParam();
  std::ostringstream out;
  const CoutCapture capture;
  c.print(out);
  EXPECT_EQ(capture.text(), "");
}

// Node form: two flushing line ends, then two plain '\n'. Element and boundary forms: four
// flushing line ends (after the id, after the material or border, and two after the id line).
const PrintCase kPrintCases[] = {
    {"PlaceholderNode",
     [](std::ostream& out) -> std::ostream& { return out << makeNode(0, 0, 0, 0, false); },
     kPlaceholderText, 2},
    {"SummitNode",
     [](std::ostream& out) -> std::ostream& { return out << makeNode(5, 0.5, 1, -2.25, true); },
     kSummitText, 2},
    {"NegativeIdTinyAndLargeCoordinates",
     [](std::ostream& out) -> std::ostream& {
       // With the default six significant digits, 1234567 has exponent 6, which is not below the
       // precision, so it turns scientific as 1.23457e+06. 123456.7 has exponent 5 and stays
       // fixed, rounded to 123457.
       return out << makeNode(-3, 0.0000001, 1234567, 123456.7, false);
     },
     "Node: -3\nX: 1e-07 Y: 1.23457e+06 Z: 123457\nNode is not a summit\n\n", 2},
    {"RaisedPrecision",
     [](std::ostream& out) -> std::ostream& {
       // The operator must honour the caller's precision: with ten digits 1234567 is printed in
       // full. Each test makes its own stream, so the setting does not leak into other cases.
       out.precision(10);
       return out << makeNode(1, 1.23456789, 1234567, 0.1, false);
     },
     "Node: 1\nX: 1.23456789 Y: 1234567 Z: 0.1\nNode is not a summit\n\n", 2},
    {"Element",
     [](std::ostream& out) -> std::ostream& {
       return out << makeElement(0, 1, {2, 4, 7, 9});
     },
     kElementText, 4},
    {"ElementEdgesAreNotWritten",
     [](std::ostream& out) -> std::ostream& {
       // The expected text is the same as for the plain element, so whatever get_edges leaves in
       // the record must not show.
       FiniteElement fe = makeElement(0, 1, {2, 4, 7, 9});
       fe.get_edges();
       return out << fe;
     },
     kElementText, 4},
    {"ElementWithoutNodeIdsKeepsTheLabelBlank",
     [](std::ostream& out) -> std::ostream& { return out << makeElement(4, -2, {}); },
     "Finite Element: 4\nId of material it made by: -2\nFinite Element's nodes ids: \n\n", 4},
    {"ElementNegativeIds",
     [](std::ostream& out) -> std::ostream& {
       return out << makeElement(-1, -5, {-8, 3});
     },
     "Finite Element: -1\nId of material it made by: -5\nFinite Element's nodes ids: -8 3 \n\n", 4},
    {"BoundaryElementShowsBfeIdAndBorderOnly",
     [](std::ostream& out) -> std::ostream& {
       return out << makeBoundary(3, 7, {1, 2, 4});
     },
     kBoundaryText, 4},
    {"BoundaryElementNegativeBorder",
     [](std::ostream& out) -> std::ostream& { return out << makeBoundary(0, -4, {}); },
     "Boundary Finite Element: 0\nIt's boundary id: -4\nFinite Element's nodes ids: \n\n", 4},
    {"NodeVectorInVectorOrder",
     [](std::ostream& out) -> std::ostream& {
       // Node 5 comes before node 0, so output sorted by id would fail.
       return out << std::vector<Node>{makeNode(5, 0.5, 1, -2.25, true),
                                       makeNode(0, 0, 0, 0, false)};
     },
     kSummitText + kPlaceholderText, 4},
    {"NodeSetInIdOrder",
     [](std::ostream& out) -> std::ostream& {
       // Inserted as 5, 0 but expected as 0, 5: the set's own ordering decides.
       return out << std::set<Node>{makeNode(5, 0.5, 1, -2.25, true), makeNode(0, 0, 0, 0, false)};
     },
     kPlaceholderText + kSummitText, 4},
    {"NodeMapInKeyOrderWithoutKeys",
     [](std::ostream& out) -> std::ostream& {
       // The keys run against the ids: key -2 holds node 5 and key 9 holds node 0. Node 5 is
       // therefore expected first, and neither key appears in the text.
       return out << std::map<int, Node>{{9, makeNode(0, 0, 0, 0, false)},
                                         {-2, makeNode(5, 0.5, 1, -2.25, true)}};
     },
     kSummitText + kPlaceholderText, 4},
    {"ElementVector",
     [](std::ostream& out) -> std::ostream& {
       return out << std::vector<FiniteElement>{makeElement(4, -2, {}),
                                                makeElement(0, 1, {2, 4, 7, 9})};
     },
     "Finite Element: 4\nId of material it made by: -2\nFinite Element's nodes ids: \n\n" +
         kElementText,
     8},
    {"BoundaryVector",
     [](std::ostream& out) -> std::ostream& {
       return out << std::vector<BoundaryFiniteElement>{makeBoundary(3, 7, {1, 2, 4}),
                                                        makeBoundary(0, -4, {})};
     },
     kBoundaryText +
         "Boundary Finite Element: 0\nIt's boundary id: -4\nFinite Element's nodes ids: \n\n",
     8},
    {"EmptyNodeVector",
     [](std::ostream& out) -> std::ostream& { return out << std::vector<Node>{}; }, "", 0},
    {"EmptyNodeSet", [](std::ostream& out) -> std::ostream& { return out << std::set<Node>{}; }, "",
     0},
    {"EmptyNodeMap",
     [](std::ostream& out) -> std::ostream& { return out << std::map<int, Node>{}; }, "", 0},
    {"EmptyElementVector",
     [](std::ostream& out) -> std::ostream& { return out << std::vector<FiniteElement>{}; }, "", 0},
    {"EmptyBoundaryVector",
     [](std::ostream& out) -> std::ostream& { return out << std::vector<BoundaryFiniteElement>{}; },
     "", 0},
    {"ChainedCalls",
     [](std::ostream& out) -> std::ostream& {
       // The second << acts on the stream returned by the first; the flushes add up to 4 + 2 = 6.
       return out << makeElement(0, 1, {2, 4, 7, 9}) << makeNode(0, 0, 0, 0, false);
     },
     kElementText + kPlaceholderText, 6},
};

INSTANTIATE_TEST_SUITE_P(Records, TextFormTest, testing::ValuesIn(kPrintCases),
                         [](const testing::TestParamInfo<PrintCase>& info) {
                           // The case name becomes part of the test name, so it must be unique in
                           // the table and use only letters, digits and underscores.
                           return std::string(info.param.name);
                         });

struct PrintMemberCase {
  const char* name;
  // Returns nothing, unlike the operator cases, since these members take no stream; the output can
  // only be observed by capturing std::cout.
  std::function<void(MeshLoader&)> print;
  std::string expected;
};

class PrintMemberTest : public testing::TestWithParam<PrintMemberCase> {};

TEST_P(PrintMemberTest, WritesTheFormToStandardOutput) {
  const PrintMemberCase& c = GetParam();
  testsupport::TestStore store;
  std::string printed;
  {
    // The text is copied out while the capture is alive, and the block ends the capture before the
    // check, so a failure message is not reported in the middle of it.
    const CoutCapture capture;
    c.print(store);
    printed = capture.text();
  }
  EXPECT_EQ(printed, c.expected);
}

// The second case expects six-digit rounding, so it also depends on std::cout still having its
// default precision when it runs.
const PrintMemberCase kPrintMemberCases[] = {
    {"PrintNode", [](MeshLoader& store) { store.printNode(makeNode(5, 0.5, 1, -2.25, true)); },
     kSummitText},
    {"PrintNodeDefaultFormatting",
     [](MeshLoader& store) { store.printNode(makeNode(-3, 0.0000001, 1234567, 123456.7, false)); },
     "Node: -3\nX: 1e-07 Y: 1.23457e+06 Z: 123457\nNode is not a summit\n\n"},
    {"PrintFE",
     [](MeshLoader& store) {
       store.printFE(makeElement(0, 1, {2, 4, 7, 9}));
     },
     kElementText},
    {"PrintBFE",
     [](MeshLoader& store) {
       store.printBFE(makeBoundary(3, 7, {1, 2, 4}));
     },
     kBoundaryText},
};

INSTANTIATE_TEST_SUITE_P(StandardOutput, PrintMemberTest, testing::ValuesIn(kPrintMemberCases),
                         [](const testing::TestParamInfo<PrintMemberCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
