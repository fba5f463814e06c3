#pragma once
// A small XML document builder. Serialised as one line: nothing between tags,
// childless elements as <X a="v"/>, comments as <!--text-->, attribute values
// double-quoted with & < > " escaped, no trailing newline.
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class XmlNode;
using XmlNodePtr = std::shared_ptr<XmlNode>;

class XmlNode {
public:
    enum class Kind { Element, Comment, Text };

    static XmlNodePtr element(std::string name);
    static XmlNodePtr comment(std::string text);
    static XmlNodePtr textNode(std::string text);

    Kind kind() const { return kind_; }
    const std::string& name() const { return name_; }
    // Attributes keep their insertion order; setting an existing one replaces its value in place.
    void setAttribute(const std::string& name, const std::string& value);
    const std::vector<std::pair<std::string, std::string>>& attributes() const { return attributes_; }
    void appendChild(XmlNodePtr child);
    const std::vector<XmlNodePtr>& children() const { return children_; }

    std::string toString() const;

private:
    XmlNode(Kind kind, std::string nameOrText);
    Kind kind_;
    std::string name_;  // element name, or the text of a comment / text node
    std::vector<std::pair<std::string, std::string>> attributes_;
    std::vector<XmlNodePtr> children_;
};

class XmlDocument {
public:
    XmlNodePtr createElement(const std::string& name) { return XmlNode::element(name); }
    XmlNodePtr createComment(const std::string& text) { return XmlNode::comment(text); }
    void appendChild(XmlNodePtr node) { nodes_.push_back(std::move(node)); }
    const std::vector<XmlNodePtr>& children() const { return nodes_; }
    // The top-level nodes serialised one after the other, with no XML declaration.
    std::string toString() const;

private:
    std::vector<XmlNodePtr> nodes_;
};

}  // namespace platform
