/*
 * Checks TXmlDocument: finding elements by name and by index, reading attributes with entities
 * decoded and non-ASCII bytes kept as they were, gathering text, and that malformed input throws
 * EXmlError and leaves no document element.
 */
#include "net/XmlDoc.h"

#include <gtest/gtest.h>

namespace {

TEST(XmlDoc, NavigatesAnswerAndKeepsBytes) {
    TXmlDocument doc;
    // The declaration says gb2312 and the attribute holds GB2312 bytes: they come back unchanged.
    doc.LoadXML("<?xml version=\"1.0\" encoding=\"gb2312\"?>\n"
                "<return result=\"OK\">\n"
                "  <fileinfo title=\"\xC4\xE3\" link=\"a &amp; b.lrc\"/>\n"
                "  <fileinfo title=\"two\"><x>1</x>mid<y>2</y></fileinfo>\n"
                "</return>");
    TXmlNode ret = doc.TopLevel("return");
    ASSERT_TRUE(ret.Exists());
    EXPECT_EQ(doc.DocumentElement().Name(), "return");
    EXPECT_EQ(ret.Attribute("result"), "OK");
    EXPECT_FALSE(ret.HasAttribute("missing"));
    EXPECT_EQ(ret.ChildCount(), 2u);
    EXPECT_EQ(ret.Child(0).Attribute("title"), "\xC4\xE3");
    EXPECT_EQ(ret.Child(0).Attribute("link"), "a & b.lrc");
    // Text joins the element's own text and its children's text in order: "1", "mid" and "2" give
    // "1mid2".
    EXPECT_EQ(ret.Child(1).Text(), "1mid2");
    EXPECT_EQ(ret.Child(1).Child("y").Text(), "2");
    EXPECT_FALSE(ret.Child("nothing").Exists());
    // A missing child looked up by name chains into empty results instead of throwing; only an
    // index out of range throws.
    EXPECT_EQ(ret.Child("nothing").Child("deeper").Text(), "");
    EXPECT_THROW(ret.Child(2), EXmlError);
    EXPECT_FALSE(doc.TopLevel("other").Exists());
}

TEST(XmlDoc, MalformedInputRaisesAndEmptiesDocument) {
    const char* bad[] = {"", "   ", "<a><b></a>", "<a x=\"1></a>", "not xml at all"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        TXmlDocument doc;
        // Loading a valid document first shows that a failed load also drops the document loaded
        // before it.
        doc.LoadXML("<ok/>");
        EXPECT_THROW(doc.LoadXML(text), EXmlError);
        EXPECT_FALSE(doc.DocumentElement().Exists());
    }
}

} // namespace
