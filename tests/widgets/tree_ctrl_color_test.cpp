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
// it once; a double click is two clicks.
TEST_F(TreeChecksTest, BoxClickSelectsAndTogglesOnce) {
    tree.SetTogglesOnBoxClick(true);
    std::vector<QTreeWidgetItem*> reported;
    QObject::connect(&tree, &CTreeCtrlColor::CheckBoxClicked,
                     [&](QTreeWidgetItem* item) { reported.push_back(item); });
    const struct {
        const char* before;
        QTreeWidgetItem* clicked; // text clicked first, or none
    } cases[] = {{"nothing", nullptr}, {"its own text", second}, {"another item's text", first}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.before);
        second->setCheckState(0, Qt::Unchecked);
        if (k.clicked) ClickText(&tree, k.clicked);
        ClickCheckBox(&tree, second);
        EXPECT_EQ(second->checkState(0), Qt::Checked);
        EXPECT_EQ(tree.currentItem(), second);
        EXPECT_EQ(tree.selectedItems(), QList<QTreeWidgetItem*>{second});
        EXPECT_EQ(first->checkState(0), Qt::Unchecked);
        DoubleClickCheckBox(&tree, second);
        EXPECT_EQ(second->checkState(0), Qt::Checked);
    }
    EXPECT_EQ(reported, std::vector<QTreeWidgetItem*>(9, second));
}

} // namespace
