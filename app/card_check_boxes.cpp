/*
 * Builds a check box per card type, spread over titled group boxes by card code, and moves the
 * favoured flags between the boxes and the card catalogue. Show() has to run before Store(): fresh
 * boxes are unchecked, and Store() passes on the state of hidden and disabled boxes too.
 */
#include "app/card_check_boxes.h"

#include "project/card_catalogue.h"
#include "project/card_settings.h"
#include "widgets/control_label.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QVBoxLayout>
#include <algorithm>

namespace {

enum Group { kAnalog, kDigital, kAsiOutput, kAsiInput, kGroupCount };

Group GroupOf(uint8_t code) {
    // The first match wins, and what no test catches is digital: 0x6E is analog, 0x60 digital,
    // 0xE3 ASI output, 0xF7 digital and 0xF8 ASI input.
    if (code < 0x60 || code == 0x6E || code == 0x6F) return kAnalog;
    if (code >= 0xE0 && code <= 0xE7) return kAsiOutput;
    if (code == 0xC4 || code >= 0xF8) return kAsiInput;
    return kDigital;
}

const char* const kGroupTitles[kGroupCount] = {
    "Plug-in cards for analog input signals",
    "Plug-in cards for digital input signals",
    "Plug-in cards with ASI-Output",
    "Plug-in cards with ASI-Input",
};

constexpr int kColumns = 6; // a wide grid keeps the dialogs within a 768 pixel screen

} // namespace

CardCheckBoxes::CardCheckBoxes(QList<CardCheckBox> boxes, QWidget* parent, QVBoxLayout* layout,
                               QList<int> hidden)
    : boxes_(std::move(boxes)) {
    // The id order decides both the place in the grid and the order of creation, which Qt uses as
    // the default tab order.
    std::sort(boxes_.begin(), boxes_.end(),
              [](const CardCheckBox& a, const CardCheckBox& b) { return a.id < b.id; });
    QGridLayout* grids[kGroupCount] = {};
    int counts[kGroupCount] = {};
    for (int g = 0; g < kGroupCount; ++g) {
        bool used = false;
        for (const auto& b : boxes_)
            used = used || GroupOf(b.code) == g;
        // The grid pointer stays null for a group without boxes; the loop below never reaches it,
        // since it goes by the same codes.
        if (!used) continue;
        auto* group = new QGroupBox(QString::fromLatin1(kGroupTitles[g]), parent);
        grids[g] = new QGridLayout(group);
        layout->addWidget(group);
    }
    for (auto& b : boxes_) {
        const Group g = GroupOf(b.code);
        b.box = Numbered(new QCheckBox(project::CardTypeName(b.code, b.subtype), parent), b.id);
        if (hidden.contains(b.id)) {
            b.box->setVisible(false);
            continue;
        }
        // Filled row by row: the eighth visible box of a group has count 7 and lands in row 1,
        // column 1. Hidden boxes skip the count, so they leave no gap.
        grids[g]->addWidget(b.box, counts[g] / kColumns, counts[g] % kColumns);
        ++counts[g];
    }
}

void CardCheckBoxes::Show() {
    for (const auto& b : boxes_) {
        b.box->setChecked(project::IsCardTypeFavoured(b.code, b.subtype));
        b.box->setEnabled(!project::CardTypeInProject(b.code, b.subtype));
    }
}

void CardCheckBoxes::Store() {
    for (const auto& b : boxes_)
        project::StoreFavouredFromCheckBox(b.code, b.subtype, b.box->isChecked());
}

QCheckBox* CardCheckBoxes::Box(int id) const {
    for (const auto& b : boxes_)
        if (b.id == id) return b.box;
    return nullptr;
}
