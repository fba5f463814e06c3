#pragma once
// How many lines a label shows its text on, for tests of message dialogs.
#include <QLabel>
#include <QString>
#include <QStringList>
#include <QTextLayout>
#include <QTextOption>

namespace qtest_support {

// Each line of the label's text as its font lays it out at the label's width,
// wrapped where a word-wrapping label wraps.
inline int linesOf(const QLabel* label) {
    if (!label) return 0;
    const QStringList paragraphs = label->text().split(QLatin1Char('\n'));
    if (!label->wordWrap()) return static_cast<int>(paragraphs.size());
    QTextOption wrapping;
    wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    int lines = 0;
    for (const QString& paragraph : paragraphs) {
        QTextLayout layout(paragraph, label->font());
        layout.setTextOption(wrapping);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(label->contentsRect().width());
            ++lines;
        }
        layout.endLayout();
    }
    return lines;
}

// The visible label of a widget that shows exactly `text`.
inline QLabel* labelShowing(const QWidget& widget, const QString& text) {
    for (QLabel* label : widget.findChildren<QLabel*>())
        if (label->isVisible() && label->text() == text) return label;
    return nullptr;
}

}  // namespace qtest_support
