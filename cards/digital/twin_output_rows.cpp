#include "cards/digital/twin_output_rows.h"

#include "widgets/control_label.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace digital {

void MakeSpectrumButtons(QGroupBox* group, QWidget* page, int normalId, int invertedId, QRadioButton*& normal,
                         QRadioButton*& inverted) {
    normal = Numbered(new QRadioButton(QStringLiteral("&norm"), group), normalId);
    inverted = Numbered(new QRadioButton(QStringLiteral("&inv"), group), invertedId);
    normal->setAccessibleName(QStringLiteral("Spectrum norm"));
    inverted->setAccessibleName(QStringLiteral("Spectrum inv"));
    auto* spectrum = new QButtonGroup(page);
    spectrum->addButton(normal);
    spectrum->addButton(inverted);
}

QPushButton* AddSpectrumAndLevelRows(QGridLayout* grid, int& row, QGroupBox* group, QWidget* page,
                                     QRadioButton*& normal, QRadioButton*& inverted, const QString& levelText,
                                     const QString& levelName) {
    MakeSpectrumButtons(group, page, 1219, 1220, normal, inverted);
    auto* spectrumRow = new QHBoxLayout;
    spectrumRow->addWidget(normal);
    spectrumRow->addWidget(inverted);
    grid->addWidget(new QLabel(QStringLiteral("Spectrum:"), group), row, 0);
    grid->addLayout(spectrumRow, row++, 1, 1, 2);
    auto* level = Numbered(new QPushButton(levelText, group), 1631);
    if (!levelName.isEmpty()) level->setAccessibleName(levelName);
    level->setAutoDefault(false);
    grid->addWidget(level, row++, 1);
    grid->setRowStretch(row, 1);
    return level;
}

} // namespace digital
