#pragma once
// The XML DOM the web clients read their answers with: load a document from a
// string, its top-level nodes and document element, a child element by name
// (the first match; a missing one reads as empty text) and by index, the number
// of children, an attribute's presence and value, an element's text.
// Bytes pass through unchanged: text in any single- or double-byte code page
// comes back exactly as it stood (the encoding declaration is not acted on).
#include <memory>
#include <stdexcept>
#include <string>

namespace pugi {
struct xml_node_struct;
class xml_document;
} // namespace pugi

class EXmlError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class TXmlNode {
  public:
    TXmlNode() = default;

    // False for the node a missing child reads as.
    bool Exists() const { return FNode != nullptr; }
    bool IsElement() const;
    std::string Name() const;
    // All text below the node, in document order; "" for a missing node.
    std::string Text() const;

    size_t ChildCount() const;
    // The child node at `index` (elements and text alike); raises EXmlError when there is none.
    TXmlNode Child(size_t index) const;
    // The first child element named `name`; a missing node when there is none.
    TXmlNode Child(const std::string& name) const;
    // Walking the children in document order (a missing node past the last).
    TXmlNode FirstChild() const;
    TXmlNode NextSibling() const;

    bool HasAttribute(const std::string& name) const;
    std::string Attribute(const std::string& name) const;

  private:
    friend class TXmlDocument;
    explicit TXmlNode(pugi::xml_node_struct* n) : FNode(n) {}
    pugi::xml_node_struct* FNode = nullptr;
};

class TXmlDocument {
  public:
    TXmlDocument();
    ~TXmlDocument();
    TXmlDocument(const TXmlDocument&) = delete;
    TXmlDocument& operator=(const TXmlDocument&) = delete;

    // Replaces the content; raises EXmlError (and leaves the document empty) when `text` is not well-formed.
    void LoadXML(const std::string& text);
    void Clear();

    size_t TopLevelCount() const;
    TXmlNode TopLevel(size_t index) const;
    // The first top-level element named `name`; a missing node when there is none.
    TXmlNode TopLevel(const std::string& name) const;
    TXmlNode DocumentElement() const;

  private:
    std::unique_ptr<pugi::xml_document> FDoc;
};
