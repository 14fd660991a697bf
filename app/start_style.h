#pragma once
// The application's style as the desktop chooses it, with one difference
// at start: the pictures of the menu bar's and the toolbar's extension buttons
// are read from their files when a button first shows them. Qt reads them
// when it builds the bars, and the first picture read looks through all the
// image-format plugins; the buttons only show when a bar is too narrow.
#include <QProxyStyle>

namespace app {

class StartStyle : public QProxyStyle {
public:
    StartStyle(); // over the desktop's style
    QIcon standardIcon(StandardPixmap pixmap, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

} // namespace app
