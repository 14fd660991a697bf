/*
 * Lays two consecutive rows into a grid that the caller passes in: the channel and frequency
 * controls come ready made, and only the captions and the unit label are created here.
 */
#include "cards/output_channel_rows.h"

#include "widgets/control_label.h"

#include <QGridLayout>
#include <QLabel>

namespace cards {

void AddOutputChannelRows(QGridLayout* grid, int row, QWidget* parent, QWidget* channel, QWidget* active,
                          QWidget* frequency) {
    AddLabelledRow(grid, row, QStringLiteral("Output channel:"), channel, parent);
    grid->addWidget(active, row, 2);
    grid->addWidget(LabelFor(QStringLiteral("Output frequency:"), frequency, parent), row + 1, 0);
    grid->addWidget(frequency, row + 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("MHz"), parent), row + 1, 2);
}

} // namespace cards
