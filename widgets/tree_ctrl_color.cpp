/*
 * Keeps colour, font and bold as data roles on column 0 of an item, which a delegate reads back
 * when painting, and can take over clicks on check boxes. With the takeover on, a press on a box
 * is withheld from QTreeWidget and the release toggles the box only when it lands on the same one.
 * Two fields link the events: boxHeld_ says the coming release is handled here, and pressedBox_
 * names the box it may toggle. Held without a box means the release is swallowed.
 */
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
        // The base call fills the option from the model, so it has to run before the item's own
        // settings are laid over it.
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
    // setItemDelegate does not take ownership; the parent passed here is what deletes the delegate
    // along with the tree.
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
    // The style places the indicator according to the declared features, so check box, icon and
    // text must match what is painted or the hit area would drift from the visible box.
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

// The hit test shared by press, release and double click. It yields null for other buttons,
// disabled items and positions outside the box, which CheckBoxRect gives in the same viewport
// coordinates as the event.
QTreeWidgetItem* CTreeCtrlColor::boxAt(QMouseEvent* event) const {
    if (event->button() != Qt::LeftButton) return nullptr;
    const QPoint pos = event->position().toPoint();
    QTreeWidgetItem* item = itemAt(pos);
    if (!item || !(item->flags() & Qt::ItemIsEnabled) || !CheckBoxRect(item).contains(pos)) return nullptr;
    return item;
}

void CTreeCtrlColor::mousePressEvent(QMouseEvent* event) {
    // Drops whatever an earlier press left behind, so a release that never arrived cannot affect
    // this click.
    boxHeld_ = false;
    pressedBox_ = QPersistentModelIndex();
    QTreeWidgetItem* item = togglesOnBoxClick_ ? boxAt(event) : nullptr;
    if (!item) return QTreeWidget::mousePressEvent(event);
    boxHeld_ = true;
    // A persistent index follows its row when others are inserted or removed and turns invalid
    // when the row goes, which a plain item pointer would not show.
    pressedBox_ = indexFromItem(item);
    setCurrentItem(item);
    event->accept();
}

void CTreeCtrlColor::mouseMoveEvent(QMouseEvent* event) {
    // A drag from a box selects nothing on its way.
    if (!boxHeld_) QTreeWidget::mouseMoveEvent(event);
}

void CTreeCtrlColor::mouseReleaseEvent(QMouseEvent* event) {
    if (!boxHeld_) return QTreeWidget::mouseReleaseEvent(event);
    boxHeld_ = false;
    event->accept();
    // The item may have gone with a rebuilt tree while the button was down.
    QTreeWidgetItem* item = pressedBox_.isValid() ? itemFromIndex(pressedBox_) : nullptr;
    pressedBox_ = QPersistentModelIndex();
    // Letting go outside the pressed box cancels the click.
    if (!item || boxAt(event) != item) return;
    // A partially checked box becomes checked, as an unchecked one does.
    item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    // Comes last: the item is not touched after the signal, so a slot may delete it.
    Q_EMIT CheckBoxClicked(item);
}

// Qt sends press, release, double click, release, so this event stands in for the second press and
// must settle what the last release does. An unchecked box is checked by the first release; the
// second finds boxHeld_ set but no pressedBox_, and the box stays checked.
void CTreeCtrlColor::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeWidgetItem* item = boxAt(event);
    if (!item) {
        boxHeld_ = false;
        pressedBox_ = QPersistentModelIndex();
        return QTreeWidget::mouseDoubleClickEvent(event);
    }
    if (!togglesOnBoxClick_) {
        // The tree's own handling toggled the box on the first release; the
        // release of the double click would toggle it again.
        QTreeWidget::mouseDoubleClickEvent(event);
        boxHeld_ = true;
        pressedBox_ = QPersistentModelIndex();
        return;
    }
    // The first click toggled the box; the release of this one toggles nothing.
    boxHeld_ = true;
    pressedBox_ = QPersistentModelIndex();
    setCurrentItem(item);
    event->accept();
    // The base handler is not called on this path, so the signal is emitted by hand; QTreeWidget
    // derives itemDoubleClicked from it.
    Q_EMIT doubleClicked(indexFromItem(item));
}
