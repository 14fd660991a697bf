#include "widgets/tree_ctrl_color.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>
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

QRect CTreeCtrlColor::CheckBoxRect(const QTreeWidgetItem* item) const {
    if (!item || !(item->flags() & Qt::ItemIsUserCheckable) || !item->data(0, Qt::CheckStateRole).isValid())
        return {};
    // Laid out as the item delegate lays it out when it paints the box.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualItemRect(item);
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    option.checkState = item->checkState(0);
    const QVariant icon = item->data(0, Qt::DecorationRole);
    if (icon.isValid() && !icon.isNull()) option.features |= QStyleOptionViewItem::HasDecoration;
    if (!item->text(0).isEmpty()) {
        option.features |= QStyleOptionViewItem::HasDisplay;
        option.text = item->text(0);
    }
    return style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
}

bool CTreeCtrlColor::clickBox(QMouseEvent* event) {
    if (!togglesOnBoxClick_ || event->button() != Qt::LeftButton) return false;
    const QPoint pos = event->position().toPoint();
    QTreeWidgetItem* item = itemAt(pos);
    if (!item || !(item->flags() & Qt::ItemIsEnabled) || !CheckBoxRect(item).contains(pos)) return false;
    boxHeld_ = true;
    setCurrentItem(item);
    item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    event->accept();
    Q_EMIT CheckBoxClicked(item);
    return true;
}

void CTreeCtrlColor::mousePressEvent(QMouseEvent* event) {
    boxHeld_ = false;
    if (!clickBox(event)) QTreeWidget::mousePressEvent(event);
}

void CTreeCtrlColor::mouseMoveEvent(QMouseEvent* event) {
    // A drag from a box selects nothing on its way.
    if (!boxHeld_) QTreeWidget::mouseMoveEvent(event);
}

void CTreeCtrlColor::mouseReleaseEvent(QMouseEvent* event) {
    if (boxHeld_) {
        boxHeld_ = false;
        event->accept();
        return;
    }
    QTreeWidget::mouseReleaseEvent(event);
}

void CTreeCtrlColor::mouseDoubleClickEvent(QMouseEvent* event) {
    boxHeld_ = false;
    if (!clickBox(event)) QTreeWidget::mouseDoubleClickEvent(event);
}
