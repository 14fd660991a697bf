#include "cards/stream_tree_style.h"

#include "widgets/tree_ctrl_color.h"

namespace cards {

void StyleTreeItem(CTreeCtrlColor* tree, QTreeWidgetItem* item, bool selected, bool underline, bool greyed,
                   bool partial, bool bold) {
    QFont font = tree->font();
    font.setUnderline(underline);
    tree->SetItemFont(item, font);
    QColor color;
    bool heavy = false;
    if (selected && greyed) {
        color = QColor(0, 176, 80);
    } else if (selected) {
        heavy = true;
        color = partial ? QColor(47, 79, 47) : QColor(0, 176, 80);
    } else {
        color = greyed ? QColor(144, 144, 144) : QColor(0, 0, 0);
    }
    tree->SetItemColor(item, color);
    tree->SetItemBold(item, heavy || bold);
}

} // namespace cards
