#include "cards/quad/satellite_input_lists.h"

#include "platform/codepage.h"
#include "project/project_state.h"

#include <QComboBox>
#include <algorithm>

using namespace project;

namespace quad_inputs {

QString SatInputText(const SatInputEntry& input) {
    QString text = platform::FieldText(input.satelliteName);
    switch (input.polarisation) {
    case 'H':
        text += QStringLiteral(" - horz./ High");
        break;
    case 'V':
        text += QStringLiteral(" - vert./ High");
        break;
    case 'h':
        text += QStringLiteral(" - horz./ Low");
        break;
    case 'v':
        text += QStringLiteral(" - vert./ Low");
        break;
    default:
        break;
    }
    return text;
}

QStringList ProgramPacketNames(const uint8_t* ext) {
    QStringList names;
    const UnitProgramList& list = unitProgramLists[currentUnit];
    for (int k = 0; k < list.count && k < kMaxUnitPrograms; ++k) {
        const UnitProgramEntry* e = list.entries[k];
        if (!e || (e->bytes[1] != 1 && e->bytes[1] != 2)) continue;
        for (int i = 0; i < 4; ++i)
            if (e->bytes[0] + 1 == (ext[108 + 28 * i] & 0x1F)) {
                names << platform::FieldText(reinterpret_cast<const char*>(e->bytes + 2), 21);
                break;
            }
    }
    std::sort(names.begin(), names.end());
    return names;
}

void FillProgramPacketCombos(QComboBox* const* combos, int count, const uint8_t* ext) {
    const QStringList names = ProgramPacketNames(ext);
    for (int i = 0; i < count; ++i) {
        combos[i]->clear();
        combos[i]->addItems(names);
    }
}

void SelectProgramPacket(QComboBox* combo, const QString& name) {
    int index = combo->findText(name, Qt::MatchExactly);
    if (index < 0 && !name.isEmpty()) {
        const QString framed = QLatin1Char('?') + name + QLatin1Char('?');
        index = combo->findText(framed, Qt::MatchExactly);
        if (index < 0) {
            combo->addItem(framed);
            index = combo->count() - 1;
        }
    }
    combo->setCurrentIndex(index);
}

} // namespace quad_inputs
