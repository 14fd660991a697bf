#pragma once
// Mouse clicks on the items of a tree as a user makes them: the pointer goes
// to the spot, the button is pressed and released on the tree's viewport.
#include "widgets/tree_ctrl_color.h"

#include <QTest>
#include <QTreeWidgetItem>
#include <algorithm>
#include <gtest/gtest.h>

namespace testing_support {

// A spot on the item's check box (its parents opened, the item scrolled into
// view), or on its text.
inline QPoint CheckBoxSpot(CTreeCtrlColor* tree, QTreeWidgetItem* item) {
    tree->scrollToItem(item);
    const QRect box = tree->CheckBoxRect(item);
    EXPECT_FALSE(box.isEmpty()) << "the item has no check box";
    return box.center();
}
inline QPoint TextSpot(CTreeCtrlColor* tree, QTreeWidgetItem* item) {
    tree->scrollToItem(item);
    const QRect row = tree->visualItemRect(item);
    const QRect box = tree->CheckBoxRect(item);
    const int x = std::min(row.right() - 1, (box.isEmpty() ? row.left() : box.right()) + 24);
    return {x, row.center().y()};
}

inline void ClickAt(CTreeCtrlColor* tree, QPoint spot) {
    QTest::mouseMove(tree->viewport(), spot);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, spot);
}
inline void ClickCheckBox(CTreeCtrlColor* tree, QTreeWidgetItem* item) {
    ClickAt(tree, CheckBoxSpot(tree, item));
}
inline void ClickText(CTreeCtrlColor* tree, QTreeWidgetItem* item) {
    ClickAt(tree, TextSpot(tree, item));
}
// A double click as the windowing system delivers it: press, release, the
// second press followed at once by the double click, and its release.
inline void DoubleClickAt(CTreeCtrlColor* tree, QPoint spot) {
    ClickAt(tree, spot);
    QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, spot);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, spot);
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, spot);
}
inline void DoubleClickCheckBox(CTreeCtrlColor* tree, QTreeWidgetItem* item) {
    DoubleClickAt(tree, CheckBoxSpot(tree, item));
}

} // namespace testing_support
