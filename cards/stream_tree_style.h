#pragma once
// How the service and stream trees of the routing and online pages show an
// item's state: selected in green, partly selected in dark green, greyed or
// left out in grey or black, new ones underlined.
class CTreeCtrlColor;
class QTreeWidgetItem;

namespace cards {

void StyleTreeItem(CTreeCtrlColor* tree, QTreeWidgetItem* item, bool selected, bool underline, bool greyed,
                   bool partial, bool bold);

} // namespace cards
