#include "widgets/tree_ctrl_color.h"

#include <QStyledItemDelegate>

namespace {

class ColorFontDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const bool selected = option->state & QStyle::State_Selected;
        if (!selected) {
            const QVariant font = index.data(CTreeCtrlColor::kFontRole);
            if (font.isValid()) option->font = font.value<QFont>();
            const QVariant color = index.data(CTreeCtrlColor::kColorRole);
            if (color.isValid()) {
                option->palette.setColor(QPalette::Text, color.value<QColor>());
                option->palette.setColor(QPalette::WindowText, color.value<QColor>());
            }
        }
        // Bold is the item's own state and holds for the selection too.
        if (index.data(CTreeCtrlColor::kBoldRole).toBool()) option->font.setWeight(QFont::Bold);
    }
};

} // namespace

CTreeCtrlColor::CTreeCtrlColor(QWidget* parent) : QTreeWidget(parent) {
    setItemDelegate(new ColorFontDelegate(this));
}

void CTreeCtrlColor::SetItemColor(QTreeWidgetItem* item, const QColor& color) {
    if (item) item->setData(0, kColorRole, color);
}

void CTreeCtrlColor::SetItemFont(QTreeWidgetItem* item, const QFont& font) {
    if (item) item->setData(0, kFontRole, font);
}

void CTreeCtrlColor::SetItemBold(QTreeWidgetItem* item, bool bold) {
    if (item) item->setData(0, kBoldRole, bold);
}

QColor CTreeCtrlColor::ItemColor(QTreeWidgetItem* item) const {
    const QVariant color = item ? item->data(0, kColorRole) : QVariant();
    return color.isValid() ? color.value<QColor>() : QColor();
}

bool CTreeCtrlColor::ItemBold(QTreeWidgetItem* item) const {
    return item && item->data(0, kBoldRole).toBool();
}
