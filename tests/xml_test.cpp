/*
 * Pins the exact text of serialised XML by building small trees in memory and comparing whole
 * strings, so any change in spacing, attribute order or escaping fails.
 */
#include "platform/xml.h"

#include <gtest/gtest.h>

namespace {

using platform::XmlDocument;
using platform::XmlNode;

TEST(Xml, DocumentSerialisesOnOneLine) {
    XmlDocument doc;
    doc.appendChild(doc.createComment(" Zorvanth: Meta Structure File v2.1 "));
    auto results = doc.createElement("Results");
    // Attached while still empty: the children added below must appear in the output, so the
    // document has to share this node, not copy it.
    doc.appendChild(results);
    auto map = doc.createElement("Map");
    map->setAttribute("name", "bloodgulch");
    map->setAttribute("version", "7");
    results->appendChild(map);
    auto tag = doc.createElement("Tag");
    tag->setAttribute("class1", "mtib");
    results->appendChild(tag);
    EXPECT_EQ(doc.toString(),
              "<!-- Zorvanth: Meta Structure File v2.1 -->"
              "<Results><Map name=\"bloodgulch\" version=\"7\"/><Tag class1=\"mtib\"/></Results>");
}

TEST(Xml, AttributesKeepOrderAndAreEscaped) {
    auto node = XmlNode::element("Dependency");
    node->setAttribute("location", "0x10");
    node->setAttribute("filename", "a&b <\"c\">");
    node->setAttribute("location", "0x20");  // replaced in place
    // The quotes are escaped here because a bare one would end the attribute value.
    EXPECT_EQ(node->toString(), "<Dependency location=\"0x20\" filename=\"a&amp;b &lt;&quot;c&quot;&gt;\"/>");
}

TEST(Xml, NestedElementsAndTextNodes) {
    auto outer = XmlNode::element("A");
    auto inner = XmlNode::element("B");
    inner->appendChild(XmlNode::textNode("x<y & \"z\""));
    outer->appendChild(inner);
    outer->appendChild(XmlNode::element("C"));
    // In text, quotes stay literal, unlike in attributes.
    EXPECT_EQ(outer->toString(), "<A><B>x&lt;y &amp; \"z\"</B><C/></A>");
    // An empty document gives an empty string, without a declaration.
    EXPECT_EQ(XmlDocument().toString(), "");
}

}  // namespace
