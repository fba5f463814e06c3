/*
 * Helpers for showing an error, reversing class codes, filtering integer lists and laying out XML.
 * They work independently of each other, and their loops yield once per element so that long
 * inputs leave other cooperative threads their turns.
 */
#include "map/file_manip.h"

#include <unordered_set>

#include "platform/cooperative_thread.h"
#include "platform/text.h"
#include "platform/ui.h"

namespace FileManip {

void errorbox(const std::string& text) {
    platform::MessageDialogSpec spec;
    spec.icon = platform::DialogIcon::Caution;
    spec.actionCaption = "Ok";
    spec.alternateCaption.clear();
    spec.cancelCaption.clear();
    spec.message = "Error";
    spec.explanation = text;
    platform::ui().messageDialog(spec);
}

// Works byte by byte: "mtib" becomes "bitm", and a second call restores it.
std::string reverse(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (auto it = text.rbegin(); it != text.rend(); ++it) {
        result.push_back(*it);
        platform::yield();
    }
    return result;
}

// Linear: one pass with a set of the values seen so far, compacting in place.
std::vector<int32_t>& remove_redundant_ints(std::vector<int32_t>& values) {
    std::unordered_set<int32_t> seen;
    seen.reserve(values.size());
    std::size_t kept = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // insert reports true only for a value not met before. kept never passes i, so no unread
        // value is overwritten: {5, 3, 5, 7} becomes {5, 3, 7}.
        if (seen.insert(values[i]).second) values[kept++] = values[i];
        platform::yield();
    }
    values.resize(kept);
    return values;
}

std::vector<int32_t>& remove_redundant_ints_other(const std::vector<int32_t>& first, std::vector<int32_t>& second) {
    std::unordered_set<int32_t> drop;
    drop.reserve(first.size());
    for (int32_t value : first) {
        drop.insert(value);
        platform::yield();
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < second.size(); ++i) {
        // Repeats that first does not hold stay: with {2} as first, {1, 2, 1} becomes {1, 1}.
        if (drop.count(second[i]) == 0) second[kept++] = second[i];
        platform::yield();
    }
    second.resize(kept);
    return second;
}

namespace {

// Searching backwards from position 0 can match only at the start, so the rest of the text is not
// scanned.
bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool endsWith(const std::string& text, const std::string& suffix) {
    // The size test must come first, or the unsigned subtraction would wrap for a short text.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

// Breaks between adjacent tags, then indents by a running depth: "<a><b/></a>" gives "<a>", a tab
// with "<b/>", and "</a>".
std::string xml_to_string(const std::string& xml) {
    const std::string& eol = platform::text::endOfLine();
    const std::string broken = platform::text::replaceAll(xml, "><", ">" + eol + "<");
    std::vector<std::string> lines = platform::text::split(broken, eol);

    int depth = 0;
    for (std::string& line : lines) {
        if (startsWith(line, "<?") || startsWith(line, "<!")) {
            // declarations and comments stay at the margin
        } else if (startsWith(line, "</")) {
            // The guard keeps surplus closing tags from making the depth negative.
            if (depth > 0) --depth;
        } else {
            std::string tabs;
            for (int i = 0; i < depth; ++i) {
                tabs.push_back('\t');
                platform::yield();
            }
            line.insert(0, tabs);
        }
        // Runs after the indent, yet the prefix test still recognises closing tags because they
        // were given no tabs.
        if (!endsWith(line, "?>") && !endsWith(line, "->") && !endsWith(line, "/>") && !startsWith(line, "</")) {
            ++depth;
        }
        platform::yield();
    }

    std::string result;
    for (const std::string& line : lines) {
        result += line;
        result += eol;
        platform::yield();
    }
    return result;
}

}  // namespace FileManip
