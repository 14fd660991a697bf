#pragma once
// A tree whose items can carry their own text colour, font and bold state
// (the stream trees of the router and filter cards). Selected items keep the
// tree's selection colours.
#include <QColor>
#include <QFont>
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

    // Item data roles that hold the settings.
    static constexpr int kColorRole = Qt::UserRole + 0x100;
    static constexpr int kFontRole = Qt::UserRole + 0x101;
    static constexpr int kBoldRole = Qt::UserRole + 0x102;
};
