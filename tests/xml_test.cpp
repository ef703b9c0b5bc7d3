// The one reader of XML's syntax, as both XML formats meet it: the tree that XDMF's reader gets,
// with text, references and CDATA decoded, and the first fault of a document that is not
// well-formed, with its line, column and what stands there.
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "formats/xdmf/XmlDocument.h"
#include "meshprobe/Exceptions.h"

namespace {

using testsupport::operator<<;  // cases print by name

// Parses short in-memory documents, so no file on disk is needed; the name "a.xml" serves as the
// prefix of error messages. One test walks the tree of a single well-formed document. The other is
// parameterised: each case pairs a faulty text with the exact message expected, and the test
// compares the whole message, so rewording a parser error means changing its case too.
TEST(XmlDocument, KeepsAttributesTextReferencesAndCdata) {
  // The prolog holds traps: the ">" in the quoted entity value must not end the DOCTYPE, nor the
  // tag inside the comment open an element.
  const meshprobe::XmlElement root = meshprobe::parseXml(
      "a.xml",
      "<?xml version=\"1.0\"?>\n<!DOCTYPE Xdmf SYSTEM \"Xdmf.dtd\" [<!ENTITY x \"a>b\">]>\n"
      "<!-- a <comment> -->\n<Xdmf Version='3.0' Name=\"&lt;&#x263A;&#9731;&quot;\">\n"
      "  <Item>one &amp; <![CDATA[<two> & ]]>three</Item><Empty/>\n</Xdmf>\n");
  EXPECT_EQ(root.name, "Xdmf");
  // ASSERT stops the test here, before the next line dereferences a null pointer.
  ASSERT_NE(root.attribute("Version"), nullptr);
  EXPECT_EQ(*root.attribute("Version"), "3.0");
  EXPECT_EQ(*root.attribute("Name"), "<\u263a\u2603\"");
  // White space between the child elements makes no child of its own.
  ASSERT_EQ(root.children.size(), 2u);
  // Three pieces are joined in order: "one & ", then "<two> & " taken literally from the CDATA
  // section, then "three".
  EXPECT_EQ(root.children[0].text, "one & <two> & three");
  EXPECT_EQ(root.children[1].name, "Empty");
  // Compares addresses: child() must point into root.children, not at a copy.
  EXPECT_EQ(root.child("Empty"), &root.children[1]);
}

std::string repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

struct Malformed {
  // Becomes part of the test's name, so it must be unique, with letters and digits only.
  const char* name;
  std::string text;
  // Starts at the line number; the test puts "a.xml:" in front.
  std::string message;
};

class XmlMalformed : public testing::TestWithParam<Malformed> {};

TEST_P(XmlMalformed, IsRefusedWithItsPosition) {
  try {
    meshprobe::parseXml("a.xml", GetParam().text);
    // Reached only if parsing succeeds.
    FAIL() << "no error";
  } catch (const MeshFormatError& error) {
    EXPECT_EQ(std::string(error.what()), "a.xml:" + GetParam().message);
  }
}

// Lines and columns count from 1, and end of file is one past the last character: the 9 characters
// of "<a><!-- x" give 1:10. In NestedTooDeep, 65 tags of 3 characters pass and the 66th starts at
// column 65 * 3 + 1 = 196, so the root is not counted in the 64.
INSTANTIATE_TEST_SUITE_P(
    Cases, XmlMalformed,
    testing::Values(
        Malformed{"Empty", "", "1:1: expected the document's root element, found end of file"},
        Malformed{"TextBeforeTheRoot", "\n x<a/>",
                  "2:2: expected the document's root element, found \"x<a/>\""},
        Malformed{"TextAfterTheRoot", "<a/>\n<b/>",
                  "2:1: expected the end of the document after its root element, found \"<b/>\""},
        Malformed{"UnclosedComment", "<a><!-- x",
                  "1:10: expected \"-->\" to close the comment, found end of file"},
        Malformed{"UnclosedCdata", "<a><![CDATA[ x",
                  "1:15: expected \"]]>\" to close the CDATA section, found end of file"},
        Malformed{"UnclosedElement", "<a><b></b>",
                  "1:11: expected the end tag </a>, found end of file"},
        Malformed{"EndTagOfAnother", "<a>\n<b></c></a>",
                  "2:6: expected the end tag </b>, found \"c></a>\""},
        Malformed{"NoSpaceBetweenAttributes", "<a b=\"1\"c=\"2\"/>",
                  "1:9: expected white space, \">\" or \"/>\" in the tag of <a>, found "
                  "\"c=\"2\"/>\""},
        Malformed{"SecondValue", "<a b=\"1\" b=\"2\"/>",
                  "1:12: expected one value of the attribute b, found a second one"},
        Malformed{"UnquotedValue", "<a b=1/>",
                  "1:6: expected a quoted value of attribute b, found \"1/>\""},
        Malformed{"UnclosedValue", "<a b=\"1/>",
                  "1:6: expected the closing quote of attribute b, found end of file"},
        Malformed{"LessInAValue", "<a b=\"<\"/>",
                  "1:7: expected an attribute value without \"<\", found \"<\""},
        Malformed{"UnknownEntity", "<a>&nbsp;</a>",
                  "1:4: expected &amp;, &lt;, &gt;, &quot;, &apos; or a character reference, "
                  "found \"&nbsp;\""},
        Malformed{"CharacterZero", "<a b=\"&#0;\"/>",
                  "1:7: expected &amp;, &lt;, &gt;, &quot;, &apos; or a character reference, "
                  "found \"&#0;\""},
        Malformed{"EntityWithoutSemicolon", "<a>&amp</a>",
                  "1:4: expected an entity reference closed by \";\", found \"&amp</a>\""},
        Malformed{"NestedTooDeep", repeated("<a>", 66),
                  "1:196: expected elements nested at most 64 deep, found \"<a>\""}),
    [](const testing::TestParamInfo<Malformed>& info) { return info.param.name; });

}  // namespace
