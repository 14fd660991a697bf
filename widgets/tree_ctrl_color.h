#pragma once
// A tree whose items can carry their own text colour, font and bold state
// (the stream trees of the router and filter cards). Selected items keep the
// tree's selection colours.
#include <QColor>
#include <QFont>
#include <QPersistentModelIndex>
#include <QRect>
#include <QTreeWidget>

class CTreeCtrlColor : public QTreeWidget {
    Q_OBJECT
public:
    explicit CTreeCtrlColor(QWidget* parent = nullptr);

    // Each keeps what the other set on the item.
    void SetItemColor(QTreeWidgetItem* item, const QColor& color);
    void SetItemFont(QTreeWidgetItem* item, const QFont& font);
    void SetItemBold(QTreeWidgetItem* item, bool bold);

    QColor ItemColor(QTreeWidgetItem* item) const; // invalid when not set
    bool ItemBold(QTreeWidgetItem* item) const;

    // With this set, a click on an item's check box selects the item and
    // toggles the box once, when the button is released over the box, and
    // reports CheckBoxClicked; the tree's own handling of the press, of its
    // release and of a double click on the box is held back, as each of them
    // would toggle the box again. A double click on a box toggles nothing more
    // (its first click did) and is reported as a double click on the item, as
    // a double click on the item's text is. Without it, the tree's own
    // handling toggles a box on the release of a click, and a double click on
    // a box toggles nothing more either.
    void SetTogglesOnBoxClick(bool on) { togglesOnBoxClick_ = on; }
    // Where the check box of a checkable item is drawn, in viewport
    // coordinates; empty for an item without one.
    QRect CheckBoxRect(const QTreeWidgetItem* item) const;

    // Item data roles that hold the settings.
    static constexpr int kColorRole = Qt::UserRole + 0x100;
    static constexpr int kFontRole = Qt::UserRole + 0x101;
    static constexpr int kBoldRole = Qt::UserRole + 0x102;

Q_SIGNALS:
    void CheckBoxClicked(QTreeWidgetItem* item);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QTreeWidgetItem* boxAt(QMouseEvent* event) const;
    bool togglesOnBoxClick_ = false;
    bool boxHeld_ = false;             // a press on a box was handled here: so is its release
    QPersistentModelIndex pressedBox_; // the box whose release toggles it; none after a double click
};
