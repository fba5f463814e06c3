/*
 * Checks the FileManip helpers one at a time: string reversal, two filters on integer lists, XML
 * layout and the error dialog. The two filters edit the vector they are given and return a
 * reference to that same vector, so the tests compare addresses as well as contents. The dialog
 * test records what would be shown through a scripted UI.
 */
#include "map/file_manip.h"

#include <gtest/gtest.h>

#include "platform/cooperative_thread.h"
#include "platform/scripted_ui.h"
#include "platform/text.h"

TEST(FileManip, Reverse) {
    EXPECT_EQ(FileManip::reverse(""), "");
    EXPECT_EQ(FileManip::reverse("fog "), " gof");
    EXPECT_EQ(FileManip::reverse("rncs"), "scnr");
    EXPECT_EQ(FileManip::reverse("!dns"), "snd!");
    EXPECT_EQ(FileManip::reverse(FileManip::reverse("mtib")), "mtib");
}

TEST(FileManip, RemoveRedundantIntsKeepsFirstOccurrencesInPlace) {
    struct Case {
        std::vector<int32_t> in, out;
    };
    // Later repeats go and the order of first appearance stays, so {3, 1, 3, 2, 1} becomes {3, 1,
    // 2}; the values are not sorted.
    const Case cases[] = {{{3, 1, 3, 2, 1}, {3, 1, 2}}, {{7, 7, 7}, {7}}, {{}, {}}, {{-1, 5, -1, 0, 5, 0}, {-1, 5, 0}}};
    for (const Case& c : cases) {
        std::vector<int32_t> values = c.in;
        std::vector<int32_t>& result = FileManip::remove_redundant_ints(values);
        EXPECT_EQ(&result, &values);
        EXPECT_EQ(values, c.out);
    }
}

TEST(FileManip, RemoveRedundantIntsOther) {
    struct Case {
        std::vector<int32_t> first, second, out;
    };
    // Values found in the first list are dropped from the second, while repeats within the second
    // survive: {4, 4, 3} against an empty list stays {4, 4, 3}.
    const Case cases[] = {{{1, 2}, {2, 5, 1, 2}, {5}}, {{}, {4, 4, 3}, {4, 4, 3}}, {{9}, {}, {}}, {{3}, {1, 3, 2, 3}, {1, 2}}};
    for (const Case& c : cases) {
        const std::vector<int32_t> first = c.first;
        std::vector<int32_t> second = c.second;
        std::vector<int32_t>& result = FileManip::remove_redundant_ints_other(first, second);
        EXPECT_EQ(&result, &second);
        EXPECT_EQ(second, c.out);
        EXPECT_EQ(first, c.first);
    }
}

TEST(FileManip, XmlToStringLaysOutOneTagPerLine) {
    const std::string& n = platform::text::endOfLine();
    struct Case {
        std::string in, out;
    };
    // In the first case the depth is 0 at <a>, 1 at <b> and 2 at <c/>, which gives zero, one and
    // two tabs. Closing tags are expected without tabs, even the nested </b>.
    const Case cases[] = {
        {"<a><b><c/></b></a>", "<a>" + n + "\t<b>" + n + "\t\t<c/>" + n + "</b>" + n + "</a>" + n},
        {"plain text", "plain text" + n},
        {"<!-- c --><r><x a=\"1\"/></r>", "<!-- c -->" + n + "<r>" + n + "\t<x a=\"1\"/>" + n + "</r>" + n},
        // A declaration raises the depth unless it ends with "?>"; a start tag, text and end tag on one line raise it too.
        {"<?xml version=\"1.0\"?><r><t>x</t><u/></r>",
         "<?xml version=\"1.0\"?>" + n + "<r>" + n + "\t<t>x</t>" + n + "\t\t<u/>" + n + "</r>" + n},
        {"<!DOCTYPE r><r/>", "<!DOCTYPE r>" + n + "\t<r/>" + n},
        // Surplus closing lines leave the depth at 0.
        {"</a></b><c/>", "</a>" + n + "</b>" + n + "<c/>" + n},
    };
    for (const Case& c : cases) EXPECT_EQ(FileManip::xml_to_string(c.in), c.out) << c.in;
}

TEST(FileManip, ErrorboxShowsACautionDialogWithOneOkButton) {
    // The scripted UI must exist before errorbox runs, since it records the dialog that is
    // inspected below.
    platform::ScopedScriptedUi ui;
    FileManip::errorbox("ERROR: something failed");
    auto dialogs = ui->ofKind(platform::UiEvent::Kind::MessageDialog);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].dialog.icon, platform::DialogIcon::Caution);
    EXPECT_EQ(dialogs[0].dialog.message, "Error");
    EXPECT_EQ(dialogs[0].dialog.explanation, "ERROR: something failed");
    EXPECT_EQ(dialogs[0].dialog.actionCaption, "Ok");
    EXPECT_EQ(dialogs[0].dialog.alternateCaption, "");
    EXPECT_EQ(dialogs[0].dialog.cancelCaption, "");
}
