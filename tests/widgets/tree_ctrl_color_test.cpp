#include "widgets/tree_ctrl_color.h"

#include "tests/support/qt_app_fixture.h"
#include "tests/support/tree_clicks.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using testing_support::ClickAt;
using testing_support::ClickCheckBox;
using testing_support::ClickText;
using testing_support::DoubleClickCheckBox;

class TreeChecksTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::EnsureQApplication();
        tree.setHeaderHidden(true);
        root = Checkable(new QTreeWidgetItem(&tree, {QStringLiteral("Stream")}));
        first = Checkable(new QTreeWidgetItem(root, {QStringLiteral("0x0101 - Das Erste")}));
        second = Checkable(new QTreeWidgetItem(root, {QStringLiteral("0x0102 - arte")}));
        root->setExpanded(true);
        tree.resize(300, 200);
        tree.show();
    }
    static QTreeWidgetItem* Checkable(QTreeWidgetItem* item) {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
        return item;
    }
    CTreeCtrlColor tree;
    QTreeWidgetItem* root = nullptr;
    QTreeWidgetItem* first = nullptr;
    QTreeWidgetItem* second = nullptr;
};

// The box lies where the tree's own handling toggles it, on a child too.
TEST_F(TreeChecksTest, CheckBoxRectIsWhereTheTreeItselfToggles) {
    for (QTreeWidgetItem* item : {root, second}) {
        SCOPED_TRACE(item->text(0).toStdString());
        const QRect box = tree.CheckBoxRect(item);
        ASSERT_FALSE(box.isEmpty());
        EXPECT_TRUE(tree.visualItemRect(item).contains(box));
        ClickAt(&tree, box.center());
        EXPECT_EQ(item->checkState(0), Qt::Checked);
        ClickAt(&tree, box.topRight() + QPoint(3, 0));
        EXPECT_EQ(item->checkState(0), Qt::Checked) << "beside the box";
    }
    EXPECT_TRUE(tree.CheckBoxRect(new QTreeWidgetItem(&tree, {QStringLiteral("plain")})).isEmpty());
}

// Whatever was clicked before, a click on a box selects its item and toggles
// it once; a double click on a box toggles it once (its first click) and is a
// double click on the item. A tree that leaves the boxes to its own handling
// toggles once on a double click as well.
TEST_F(TreeChecksTest, BoxClickSelectsAndTogglesOnce) {
    std::vector<QTreeWidgetItem*> reported, doubleClicked;
    QObject::connect(&tree, &CTreeCtrlColor::CheckBoxClicked,
                     [&](QTreeWidgetItem* item) { reported.push_back(item); });
    QObject::connect(&tree, &QTreeWidget::itemDoubleClicked,
                     [&](QTreeWidgetItem* item) { doubleClicked.push_back(item); });
    const struct {
        const char* before;
        QTreeWidgetItem* clicked; // text clicked first, or none
    } cases[] = {{"nothing", nullptr}, {"its own text", second}, {"another item's text", first}};
    for (const bool ownHandling : {true, false}) {
        tree.SetTogglesOnBoxClick(ownHandling);
        reported.clear();
        doubleClicked.clear();
        for (const auto& k : cases) {
            SCOPED_TRACE(std::string(k.before) + (ownHandling ? "" : ", the tree's own handling"));
            second->setCheckState(0, Qt::Unchecked);
            if (k.clicked) ClickText(&tree, k.clicked);
            ClickCheckBox(&tree, second);
            EXPECT_EQ(second->checkState(0), Qt::Checked);
            if (ownHandling) {
                EXPECT_EQ(tree.currentItem(), second);
                EXPECT_EQ(tree.selectedItems(), QList<QTreeWidgetItem*>{second});
            }
            EXPECT_EQ(first->checkState(0), Qt::Unchecked);
            DoubleClickCheckBox(&tree, second);
            EXPECT_EQ(second->checkState(0), Qt::Unchecked);
        }
        EXPECT_EQ(reported, std::vector<QTreeWidgetItem*>(ownHandling ? 6 : 0, second));
        EXPECT_EQ(doubleClicked, std::vector<QTreeWidgetItem*>(3, second));
    }
}

// A press on a box that is released away from it toggles nothing.
TEST_F(TreeChecksTest, BoxPressReleasedElsewhereTogglesNothing) {
    tree.SetTogglesOnBoxClick(true);
    const QPoint box = testing_support::CheckBoxSpot(&tree, second);
    QTest::mousePress(tree.viewport(), Qt::LeftButton, {}, box);
    QTest::mouseRelease(tree.viewport(), Qt::LeftButton, {}, testing_support::TextSpot(&tree, first));
    EXPECT_EQ(second->checkState(0), Qt::Unchecked);
}

} // namespace
