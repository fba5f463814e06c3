/*
 * Builds a tree of nodes and turns it into XML text by walking it depth first. Nodes come from
 * static factories, are linked through shared pointers, and are written into one growing string by
 * serialise(), which both toString() methods call. A node shared by two parents is written under
 * both, and a cycle would make the recursion endless.
 */
#include "platform/xml.h"

namespace platform {

namespace {

void appendEscaped(std::string& out, const std::string& text, bool quote) {
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"':
                // A double quote needs escaping just inside attribute values; in text nodes it
                // falls through and is copied as it stands.
                if (quote) {
                    out += "&quot;";
                    break;
                }
                [[fallthrough]];
            default: out += c;
        }
    }
}

void serialise(const XmlNode& node, std::string& out) {
    switch (node.kind()) {
        case XmlNode::Kind::Comment:
            out += "<!--";
            out += node.name();
            out += "-->";
            return;
        case XmlNode::Kind::Text:
            appendEscaped(out, node.name(), false);
            return;
        case XmlNode::Kind::Element:
            break;
    }
    out += '<';
    out += node.name();
    for (const auto& [name, value] : node.attributes()) {
        out += ' ';
        out += name;
        out += "=\"";
        appendEscaped(out, value, true);
        out += '"';
    }
    // The child list decides the form: an element holding even an empty text node gets separate
    // opening and closing tags.
    if (node.children().empty()) {
        out += "/>";
        return;
    }
    out += '>';
    for (const XmlNodePtr& child : node.children())
        if (child) serialise(*child, out);
    out += "</";
    out += node.name();
    out += '>';
}

}  // namespace

XmlNode::XmlNode(Kind kind, std::string nameOrText) : kind_(kind), name_(std::move(nameOrText)) {}

// The constructor is private, so std::make_shared could not reach it; hence the plain new.
XmlNodePtr XmlNode::element(std::string name) { return XmlNodePtr(new XmlNode(Kind::Element, std::move(name))); }

XmlNodePtr XmlNode::comment(std::string text) { return XmlNodePtr(new XmlNode(Kind::Comment, std::move(text))); }

XmlNodePtr XmlNode::textNode(std::string text) { return XmlNodePtr(new XmlNode(Kind::Text, std::move(text))); }

void XmlNode::setAttribute(const std::string& name, const std::string& value) {
    for (auto& attribute : attributes_) {
        if (attribute.first == name) {
            attribute.second = value;
            return;
        }
    }
    attributes_.emplace_back(name, value);
}

void XmlNode::appendChild(XmlNodePtr child) {
    if (child) children_.push_back(std::move(child));
}

std::string XmlNode::toString() const {
    std::string out;
    serialise(*this, out);
    return out;
}

std::string XmlDocument::toString() const {
    std::string out;
    // XmlDocument::appendChild stores null pointers too, unlike the XmlNode method, so they are
    // skipped here.
    for (const XmlNodePtr& node : nodes_)
        if (node) serialise(*node, out);
    return out;
}

}  // namespace platform
