/*
 * Puts pugixml behind TXmlNode and TXmlDocument. A node holds a raw pugi node pointer, with null
 * standing for a missing node, and rewraps it on each call. On a missing node only Child(index)
 * throws; the other accessors return empty, zero, false or missing. Nodes point into the pugi
 * document their TXmlDocument owns, so they last only until its next LoadXML, Clear or
 * destruction.
 */
#include "net/XmlDoc.h"

#include <pugixml.hpp>

namespace {
// A null pointer gives pugi's empty handle, whose calls return null nodes and empty strings.
pugi::xml_node wrap(pugi::xml_node_struct* n) {
    return pugi::xml_node(n);
}

// Recursive: <a>x<b>y</b>z</a> gives "xyz"; node types other than text, CDATA and element add
// nothing.
void appendText(const pugi::xml_node& n, std::string& out) {
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            out += c.value();
        else if (c.type() == pugi::node_element)
            appendText(c, out);
    }
}
} // namespace

bool TXmlNode::IsElement() const {
    return FNode && wrap(FNode).type() == pugi::node_element;
}

std::string TXmlNode::Name() const {
    return FNode ? wrap(FNode).name() : "";
}

std::string TXmlNode::Text() const {
    std::string out;
    if (!FNode) return out;
    pugi::xml_node n = wrap(FNode);
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) return n.value();
    appendText(n, out);
    return out;
}

size_t TXmlNode::ChildCount() const {
    if (!FNode) return 0;
    size_t n = 0;
    // Counts every child node, text ones included, so it matches the indices Child(size_t)
    // accepts.
    for (pugi::xml_node c = wrap(FNode).first_child(); c; c = c.next_sibling())
        ++n;
    return n;
}

TXmlNode TXmlNode::Child(size_t index) const {
    if (FNode) {
        size_t i = 0;
        // A linear walk on each call, so visiting all children by index is quadratic; FirstChild
        // and NextSibling walk them in linear time.
        for (pugi::xml_node c = wrap(FNode).first_child(); c; c = c.next_sibling(), ++i)
            if (i == index) return TXmlNode(c.internal_object());
    }
    throw EXmlError("No child node " + std::to_string(index) + " under <" + Name() + ">");
}

TXmlNode TXmlNode::Child(const std::string& name) const {
    if (!FNode) return {};
    // pugi returns a null node when no child element has that name, and that becomes a missing
    // TXmlNode.
    return TXmlNode(wrap(FNode).child(name.c_str()).internal_object());
}

TXmlNode TXmlNode::FirstChild() const {
    return FNode ? TXmlNode(wrap(FNode).first_child().internal_object()) : TXmlNode();
}

TXmlNode TXmlNode::NextSibling() const {
    return FNode ? TXmlNode(wrap(FNode).next_sibling().internal_object()) : TXmlNode();
}

bool TXmlNode::HasAttribute(const std::string& name) const {
    return FNode && static_cast<bool>(wrap(FNode).attribute(name.c_str()));
}

std::string TXmlNode::Attribute(const std::string& name) const {
    if (!FNode) return {};
    // An absent attribute reads as "", the same as an empty one; HasAttribute tells them apart.
    return wrap(FNode).attribute(name.c_str()).value();
}

TXmlDocument::TXmlDocument() : FDoc(std::make_unique<pugi::xml_document>()) {}
TXmlDocument::~TXmlDocument() = default;

void TXmlDocument::Clear() {
    FDoc->reset();
}

void TXmlDocument::LoadXML(const std::string& text) {
    // Taken as UTF-8 so that no byte is converted: GB2312 text stays GB2312.
    pugi::xml_parse_result r =
        FDoc->load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!r) {
        // Reset so that nodes from a partial parse are not left behind.
        FDoc->reset();
        throw EXmlError(std::string("Malformed XML: ") + r.description() + " at offset " +
                        std::to_string(r.offset));
    }
    // Input that parses but holds no element is rejected as well.
    if (!FDoc->document_element()) {
        FDoc->reset();
        throw EXmlError("Malformed XML: no document element");
    }
}

size_t TXmlDocument::TopLevelCount() const {
    size_t n = 0;
    for (pugi::xml_node c = FDoc->first_child(); c; c = c.next_sibling())
        ++n;
    return n;
}

TXmlNode TXmlDocument::TopLevel(size_t index) const {
    size_t i = 0;
    for (pugi::xml_node c = FDoc->first_child(); c; c = c.next_sibling(), ++i)
        if (i == index) return TXmlNode(c.internal_object());
    throw EXmlError("No top-level node " + std::to_string(index));
}

TXmlNode TXmlDocument::TopLevel(const std::string& name) const {
    for (pugi::xml_node c = FDoc->first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && name == c.name()) return TXmlNode(c.internal_object());
    return {};
}

TXmlNode TXmlDocument::DocumentElement() const {
    return TXmlNode(FDoc->document_element().internal_object());
}
