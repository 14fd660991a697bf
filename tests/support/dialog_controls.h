#pragma once
// Numbered controls of a dialog, found by their number.
#include <QDialog>
#include <QPushButton>
#include <gtest/gtest.h>

namespace testing_support {

// The control numbered `id` of the dialog (a failure when there is none).
template <typename W> W* Control(QDialog& dialog, const char* id) {
    W* w = dialog.findChild<W*>(QString::fromLatin1(id));
    EXPECT_NE(w, nullptr) << "control " << id;
    return w;
}

inline void Click(QDialog& dialog, const char* id) {
    Control<QPushButton>(dialog, id)->click();
}

} // namespace testing_support
