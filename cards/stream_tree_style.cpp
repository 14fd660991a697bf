#include "cards/stream_tree_style.h"

#include "widgets/tree_ctrl_color.h"

namespace cards {

void StyleTreeItem(CTreeCtrlColor* tree, QTreeWidgetItem* item, bool selected, bool underline, bool greyed,
                   bool partial, bool bold) {
    if (!item) return;
    // An item without a font or weight of its own is drawn in the tree's
    // font: a plain one is stored only where it replaces another.
    if (underline || item->data(0, CTreeCtrlColor::kFontRole).isValid()) {
        QFont font = tree->font();
        font.setUnderline(underline);
        tree->SetItemFont(item, font);
    }
    const bool heavy = bold || (selected && !greyed);
    if (heavy || tree->ItemBold(item)) tree->SetItemBold(item, heavy);
    if (selected && greyed)
        tree->SetItemColor(item, QColor(0, 176, 80));
    else if (selected)
        tree->SetItemColor(item, partial ? QColor(47, 79, 47) : QColor(0, 176, 80));
    else
        tree->SetItemColor(item, greyed ? QColor(144, 144, 144) : QColor(0, 0, 0));
}

} // namespace cards
