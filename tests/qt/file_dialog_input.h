#pragma once
// Choosing a file in Qt's own file dialog as a user does: by typing its path
// into the name field.
#include <QFileDialog>
#include <QLineEdit>
#include <QString>

namespace qtest_support {

// Shows the file's folder and puts its path in the name field. selectFile()
// alone leaves the field as it is while the field has the focus, which it has
// as soon as the dialog is active: accepting then accepts nothing.
inline void typeFileName(QFileDialog& dialog, const QString& path) {
    dialog.selectFile(path);
    if (auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name->setText(path);
}

}  // namespace qtest_support
