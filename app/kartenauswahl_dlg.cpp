/*
 * Lets the user choose card types by check box and saves the choice when the dialog is accepted.
 * It works like the archive dialog it can open: a fixed table, a CardCheckBoxes object for the
 * rows, and the current unit and slot noted on opening and restored on closing. Its two extra
 * buttons run further dialogs modally on top of it, and their changes reach the file through the
 * SaveCardFavourites call in accept() here.
 */
#include "app/kartenauswahl_dlg.h"

#include "app/kartenarchivauswahl_dlg.h"
#include "app/kartenfunktionen_dlg.h"
#include "project/card_settings.h"
#include "project/project_state.h"
#include "widgets/control_label.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// Ids 1452, 1466 and 1477 also occur in the table of the archive dialog, there with other codes,
// so an id identifies a box only within its own dialog.
QList<CardCheckBox> SelectionBoxes() {
    static const struct {
        int id;
        uint8_t code;
    } kBoxes[] = {
        {1391, 0x01}, {1408, 0x54}, {1409, 0x52}, {1410, 0x53}, {1418, 0x71}, {1423, 0x67}, {1426, 0x56},
        {1432, 0x58}, {1435, 0xD1}, {1436, 0xD3}, {1437, 0xD2}, {1438, 0x78}, {1440, 0x4D}, {1441, 0xD5},
        {1442, 0x7B}, {1444, 0xDA}, {1445, 0xD6}, {1446, 0xF5}, {1448, 0xD9}, {1449, 0xF6}, {1450, 0x82},
        {1451, 0xF2}, {1452, 0x98}, {1454, 0x7A}, {1455, 0xD8}, {1456, 0xDC}, {1457, 0xDD}, {1458, 0xDE},
        {1459, 0xDF}, {1460, 0xD4}, {1461, 0xF8}, {1462, 0x80}, {1463, 0x81}, {1464, 0x6D}, {1465, 0xA1},
        {1466, 0x6E}, {1467, 0xD7}, {1468, 0xE0}, {1469, 0x90}, {1470, 0xE1}, {1471, 0xA0}, {1472, 0xE2},
        {1473, 0xE3}, {1474, 0xF9}, {1475, 0xFA}, {1476, 0x91}, {1477, 0x99}, {1478, 0x93}, {1479, 0x94},
        {1480, 0x5B}, {1481, 0x5C}, {1482, 0xE4}, {1483, 0xFB}, {1484, 0xFC}, {1485, 0xE5}, {1486, 0xC0},
        {1487, 0xC1}, {1488, 0xC3}, {1489, 0xC2}, {1490, 0xE6}, {1491, 0xC6}, {1492, 0xC7}, {1493, 0xC4},
        {1494, 0x95}, {1495, 0x96}, {1496, 0xA2}, {1497, 0x97}, {1498, 0x83}, {1499, 0xE7}, {1500, 0x84},
        {1501, 0xC9}, {1502, 0xC8}, {1503, 0xCA}, {1504, 0x6F}, {1505, 0x9B}, {1506, 0x9A}, {1507, 0x9C},
        {1508, 0xCB}, {1509, 0xCE}, {1510, 0xCC}, {1511, 0xCD},
    };
    QList<CardCheckBox> boxes;
    for (const auto& b : kBoxes)
        boxes.append({b.id, b.code, 0});
    return boxes;
}

} // namespace

KartenauswahlDlg::KartenauswahlDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dialog186"));
    setWindowTitle(QStringLiteral("Used plug-in cards in the combobox card-type"));
    auto* layout = new QVBoxLayout(this);
    // Types no longer offered: 0xE5 and 0x95 from the start, 0x6F and 0xCE
    // from the opening of the dialog.
    boxes_ =
        std::make_unique<CardCheckBoxes>(SelectionBoxes(), this, layout, QList<int>{1485, 1494, 1504, 1509});
    layout->addWidget(new QLabel(
        QStringLiteral("It is not possible to deactivate card types of the current project."), this));

    auto* buttons = new QDialogButtonBox(this);
    // ActionRole buttons leave the dialog open when clicked; the AcceptRole button is the one that
    // leads to accept() and so to saving.
    auto* extended = Numbered(
        buttons->addButton(QStringLiteral("&Extended functions"), QDialogButtonBox::ActionRole), 1397);
    auto* archive =
        Numbered(buttons->addButton(QStringLiteral("&Card archive"), QDialogButtonBox::ActionRole), 1398);
    Numbered(buttons->addButton(QStringLiteral("&Close"), QDialogButtonBox::AcceptRole), 1)->setDefault(true);
    connect(extended, &QPushButton::clicked, this, &KartenauswahlDlg::OnExtendedFunctions);
    connect(archive, &QPushButton::clicked, this, &KartenauswahlDlg::OnCardArchive);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

KartenauswahlDlg::~KartenauswahlDlg() = default;

void KartenauswahlDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A show event from the window system, as after minimising, must not refill boxes the user has
    // already changed.
    if (event->spontaneous()) return;
    unit_ = project::currentUnit;
    slot_ = project::currentSlot;
    boxes_->Show();
}

void KartenauswahlDlg::OnExtendedFunctions() {
    KartenfunktionenDlg dlg(this);
    dlg.exec();
}

void KartenauswahlDlg::OnCardArchive() {
    // The archive dialog's own accept() stores its boxes without writing the file; that waits for
    // accept() here.
    KartenArchivauswahlDlg dlg(this);
    dlg.exec();
}

void KartenauswahlDlg::accept() {
    // Store() comes before SaveCardFavourites(), or the file would get the old choice. Leaving
    // with Escape goes through reject() and skips both.
    boxes_->Store();
    project::currentUnit = unit_;
    project::currentSlot = slot_;
    project::SaveCardFavourites();
    QDialog::accept();
}
