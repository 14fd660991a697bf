#pragma once
// The check boxes of the two favourites dialogs: one box per card type,
// grouped by the kind of card, checked when the type is favoured and locked
// while the project uses it.
#include <QList>
#include <QString>
#include <cstdint>

class QCheckBox;
class QGridLayout;
class QVBoxLayout;
class QWidget;

struct CardCheckBox {
    int id;
    uint8_t code;
    uint8_t subtype;
    QCheckBox* box = nullptr;
};

class CardCheckBoxes {
public:
    // Builds the boxes into group boxes added to `layout`. The `hidden` boxes
    // exist (their flags are kept) but take no place.
    CardCheckBoxes(QList<CardCheckBox> boxes, QWidget* parent, QVBoxLayout* layout, QList<int> hidden = {});

    // On opening: checked from the catalogue, disabled when in the project.
    void Show();
    // On Close: the favoured flags from the boxes.
    void Store();

    QCheckBox* Box(int id) const;

private:
    QList<CardCheckBox> boxes_;
};
