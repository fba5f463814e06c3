// The XML description of an expanded tag.
#include "map/file_manip.h"
#include "map/meta.h"
#include "platform/cooperative_thread.h"
#include "platform/text.h"
#include "platform/xml.h"

namespace H1 {

namespace {

// Raw bytes as XML text: each byte is taken as a Latin-1 character (written in
// UTF-8), and control characters other than tab, LF and CR, which XML cannot
// carry, become "?".
std::string xmlText(const std::string& bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (char ch : bytes) {
        // Plain char may be signed. Without this conversion a byte such as 0xE9 would be negative
        // and would pass the control character test below.
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') {
            text.push_back('?');
        } else if (b < 0x80) {
            text.push_back(ch);
        } else {
            // Latin-1 codes 0x80 to 0xFF need two UTF-8 bytes: the top two bits go into the first
            // and the low six into the second. For example, 0xE9 becomes 0xC3 0xA9.
            text.push_back(static_cast<char>(0xC0 | (b >> 6)));
            text.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return text;
}

// A class code for the "Tag" element: every byte 0xFF shows as "F".
std::string tagClass(const std::string& code) {
    std::string shown = code;
    for (char& ch : shown) {
        // This must happen before xmlText, which would turn 0xFF into a two-byte character. Four
        // 0xFF bytes come out as "FFFF".
        if (static_cast<unsigned char>(ch) == 0xFF) ch = 'F';
    }
    return xmlText(shown);
}

std::string hexValue(int32_t value) { return "0x" + platform::text::hex(value); }

}  // namespace

std::string Meta::generate_xml() const {
    // A tag that was not expanded has no description, and the caller gets an empty string instead
    // of a document with empty lists.
    if (!expanded) return "";
    platform::XmlDocument document;
    document.appendChild(document.createComment(" Zorvanth: Meta Structure File v2.1 "));
    auto results = document.createElement("Results");
    document.appendChild(results);

    auto mapElement = document.createElement("Map");
    results->appendChild(mapElement);
    // The name is cut at its first zero byte. When there is none, find returns npos and substr
    // keeps the whole string.
    mapElement->setAttribute("name", xmlText(map_name.substr(0, map_name.find('\0'))));
    mapElement->setAttribute("version", platform::text::str(map_version));
    mapElement->setAttribute("magic", hexValue(magic));

    auto tagElement = document.createElement("Tag");
    results->appendChild(tagElement);
    tagElement->setAttribute("class1", tagClass(class1));
    tagElement->setAttribute("class2", tagClass(class2));
    tagElement->setAttribute("class3", tagClass(class3));
    // This is the offset as the tag holds it, after any translation done by read(), so it can
    // differ from the address stored in the map.
    tagElement->setAttribute("tagoffset", hexValue(offset));

    auto filename = document.createElement("Filename");
    results->appendChild(filename);
    filename->setAttribute("name", xmlText(name));

    if (data) {
        for (const reflexivePtr& r : data->reflexives) {
            // Null records are skipped, but the yield below still runs for them.
            if (r) {
                auto element = document.createElement("Reflexive");
                results->appendChild(element);
                element->setAttribute("location", hexValue(r->offset));
                element->setAttribute("chunkcount", platform::text::str(r->count));
                element->setAttribute("translation", hexValue(r->translation));
            }
            platform::yield();
        }
        // Dependencies and lone IDs use the same record type, so one lambda writes both and only
        // the element name tells them apart.
        auto references = [&](const std::vector<tag_referencePtr>& list, const char* elementName) {
            for (const tag_referencePtr& ref : list) {
                if (ref) {
                    auto element = document.createElement(elementName);
                    results->appendChild(element);
                    element->setAttribute("location", hexValue(ref->offset));
                    // Unlike the codes of the Tag element, this class goes through xmlText alone,
                    // so a 0xFF byte shows as the Latin-1 character and not as "F".
                    element->setAttribute("tagclass", xmlText(ref->tag_class));
                    element->setAttribute("filename", xmlText(ref->tag_name));
                }
                platform::yield();
            }
        };
        references(data->dependencies, "Dependency");
        references(data->loneIDs, "LoneID");
    }

    return FileManip::xml_to_string(document.toString());
}

}  // namespace H1
