// The demo's own project: the simulated head-end's units at their bus
// addresses with their satellite inputs, so that Read System works at once.
//
// The file is written by the program: after a change of the demo head-end run
//   TRIMVO_WRITE_DEMO_PROJECT=1 build-test/tests/unit_tests --gtest_filter='DemoProject*'
// and commit resources/demo/Demo.w16, its LCN table resources/demo/Demo.lcn and
// the LCN selection tools/headend-sim/demo-satellites/lcn_database.dat.
#include "tests/unit/unit_fixture.h"

#include "cards/analog/karte_adr_twin_sheet.h"
#include "cards/analog/rds_infomationen_dlg.h"
#include "cards/card_dialog_base.h"
#include "cards/card_dialogs.h"
#include "cards/card_sheet.h"
#include "cards/digital/karte_dvb_pal_twin_page.h"
#include "cards/routing/karte_servfilter_cam.h"
#include "cards/routing/karte_servfilter_online.h"
#include "cards/routing/karte_servfilter_pages.h"
#include "cards/routing/router_plan_record.h"
#include "databases/lcn_dlg.h"
#include "databases/lcn_import_dlg.h"
#include "link/card_section_codec.h"
#include "link/card_subcommand.h"
#include "platform/codepage.h"
#include "project/bcd_conversions.h"
#include "project/card_families.h"
#include "project/card_outputs.h"
#include "project/card_record_fields.h"
#include "project/card_texts.h"
#include "project/decoder_record.h"
#include "project/extended_sections.h"
#include "project/output_streams.h"
#include "project/project_document.h"
#include "project/project_file.h"
#include "project/project_state.h"
#include "project/router_record.h"
#include "project/sat_database.h"
#include "project/unit_program_list.h"
#include "services/printouts.h"
#include "tests/support/card_sheet_driving.h"
#include "tests/support/modal_dialogs.h"
#include "tools/headend-sim/description.h"
#include "tools/headend-sim/device.h"
#include "tools/headend-sim/router_card.h"
#include "tools/headend-sim/simulator.h"
#include "tools/headend-sim/tlv_card.h"
#include "unit/busadressen_dlg.h"
#include "unit/q_kanal_prog_tab_dlg.h"
#include "widgets/clabel.h"
#include "widgets/tree_ctrl_color.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>

using namespace project;

namespace unit_test {
namespace {

const QString kDemoProject = kDemoProjectFile;
const QString kDemoLcnTable = QStringLiteral(TRIMVO_SOURCE_DIR "/resources/demo/Demo.lcn");
const QString kDemoLcnSelection =
    QStringLiteral(TRIMVO_SOURCE_DIR "/tools/headend-sim/demo-satellites/lcn_database.dat");
constexpr uint32_t kDemoProjectId = 0x44454D4F;

uint8_t UnitTypeOfModel(uint16_t model) {
    switch (model) {
    case 0x6001:
        return kUnitTypeQ5;
    case 0x6004:
        return kUnitTypeW16;
    case 0x6006:
        return kUnitTypeQ2Twin;
    case 0x6008:
        return kUnitTypeP1;
    default:
        return kUnitTypeQ8;
    }
}

// The project a user would plan for the demo head-end.
void PlanDemoProject() {
    ResetProject();
    QString error;
    const auto description = headend_sim::ParseDescription(DemoHeadEnd(), &error);
    ASSERT_TRUE(description) << error.toStdString();
    int units = 0;
    int splitters = 0;
    for (const auto& device : description->devices) {
        if (auto* unit = dynamic_cast<const headend_sim::BaseUnit*>(device.get())) {
            Header().busAddress[units] = unit->address;
            BaseUnitRecord& u = Unit(units);
            u.unitType = UnitTypeOfModel(unit->deviceCode);
            u.lnbPower = u.unitType == kUnitTypeQ5 || u.unitType == kUnitTypeQ2Twin ? 'A' : 0;
            for (auto& input : u.satInputs) {
                std::strcpy(input.satelliteName, "open");
                input.polarisation = 'h';
            }
            // The X/Y inputs of the five-slot units report no satellite: the
            // installer chooses it in the input settings, low and high band of
            // both polarisations.
            if (unit->inputs.empty() && u.unitType == kUnitTypeQ5)
                for (int i = 0; i < 4; ++i) {
                    SatInputEntry& input = u.satInputs[i];
                    std::memset(input.satelliteName, 0, sizeof input.satelliteName);
                    std::strcpy(input.satelliteName, "Astra 19.2E");
                    input.polarisation = "hHvV"[i];
                    std::memcpy(input.lnbFrequency, i % 2 ? "10600" : "09750", 5);
                }
            for (std::size_t i = 0; i < unit->inputs.size() && i < 16; ++i) {
                SatInputEntry& input = u.satInputs[i];
                const auto& entry = unit->inputs[i];
                std::memset(input.satelliteName, 0, sizeof input.satelliteName);
                std::memcpy(input.satelliteName, entry.name.data(), sizeof input.satelliteName - 1);
                input.polarisation = char(entry.band);
                std::memcpy(input.lnbFrequency, entry.lnb.data(), entry.lnb.size());
            }
            ++units;
        } else if (dynamic_cast<const headend_sim::Splitter*>(device.get())) {
            g_project.splitters[splitters++].busAddress = device->address;
        }
    }
    Header().unitCount = units;
    Header().splitterCount = uint8_t(splitters);
    // The head-end's ZL 4, reached through the bus of COM1 (its TCP/IP address
    // and user are entered, TCP/IP is left off).
    Header().busControllerPresent = 1;
    BusController().controllerType = 3;
    std::strcpy(Header().controllerIp, "127.0.0.1");
    std::strcpy(Header().controllerUser, "demo");
}

// The network settings of Design › "Network  (NIT)", as the demo head-end's
// cards report them (its description's network line): the ZL 4 generates the
// CABLE-NIT from all transponders with the LCN table, and the cards replace
// the network name and network-ID with the project's, so that a read keeps
// them.
void SetDemoNetwork() {
    Header().nitOptions = 0x8F;
    Header().networkId = 0x0DE0;
    std::strcpy(Header().networkName, "Demo cable network");
    Header().nitPid = 0x0010;
}

// Each parameter-stream card of the demo head-end's description, by bus
// address and slot (1-8).
void ForEachDescribedTlvCard(
    const std::function<void(std::pair<int, int>, const headend_sim::TlvCard&)>& visit) {
    QString error;
    const auto description = headend_sim::ParseDescription(DemoHeadEnd(), &error);
    ASSERT_TRUE(description) << error.toStdString();
    for (const auto& device : description->devices)
        if (auto* unit = dynamic_cast<const headend_sim::BaseUnit*>(device.get()))
            for (int slot = 1; slot <= unit->SlotCount(); ++slot)
                if (const auto& tlv = unit->cards[size_t(slot - 1)].tlv) visit({unit->address, slot}, *tlv);
}

// The inputs (1-4) on which each card of the demo head-end receives a
// transport stream, by bus address and slot: the router inputs and the
// inputs the card keeps switched on.
std::map<std::pair<int, int>, QList<int>> ReceivingInputs() {
    std::map<std::pair<int, int>, QList<int>> inputs;
    ForEachDescribedTlvCard([&](std::pair<int, int> at, const headend_sim::TlvCard& card) {
        QList<int> on = card.router ? card.router->inputs.keys() : QList<int>();
        // Input items: [d][TS-ID][ON-ID][settings word, bit 0 on]...
        for (auto it = card.items.begin(); it != card.items.end(); ++it) {
            const QByteArray& v = it.value();
            const uint8_t tag = uint8_t(it.key()[0]);
            if (tag >= 72 && tag <= 75 && v.size() >= 7 && (v[6] & 1) && !on.contains(int(v[0])))
                on << int(v[0]);
        }
        if (!on.isEmpty()) inputs[at] = on;
    });
    return inputs;
}

// The outputs (1-4) of the routing cards that pass an input whole, with
// that input and its TS-ID, by bus address and slot.
struct RoutedInput {
    int input;
    int tsId;
};
std::map<std::pair<int, int>, std::map<int, RoutedInput>> RoutedOutputs() {
    std::map<std::pair<int, int>, std::map<int, RoutedInput>> outputs;
    ForEachDescribedTlvCard([&](std::pair<int, int> at, const headend_sim::TlvCard& card) {
        if (!card.router) return;
        // Service filters: [output][input][mode][TS-ID][ON-ID]...
        for (auto it = card.items.begin(); it != card.items.end(); ++it)
            if (uint8_t(it.key()[0]) == 129 && it.value().size() >= 5)
                outputs[at][int(it.value()[0])] = {int(it.value()[1]),
                                                   uint8_t(it.value()[3]) << 8 | uint8_t(it.value()[4])};
    });
    return outputs;
}

// The cards whose RF outputs (A, and B where the card has one) the demo
// head-end has programmed: read, each output switched on names its channel
// and a frequency in the band.
constexpr TypeSet kProgrammedRfOutputs{0x42, 0x4D, 0x50, 0x57, 0x58, 0x62, {0x69, 0x6F}, 0x70, 0x7A,
                                       0x90, 0x92, 0x96, 0x98, 0x9A, 0x9C, 0xA0,         0xA1, {0xC0, 0xC3},
                                       0xD1, 0xD5, 0xD8, 0xE0, 0xE2, 0xF2, {0xF8, 0xFC}};

void ExpectRfOutputsOnAChannel(const CardRecord& card) {
    using namespace card_field;
    for (const Channel ch : {Channel::A, Channel::B}) {
        if (ch == Channel::B && kWithoutChannelBTypes.Has(card.cardType)) break;
        if (card.byte(kChannelFlags, ch) & kChannelOutputOff) continue;
        const uint8_t* high = card.area(kOutputFrequency, ch) + 1;
        const int tenths = BcdBytesToInt(high[0], high[-1]);
        const QString channel = platform::FieldText(card.text(kOutputChannel, ch), 5).trimmed();
        EXPECT_TRUE(tenths >= 470 && tenths <= 8620 && !channel.isEmpty() && channel != QLatin1String("free"))
            << "output " << char('A' + int(ch)) << " is on " << channel.toStdString() << " / "
            << FormatBcdFrequency(high, 0).toStdString() << " MHz";
    }
}

// Whether the input that line `line` (from 0) of a slot's block in the system
// overview tells of is switched on: the inputs of the cards with several are
// switched one by one (the others receive on every line they print). The ASI
// card 0xDC prints a satellite form of its empty input frequency all the same.
bool LineInputOn(int unit, int slot, int line) {
    const uint8_t type = Card(unit, slot).cardType;
    if (type == 0xDC) return false;
    if (!TypeSet{{0x95, 0x9C}, {0xC0, 0xC4}, {0xC6, 0xCE}, {0xF8, 0xFC}}.Has(type)) return true;
    return Word(Extended(unit, slot).bytes() + ExtInputFlagsWord(line)) & 1;
}

// What the printout and the channel overview tell of the cards read that no
// card reports: an input or output frequency of zeros in a slot's block of the
// system overview, a digital-list row "free | 000,0", a channel at 0,0 MHz.
QStringList ZeroFrequenciesPrinted() {
    static const QRegularExpression zeros(QStringLiteral("^[0,.]+ MHz"));
    QStringList found;
    for (int unit = 0; unit < Header().unitCount; ++unit)
        for (int slot = 0; slot < kSlotsPerUnit; ++slot) {
            const uint8_t type = Card(unit, slot).cardType;
            if (type <= 1) continue;
            const printout::SlotBlock block = printout::DescribeSlot(unit, slot);
            const QString card = QStringLiteral("unit %1 (bus address %2) slot %3 type %4")
                                     .arg(unit + 1)
                                     .arg(Header().busAddress[unit])
                                     .arg(slot + 1)
                                     .arg(type, 2, 16, QLatin1Char('0'));
            for (int line = 0; line < block.lines; ++line) {
                if (zeros.match(block.satFrequency[line]).hasMatch() && LineInputOn(unit, slot, line))
                    found << card + " line " + QString::number(line + 1) + " receives " +
                                 block.satFrequency[line];
                if (zeros.match(block.hfFrequency[line]).hasMatch())
                    found << card + " line " + QString::number(line + 1) + " puts out " +
                                 block.hfFrequency[line];
            }
        }
    // The ASI outputs of the service filter 0xC4 stand in the list too, on no channel.
    QStringList asi;
    for (int unit = 0; unit < Header().unitCount; ++unit)
        for (int slot = 0; slot < kSlotsPerUnit; ++slot)
            if (Card(unit, slot).cardType == 0xC4)
                for (const int at : {0, 806, 46, 852}) // the program names, then nine streams
                    for (int k = 0; k < (at < 46 ? 1 : 9); ++k)
                        asi << platform::FieldText(
                            reinterpret_cast<const char*>(Card(unit, slot).bytes() + at + 21 * k), 21);
    // The twin QAM card 0x72 labels its channel A "free" whatever its frequency.
    QStringList unlabelled;
    for (int unit = 0; unit < Header().unitCount; ++unit)
        for (int slot = 0; slot < kSlotsPerUnit; ++slot)
            if (Card(unit, slot).cardType == 0x72)
                unlabelled << FormatBcdFrequency(Card(unit, slot).area(card_field::kOutputFrequency) + 1, 0);
    for (const printout::OverviewEntry& row : printout::CollectDigital())
        if ((row.first == QLatin1String("free") || QString(row.second).remove(u'0').remove(u',').isEmpty()) &&
            !asi.contains(row.name) && row.name != QLatin1String("No program info!") &&
            !(row.first == QLatin1String("free") && unlabelled.contains(row.second)))
            found << "digital list: " + row.first + " | " + row.second + " | " + row.name;
    QWidget frame;
    Q_KanalProgTabDlg overview(&frame);
    overview.BuildChannelRows();
    for (int i = 0; i < overview.channelRowCount; ++i)
        if (overview.channelRows[size_t(i)].frequency == 0)
            found << "channel overview: " + platform::FieldText(overview.channelRows[size_t(i)].name) +
                         " (0,0 MHz)";
    return found;
}

// Whether `w` stands on the window `root` as it is shown: every widget up to
// the root is shown, but for the pages a stack or tab widget keeps hidden.
bool ShownIn(const QWidget* w, const QWidget* root) {
    for (; w && w != root; w = w->parentWidget())
        if (w->isHidden() && !qobject_cast<const QStackedWidget*>(w->parentWidget())) return false;
    return w == root;
}

// Whether `w` belongs to an input or output switched off: it is disabled
// beside a check box ("active", "Frontend active", ...) left clear.
bool SwitchedOff(const QWidget* w) {
    if (w->isEnabled() || !w->parentWidget()) return false;
    for (auto* box : w->parentWidget()->findChildren<QCheckBox*>(Qt::FindDirectChildrenOnly))
        if (!box->isChecked()) return true;
    return false;
}

// What a card dialog shows that no card reports: a frequency or symbol rate
// of zeros (0000, 000,0, 00,00) of an input or output not switched off, an
// empty audio, hub or subtitle choice, and a name marked as unknown ("?name?").
QStringList NothingShown(const QWidget& dialog) {
    static const QRegularExpression zeros(QStringLiteral("^0+([,.]0+)?$"));
    static const QRegularExpression value(QStringLiteral("freq|symbol rate"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression choice(QStringLiteral("audio|hub|subtitle"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression marked(QStringLiteral("^\\?.*\\?$"));
    // The control's name: its accessible name, else the label it stands beside.
    const auto nameOf = [&](const QWidget* w) {
        if (!w->accessibleName().isEmpty()) return w->accessibleName();
        for (auto* label : dialog.findChildren<QLabel*>())
            if (label->buddy() == w) return label->text().remove(u'&');
        return w->objectName();
    };
    const auto where = [&](const QWidget* w) {
        QString tab;
        for (const QWidget* p = w; p && p != &dialog; p = p->parentWidget())
            if (auto* stack = qobject_cast<const QStackedWidget*>(p->parentWidget()))
                if (auto* tabs = qobject_cast<const QTabWidget*>(stack->parentWidget()))
                    tab = tabs->tabText(tabs->indexOf(const_cast<QWidget*>(p))) +
                          (tab.isEmpty() ? QString() : QStringLiteral(" / ") + tab);
        return (tab.isEmpty() ? QString() : tab + QStringLiteral(": ")) + nameOf(w);
    };
    QStringList found;
    for (auto* edit : dialog.findChildren<QLineEdit*>()) {
        if (!ShownIn(edit, &dialog) || qobject_cast<QComboBox*>(edit->parentWidget())) continue;
        const QString text = edit->text().trimmed();
        if (value.match(nameOf(edit)).hasMatch() && zeros.match(text).hasMatch() && !SwitchedOff(edit))
            found << where(edit) + " shows " + text;
        if (marked.match(text).hasMatch()) found << where(edit) + " shows " + text;
    }
    for (auto* combo : dialog.findChildren<QComboBox*>()) {
        if (!ShownIn(combo, &dialog)) continue;
        const QString text = combo->currentText().trimmed();
        if (choice.match(nameOf(combo)).hasMatch() && text.isEmpty() && !SwitchedOff(combo))
            found << where(combo) + " is empty";
        if (marked.match(text).hasMatch()) found << where(combo) + " shows " + text;
    }
    for (auto* label : dialog.findChildren<QLabel*>())
        if (ShownIn(label, &dialog) && marked.match(label->text().trimmed()).hasMatch())
            found << where(label) + " shows " + label->text();
    for (auto* tree : dialog.findChildren<QTreeWidget*>()) {
        if (!ShownIn(tree, &dialog)) continue;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            for (int c = 0; c < (*it)->columnCount(); ++c)
                if (marked.match((*it)->text(c).trimmed()).hasMatch())
                    found << where(tree) + " lists " + (*it)->text(c);
    }
    return found;
}

// A card's two records, whole, as they stand.
struct DemoCardRecords {
    DemoCardRecords(int unit, int slot)
        : card(std::make_unique<CardRecord>(Card(unit, slot))),
          extended(std::make_unique<ExtendedCardRecord>(g_project.extendedFor(unit, slot))) {}
    void PutBack(int unit, int slot) const {
        Card(unit, slot) = *card;
        if (std::memcmp(&g_project.extendedFor(unit, slot), extended.get(), sizeof(ExtendedCardRecord)) != 0)
            Extended(unit, slot) = *extended;
    }
    std::unique_ptr<CardRecord> card;
    std::unique_ptr<ExtendedCardRecord> extended;
};

// The two patterns a card's records are filled with in turn. They differ in
// every byte, so that a byte an exchange sets differs from at least one.
constexpr uint8_t kDemoRecordPatterns[2] = {0x00, 0x01};

// Fills the card's records with `pattern`, but for the bytes that name the
// card, its type (+26) and subtype (+39): they choose the dialog and its
// pages, and the card's own answer checks them.
void FillDemoRecords(int unit, int slot, uint8_t pattern) {
    CardRecord& card = Card(unit, slot);
    const uint8_t type = card.cardType;
    const uint8_t subtype = card.cardSubtype;
    std::memset(card.bytes(), pattern, sizeof(CardRecord));
    card.cardType = type;
    card.cardSubtype = subtype;
    std::memset(Extended(unit, slot).bytes(), pattern, sizeof(ExtendedCardRecord));
}

// The runs of record bytes for which `lost(record, at)` holds, as
// "card +30..31 (0a0b>0000)": the bytes as the exchange left them, then as
// Escape left them (the first 16 runs).
QStringList DemoRecordRuns(const std::function<bool(bool extended, std::size_t at)>& lost,
                           const std::function<uint8_t(bool extended, std::size_t at)>& exchanged,
                           const std::function<uint8_t(bool extended, std::size_t at)>& escaped) {
    QStringList runs;
    for (const bool extended : {false, true}) {
        const std::size_t size = extended ? sizeof(ExtendedCardRecord) : sizeof(CardRecord);
        for (std::size_t at = 0; at < size && runs.size() < 16; ++at) {
            if (!lost(extended, at)) continue;
            std::size_t end = at;
            while (end + 1 < size && lost(extended, end + 1))
                ++end;
            QByteArray was, now;
            for (std::size_t k = at; k <= end && k < at + 24; ++k) {
                was += char(exchanged(extended, k));
                now += char(escaped(extended, k));
            }
            runs << QStringLiteral("%1 +%2%3 (%4>%5)")
                        .arg(extended ? "extended" : "card")
                        .arg(at)
                        .arg(end == at ? QString() : QStringLiteral("..%1").arg(end))
                        .arg(QString::fromLatin1(was.toHex()), QString::fromLatin1(now.toHex()));
            at = end;
        }
    }
    return runs;
}

// Once any card dialog is gone the overview takes the nine stream names of
// a channel from the unit's program list, from the entry its program name
// names: bytes of those names that `escaped` holds as that entry has them
// are the overview's.
bool OverviewStreamName(int unit, const CardRecord& escaped, std::size_t at) {
    for (const Channel ch : {Channel::A, Channel::B}) {
        const std::size_t names = std::size_t(card_field::kServiceNames.At(ch));
        if (at < names || at >= names + 9 * 21) continue;
        const char* program = escaped.text(card_field::kProgramName, ch);
        const UnitProgramList& list = unitProgramLists[unit];
        for (int i = 0; i < list.count && i < kMaxUnitPrograms; ++i) {
            const UnitProgramEntry* e = list.entries[i];
            if (e && std::strncmp(reinterpret_cast<const char*>(e->bytes + 2), program, 21) == 0)
                return e->bytes[44 + (at - names)] == escaped.bytes()[at];
        }
    }
    return false;
}

const uint8_t* DemoRecordBytes(const DemoCardRecords& records, bool extended) {
    return extended ? records.extended->bytes() : records.card->bytes();
}

class DemoProjectTest : public DemoHeadEndTest {
protected:
    // The demo as `scripts/run --demo` starts it, read with Read System.
    void ReadDemoSystem() {
        StartHeadEnd(DemoHeadEnd());
        CopyDemoSatellites();
        ASSERT_EQ(LoadProjectFile(kDemoProject), 1);
        Window().ShowUnit();
        Window()
            .findChild<QPushButton*>(QStringLiteral("1176"))
            ->click(); // any "does not reply" fails the test
    }
    // The LCN table as an installer makes it in Design › Network (NIT) ›
    // LCN-Editing: "Import programs" reads every transponder whose card tells
    // its services, and each service read gets the next LCN. Returns the
    // table's path (beside the project), empty when the editor did not save it.
    QString MakeLcnTable() {
        projectPath = programDir_.filePath(QStringLiteral("Demo.w16"));
        untitled = 0;
        // A fresh selection, kept in the satellite folder.
        QFile selection(programDir_.filePath(QStringLiteral("Satelliten/lcn_database.dat")));
        if (!selection.open(QIODevice::WriteOnly)) return {};
        selection.close();
        CollectOutputTransportStreams(); // as the network dialog does on opening
        testing_support::ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("new LCN-Informations were imported!"));
        testing_support::ModalDialogs modals;
        modals.Expect(QStringLiteral("dialog277"), [](QDialog* dialog) {
            auto* import = static_cast<LCN_ImportDlg*>(dialog);
            for (int i = 0; i < int(import->Transponders().size()); ++i)
                if (!import->Transponders()[size_t(i)].notReadable) import->Tick(i, true);
            import->OnRead();
            import->accept();
            dialog->reject();
        });
        LCN_Dlg editor;
        editor.show();
        editor.findChild<QPushButton*>(QStringLiteral("2281"))->click();
        modals.Verify();
        boxes.Verify();
        auto* chosen = editor.findChild<QTableWidget*>(QStringLiteral("2275"));
        chosen->setCurrentCell(LCN_Dlg::kFirstRow, 0);
        for (int row = LCN_Dlg::kFirstRow; row < chosen->rowCount(); ++row)
            editor.findChild<QPushButton*>(QStringLiteral("1771"))->click();
        editor.accept();
        return editor.result() == QDialog::Accepted ? LcnSidecarPath(projectPath) : QString();
    }
    // The CAM of the service filter at bus address 13, slot 2, descrambles
    // "Sport" of its input A: Read card, "CI-Hardware" ticked, the service
    // passed on Online-Routing (the card routes it already) and chosen for
    // CAM 1 on the CAM page, kept with Close.
    // The sound carriers of the four-channel modulators, the project's alone:
    // 6,500 and 6,258 MHz on each channel, as its sheet offers them.
    void ChooseSoundCarriers() {
        for (int unit = 0; unit < Header().unitCount; ++unit)
            for (int slot = 0; slot < kSlotsPerUnit; ++slot)
                if (Card(unit, slot).cardType == 0x58)
                    for (const int channel : {397, 399, 402, 404}) {
                        Card(unit, slot).bytes()[channel] = 0x65;
                        Card(unit, slot).bytes()[channel + 1] = 0x62;
                    }
    }
    // What the installer types into the card dialogs where no satellite
    // database names it: the programs of the cards with terrestrial, cable,
    // ASI or A/V inputs (FM radio twin, modulators, converters, decoders) and
    // the names of the streams the transmodulators and encoders put out.
    // By bus address and slot (1-8): channels A and B, and C and D of the
    // four-channel modulator.
    static constexpr struct {
        int busAddress;
        int slot;
        const char* names[4];
    } kTypedNames[] = {
        {1, 5, {"Radio Eins", "Klassik Radio"}},
        {2, 4, {"DVB-T K21", "DVB-T K22"}},
        {2, 5, {"Kabel K23", "Kabel K24"}},
        {3, 1, {"Playout A", "Playout B"}},
        {3, 4, {"Infokanal"}},
        {3, 5, {"Lobby Kamera"}},
        {4, 2, {"Regio TV"}},
        {7, 1, {"Studio 1", "Studio 2"}},
        {7, 2, {"SRF 1", "SRF zwei"}},
        {7, 3, {"Das Erste HD", "DW"}},
        {7, 4, {"ORF 2", "ORF III"}},
        {8, 1, {"ORF 1"}},
        {8, 2, {"Kabel Eins"}},
        {8, 5, {"Stadt TV", "Tal TV"}},
        {8, 6, {"Regio TV", "Land TV"}},
        {10, 3, {"Lokal 1", "Lokal 2"}},
        {10, 4, {"Fussball", "Tennis"}},
        {12, 2, {"Lokal TV"}},
        {12, 4, {"Kamera 1", "Kamera 2", "Kamera 3", "Hausinfo"}},
    };
    void NameTypedPrograms() {
        for (const auto& typed : kTypedNames) {
            const int unit = UnitAt(typed.busAddress);
            ASSERT_LT(unit, Header().unitCount);
            CardRecord& card = Card(unit, typed.slot - 1);
            const int at[] = {
                card_field::kProgramName.At(Channel::A), card_field::kProgramName.At(Channel::B),
                card_field::kServiceNames.At(Channel::A), card_field::kServiceNames.At(Channel::B)};
            for (int k = 0; k < 4; ++k)
                if (typed.names[k])
                    std::strncpy(reinterpret_cast<char*>(card.bytes() + at[k]), typed.names[k], 20);
        }
    }
    void AssignServiceToCam() {
        int unit = 0;
        while (unit < Header().unitCount && Header().busAddress[unit] != 13)
            ++unit;
        ASSERT_LT(unit, Header().unitCount);
        constexpr int kSlot = 1;
        Window().SelectUnit(unit);
        Window().ShowUnit();
        ASSERT_EQ(Card(unit, kSlot).cardType, 0xF9);
        using testing_support::ItemWithText;
        using testing_support::WaitFor;
        const auto pageNamed = [](cards::CardSheet& s, const QString& title) {
            for (int i = 0; i < s.Tabs()->count(); ++i)
                if (s.Tabs()->tabText(i) == title) return i;
            return -1;
        };
        const auto chooseForCam = [&](cards::CardSheet& s) {
            s.Tabs()->setCurrentIndex(0);
            auto* hardware = s.findChild<Karte_ServFilter_Hardware*>();
            ASSERT_NE(hardware, nullptr);
            QCheckBox* ci = hardware->ci;
            if (!ci->isChecked()) ci->click();
            ASSERT_TRUE(WaitFor([&] { return pageNamed(s, QStringLiteral("CAM")) >= 0; }));

            // The card answers its input A switched on, as it was left.
            s.Tabs()->setCurrentIndex(pageNamed(s, Karte_ServFilter_Input::Title()));
            EXPECT_TRUE(s.findChild<Karte_ServFilter_Input*>()->inputs[0].active->isChecked());

            s.Tabs()->setCurrentIndex(pageNamed(s, QStringLiteral("Online-Routing")));
            auto* online = s.findChild<Karte_ServFilter_Online*>();
            online->ReadButton()->click();
            ASSERT_TRUE(online->streamInfoRead);
            Karte_ServFilter_Online_Routing* a = online->OutputPage(0);
            QTreeWidgetItem* passed = ItemWithText(a->PassList(), QStringLiteral("0x0611"));
            ASSERT_NE(passed, nullptr) << "Sport is not on input A";
            if (passed->checkState(0) != Qt::Checked) testing_support::Tick(a, passed, true);

            s.Tabs()->setCurrentIndex(pageNamed(s, QStringLiteral("CAM")));
            auto* cams = s.findChild<Karte_ServFilter_CAM_Sheet*>();
            cams->Tabs()->Tabs()->setCurrentIndex(0);
            Karte_ServFilter_CAM_Page* one = cams->TabPage(0);
            const auto settled = [&] {
                for (int r = Karte_ServFilter_CAM_Page::kRefresh;
                     r <= Karte_ServFilter_CAM_Page::kStateUnknown; ++r)
                    if (one->Raised(r)) return false;
                return true;
            };
            ASSERT_TRUE(WaitFor(settled));
            QTreeWidgetItem* sport = ItemWithText(one->ServiceTree(), QStringLiteral("0x0611 - Sport"));
            ASSERT_NE(sport, nullptr);
            sport->setCheckState(0, Qt::Checked);
            ASSERT_TRUE(WaitFor(settled));
            EXPECT_EQ(one->CamTree()->topLevelItemCount(), 1);
            testing_support::CloseWithOk(s);
        };
        testing_support::OpenFromDetails<cards::CardSheet>(
            Window().RowControls(kSlot).details, QStringLiteral("dialog230"),
            [&](cards::CardSheet& s, testing_support::ModalDialogs& modals) {
                s.ReadButton()->click();
                // What the card read asks for another page set: the sheet opens anew.
                if (s.isVisible()) return chooseForCam(s);
                modals.Expect(QStringLiteral("dialog230"), [&](QDialog* d) {
                    auto* rebuilt = qobject_cast<cards::CardSheet*>(d);
                    ASSERT_NE(rebuilt, nullptr);
                    chooseForCam(*rebuilt);
                });
            });
        EXPECT_NE(Extended(unit, kSlot).camInfo[8], 0) << "no service in the CAM list";
    }
    // The program each channel of the unit shown names in its row, by unit,
    // slot and channel ("?NAME?" for a name the satellite databases do not know).
    QMap<QString, QString> ShownPrograms(int unit) {
        QMap<QString, QString> shown;
        for (int row = 0; row < identifiedSlotCount; ++row) {
            const uint8_t type = Card(unit, row).cardType;
            if (type == 0) continue;
            const auto& r = Window().RowControls(row);
            const QComboBox* combos[2] = {r.programA, r.programB};
            for (int channel = 0; channel < 2; ++channel)
                shown.insert(QStringLiteral("unit %1 (bus address %2) slot %3 type %4 channel %5")
                                 .arg(unit + 1)
                                 .arg(Header().busAddress[unit])
                                 .arg(row + 1)
                                 .arg(type, 2, 16, QLatin1Char('0'))
                                 .arg(QChar(u'A' + channel)),
                             combos[channel]->currentText().trimmed());
        }
        return shown;
    }
    // File › Save of the project in the program directory: the shipped
    // Demo.w16 but for the save stamp (the date line, the project id, where
    // the overview windows stood).
    // `mask` clears in both images what may differ on purpose.
    void ExpectSavedAsShipped(const std::function<QByteArray(QByteArray)>& mask = {}) {
        projectPath = programDir_.filePath(QStringLiteral("Demo.w16"));
        untitled = 0;
        ASSERT_TRUE(SaveProject());
        QFile saved(projectPath);
        QFile shipped(kDemoProject);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly) && shipped.open(QIODevice::ReadOnly));
        const auto masked = [&](QByteArray image) {
            return mask ? mask(WithoutSaveStamp(image)) : WithoutSaveStamp(image);
        };
        const QStringList differences = ImageDifferences(masked(shipped.readAll()), masked(saved.readAll()));
        EXPECT_TRUE(differences.isEmpty()) << differences.join(u'\n').toStdString();
    }
    // What a card's dialog changes on purpose when it opens or reads the
    // card, cleared in a project image:
    // - the four-input service-filter sheet clears the TS-ID/ON-ID received
    //   on its four inputs, the service-filter sheet those of inputs 1 and 2,
    //   each time it opens (what the inputs carry is read anew);
    // - Read card identifies the card (type and versions in
    //   [SW-Informationen]), Read System only the cards that report a status;
    // - Close of the twin QAM and twin-4 sheets keeps CAT processing alone in
    //   the CA descriptor flags, where the card reports in bits 0-1 the form
    //   of output options that every write of them sets;
    // - Close of the twin QAM sheet sets the remap counts of both channels
    //   by the card type; no read or write carries them (the remap lists of
    //   0x79 and 0x7B are read);
    // - bytes of some satellite-to-PAL and FM cards: see WithoutDialogOnlyBytes;
    // - on the two-output decoder cards, Read card labels the outputs 3 and
    //   4 they do not have "free", in the stream names at +67 and +873
    //   (Read System labels only their outputs 1 and 2);
    // - copies that never go to a card nor come from one: the encoder dialog
    //   copies its service name into the first stream name when it stores
    //   (Read System keeps the program name alone), the service-filter input
    //   page the lock identifiers of its satellite inputs into the inputs'
    //   blocks when it stores them, the four-input service-filter sheet those
    //   of its inputs 1 and 2 (but on the ASI card 0x9C, whose inputs keep
    //   them there).
    static QByteArray WithoutReadCardChanges(QByteArray image) {
        constexpr TypeSet kRemapCountByType{0x62, 0x70, 0x78, 0x7A, {0x90, 0x94}, 0xD0, 0xF2, 0xF5, 0xF6};
        for (int unit = 0; unit < Header().unitCount; ++unit)
            for (int slot = 0; slot < kSlotsPerUnit; ++slot) {
                const uint8_t t = Card(unit, slot).cardType;
                const QByteArray cardTag =
                    QStringLiteral("[%1. Einheit / %2. Karte]\r\n").arg(unit + 1).arg(slot + 1).toLatin1();
                const qsizetype record = image.indexOf(cardTag) + cardTag.size();
                if (record >= cardTag.size() && image.size() >= record + qsizetype(sizeof(CardRecord))) {
                    char* r = image.data() + record;
                    if (kTwinQamSheetTypes.Has(t) || kTwin4SheetTypes.Has(t))
                        r[card_field::kOutputOptions] = char(r[card_field::kOutputOptions] & ~0x03);
                    if (kRemapCountByType.Has(t))
                        for (const int count :
                             {card_field::kPidRemapList.count, card_field::kPidRemapBarker.count})
                            std::memset(r + count, 0, 2);
                    for (const int at : {67, 873})
                        if (IsCamDecoderType(t) && std::strcmp(r + at, "free") == 0)
                            std::memset(r + at, 0, 21);
                    if (t == 0x6E || t == 0x6F)
                        std::memset(r + card_field::kServiceNames.At(Channel::A), 0,
                                    std::size_t(card_field::kServiceNames.size));
                    WithoutDialogOnlyBytes(r, t);
                }
                const int received = kQuadSfSheetTypes.Has(t) ? 4 : kServFilterSheetTypes.Has(t) ? 2 : 0;
                const QByteArray tag =
                    QStringLiteral("[%1. Einheit / %2. Karte-R]\r\n").arg(unit + 1).arg(slot + 1).toLatin1();
                const qsizetype header = image.indexOf(tag);
                for (int input = 1; input <= received && header >= 0; ++input)
                    image.replace(header + tag.size() + qsizetype(ext::InputStreamTsId(input)), 4,
                                  QByteArray(4, '\0'));
                const bool satelliteInputs =
                    header >= 0 &&
                    (uint8_t(image[header + tag.size() + qsizetype(ext::kConfiguration)]) & 0x0F) != 4;
                if ((kServFilterSheetTypes.Has(t) && satelliteInputs) ||
                    (kQuadSfSheetTypes.Has(t) && t != 0x9C))
                    for (const int input : {1, 2})
                        image.replace(header + tag.size() + qsizetype(ext::InputTsId(input)), 4,
                                      QByteArray(4, '\0'));
                const bool identifiedByReadSystem =
                    (t >= 0x50 && t <= 0x58) || t == 0x5B || t == 0x5C || t == 0x62 || t >= 0x70;
                const QByteArray ident = "[SW-Informationen]\r\n";
                const qsizetype at = image.indexOf(ident);
                if (t != 0 && !identifiedByReadSystem && at >= 0)
                    image.replace(at + ident.size() + qsizetype(sizeof(UnitIdentRecord)) * unit +
                                      qsizetype(offsetof(UnitIdentRecord, cards) +
                                                sizeof(UnitIdentSlot) * std::size_t(slot)),
                                  qsizetype(sizeof(UnitIdentSlot)), QByteArray(sizeof(UnitIdentSlot), '\0'));
            }
        return image;
    }
    // Card record bytes that a card dialog and Read System fill differently
    // on purpose, cleared in the card's record section:
    // - 0x66, 0x68: Read card takes the selected subtitle and audio stream
    //   texts; Read System starts the record afresh and does not read them;
    // - 0x66: Read System fills the rows' output channels after their card
    //   types and so labels channel B "FM"; after a card dialog the card
    //   types come last and clear channel B's half of the record;
    // - 0x82, 0xDC: the sheet gives every output without a program stereo at
    //   0 dB, also outputs 3-8, which these cards lack and never exchange;
    // - 0x82: a read puts output 1's flags where the sheet keeps the fifth
    //   digit of the symbol rate;
    // - the twin decoders and DVB-T-to-PAL cards: Read card turns the
    //   stream selection into the texts of the chosen subtitle and audio
    //   streams; Read System keeps the selection alone;
    // - the twin decoders with an ASI output and 0x5B, 0x5C: Read card asks
    //   their channels (program on air, service flags, norm, stream
    //   selection, option blocks), Read System nothing of them;
    // - 0xDA, 0xDB: Read card asks the programs on air and their service
    //   flags, Read System the stream selections;
    // - 0x66: Read card asks the program on air;
    // - 0x68: Read System takes the card's norm into byte 45, where Read
    //   card keeps what the record read gave.
    static void WithoutDialogOnlyBytes(char* record, uint8_t t) {
        const auto clear = [&](int offset, int size) { std::memset(record + offset, 0, std::size_t(size)); };
        using namespace card_field;
        constexpr TypeSet kChannelsNotRead{0x5B, 0x5C, 0x81, 0xD9, 0xDE, 0xDF};
        if (t == 0x66 || t == 0x68 || kDvbPalTwinSheetTypes.Has(t) || kDvbtPalTypes.Has(t))
            for (const Channel ch : {Channel::A, Channel::B})
                for (const TextField text : {kSubtitleText, kAudioText, kAudio2Text})
                    clear(text.At(ch), text.size);
        if (kChannelsNotRead.Has(t) || t == 0xDA || t == 0xDB)
            for (const Channel ch : {Channel::A, Channel::B}) {
                clear(kCurrentService.At(ch), kCurrentService.size);
                clear(kStreamInfo.At(ch), kStreamInfo.size);
                clear(kServiceFlags.At(ch), 1);
            }
        if (kChannelsNotRead.Has(t)) {
            clear(kTvNorm.At(Channel::A), 1);
            clear(kTvNorm.At(Channel::B), 1);
            clear(kSettingsBlocks.At(), 2 * kSettingsBlocks.stride);
            clear(kOptionBlocksRead.At(), 1);
        }
        if (t == 0x66) clear(kCurrentService.At(), kCurrentService.size);
        if (t == 0x68) clear(kTvNorm.At(), 1);
        if (t == 0x66) clear(kOutputChannel.At(Channel::B), kOutputChannel.size);
        if (t == 0x82 || t == 0xDC) clear(kFmProgram.At(Channel::A, 2), 6 * kFmProgram.stride);
        if (t == 0x82) clear(44, 1);
    }
    // Section by section, the first offsets at which two images differ.
    static QStringList ImageDifferences(const QByteArray& expected, const QByteArray& actual) {
        const auto sections = [](const QByteArray& image) {
            QList<std::pair<QByteArray, QByteArray>> out;
            const qsizetype first = image.indexOf("]\r\n");
            qsizetype at = image.startsWith('[') && first > 0 ? first + 3 : 0;
            QByteArray name = at > 0 ? image.left(first + 1) : QByteArray("(start)");
            for (;;) {
                qsizetype next = image.indexOf("\r\n[", at);
                qsizetype close = next < 0 ? -1 : image.indexOf("]\r\n", next);
                while (next >= 0 && (close < 0 || close - next > 60)) {
                    next = image.indexOf("\r\n[", next + 1);
                    close = next < 0 ? -1 : image.indexOf("]\r\n", next);
                }
                out.append({name, image.mid(at, next < 0 ? -1 : next - at)});
                if (next < 0) return out;
                name = image.mid(next + 2, close + 1 - next - 2);
                at = close + 3;
            }
        };
        QStringList differences;
        const auto a = sections(expected);
        const auto b = sections(actual);
        if (a.size() != b.size())
            differences << QStringLiteral("%1 sections instead of %2").arg(b.size()).arg(a.size());
        for (qsizetype i = 0; i < std::min(a.size(), b.size()) && differences.size() < 200; ++i) {
            const QByteArray& x = a[i].second;
            const QByteArray& y = b[i].second;
            if (a[i].first != b[i].first) {
                differences << QString::fromLatin1(a[i].first + " became " + b[i].first);
                break;
            }
            if (x == y) continue;
            QStringList at;
            for (qsizetype k = 0; k < std::max(x.size(), y.size()) && at.size() < 24; ++k)
                if (k >= x.size() || k >= y.size() || x[k] != y[k])
                    at << QStringLiteral("%1: %2>%3")
                              .arg(k)
                              .arg(k < x.size() ? uint8_t(x[k]) : 0, 2, 16, QLatin1Char('0'))
                              .arg(k < y.size() ? uint8_t(y[k]) : 0, 2, 16, QLatin1Char('0'));
            differences << QString::fromLatin1(a[i].first) + u' ' + at.join(u' ');
        }
        return differences;
    }
    // The routing cards' inputs are switched on, the four-channel service
    // filters' inputs wired to a satellite input, and a routed output puts
    // out under its input's TS-ID: as the head-end reports them.
    static int UnitAt(int busAddress) {
        const uint8_t* units = Header().busAddress;
        return int(std::find(units, units + Header().unitCount, uint8_t(busAddress)) - units);
    }
    void ExpectRoutingCardsReceiving() {
        for (const auto& [at, inputs] : ReceivingInputs()) {
            const int unit = UnitAt(at.first);
            ASSERT_LT(unit, Header().unitCount);
            const int slot = at.second - 1;
            const uint8_t type = Card(unit, slot).cardType;
            for (int input : inputs) {
                const uint8_t* e = Extended(unit, slot).bytes();
                EXPECT_TRUE(Word(e + ext::InputSettings(input)) & 1)
                    << "bus address " << at.first << " slot " << at.second << " input " << input << " is off";
                if (TypeSet{{0x95, 0x97}, 0xC0, 0xC3}.Has(type)) {
                    EXPECT_NE(Word(e + ext::InputKind(input)) & 0x1F, 0)
                        << "bus address " << at.first << " slot " << at.second << " input " << input
                        << " is open";
                }
            }
        }
        for (const auto& [at, routed] : RoutedOutputs()) {
            const int unit = UnitAt(at.first);
            ASSERT_LT(unit, Header().unitCount);
            for (const auto& [output, from] : routed) {
                ExtendedCardRecord& e = Extended(unit, at.second - 1);
                EXPECT_EQ(Word(e.bytes() + ext::OutputModeMark(output) + 4), from.tsId)
                    << "bus address " << at.first << " slot " << at.second << " output " << output;
                // Routed whole: the input's filter is on and drops none of its services.
                const ServiceFilterTable& filter = ServiceFilter(e, output, from.input);
                EXPECT_TRUE((filter.mode & 1) && filter.count == 0)
                    << "bus address " << at.first << " slot " << at.second << " output " << output
                    << " drops " << int(filter.count) << " services of input " << from.input;
            }
        }
    }
    // Each installed card of every unit, its unit shown, with its dialog
    // class; failures name the card.
    void
    ForEachCard(const std::function<void(int unit, int slot, uint8_t type, const QString& dialog)>& visit) {
        for (int unit = 0; unit < Header().unitCount; ++unit) {
            Window().SelectUnit(unit);
            Window().ShowUnit();
            for (int slot = 0; slot < identifiedSlotCount; ++slot) {
                const uint8_t type = Card(unit, slot).cardType;
                if (type == 0) continue;
                const CardDialogClass* dialogClass = FindCardDialogClass(type);
                ASSERT_TRUE(dialogClass && dialogClass->create) << std::hex << int(type);
                SCOPED_TRACE(QStringLiteral("unit %1 (bus address %2) slot %3 type %4")
                                 .arg(unit + 1)
                                 .arg(Header().busAddress[unit])
                                 .arg(slot + 1)
                                 .arg(type, 2, 16, QLatin1Char('0'))
                                 .toStdString());
                visit(unit, slot, type, QStringLiteral("dialog%1").arg(dialogClass->templateId));
            }
        }
    }
    // Program System on the whole head-end, as the overview's button does it.
    void ProgramDemoSystem() {
        testing_support::ModalDialogs modals;
        modals.Expect(QStringLiteral("dialog193"), [](QDialog* d) { d->accept(); }); // the whole head-end
        Window().findChild<QPushButton*>(QStringLiteral("1175"))->click();
        EXPECT_TRUE(modals.Done());
    }
    // How many requests the simulated head-end received since it last forgot them.
    int Requests() {
        int n = 0;
        sim_.Edit([&](headend_sim::Simulator& s) { n = int(s.bus().Received().size()); });
        return n;
    }
    // The card's dialog opened from its row: `beforeRead`, Read card,
    // `afterRead`, then `then` on the dialog shown (the rebuilt sheet when
    // the read asked for another page set), left with Escape.
    void ReadInCardDialog(int slot, const QString& dialogName, const std::function<void()>& beforeRead,
                          const std::function<void()>& afterRead,
                          const std::function<void(CardDialogBase&)>& then = {}) {
        const auto leave = [then](CardDialogBase& shown) {
            if (then) then(shown);
            PressEscape(shown);
        };
        testing_support::OpenFromDetails<CardDialogBase>(
            Window().RowControls(slot).details, dialogName,
            [&](CardDialogBase& dialog, testing_support::ModalDialogs& modals) {
                if (beforeRead) beforeRead();
                dialog.ReadButton()->click();
                if (afterRead) afterRead();
                if (dialog.isVisible()) return leave(dialog);
                modals.Expect(dialogName, [leave](QDialog* rebuilt) {
                    auto* shown = qobject_cast<CardDialogBase*>(rebuilt);
                    ASSERT_NE(shown, nullptr);
                    leave(*shown);
                });
            });
    }
    // Escape pressed where the focus is, as a user leaves a dialog.
    static void PressEscape(QDialog& dialog) {
        QWidget* focus = QApplication::focusWidget();
        if (!focus || !dialog.isAncestorOf(focus)) focus = &dialog;
        QKeyEvent shortcut(QEvent::ShortcutOverride, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(focus, &shortcut);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(focus, &press);
        EXPECT_FALSE(dialog.isVisible()) << "Escape did not close";
    }
};

// The project as an installer leaves it: the head-end read with Read System,
// a program of the satellite databases chosen for every channel that takes
// one in the overview's rows, the whole programmed with Program System and
// read back.
TEST_F(DemoProjectTest, IsTheDemoHeadEndsOwnProject) {
    PlanDemoProject();
    StartHeadEnd(DemoHeadEnd());
    CopyDemoSatellites();
    Window().ShowUnit();
    Window().findChild<QPushButton*>(QStringLiteral("1176"))->click();
    ExpectRoutingCardsReceiving();
    testing_support::ScriptedMessageBoxes boxes; // none expected
    duplicateWarnings = 0;                       // a program may go out on several cards
    for (int unit = 0; unit < Header().unitCount; ++unit) {
        Window().SelectUnit(unit);
        Window().ShowUnit();
        for (int row = 0; row < identifiedSlotCount; ++row) {
            const auto& r = Window().RowControls(row);
            for (QComboBox* combo : {r.programA, r.programB}) {
                if (!combo->isVisible() || !combo->isEnabled()) continue;
                if (!combo->currentText().isEmpty() && !combo->currentText().startsWith(u'?')) continue;
                for (int i = 0; i < combo->count(); ++i) {
                    const QString name = combo->itemText(i);
                    if (name.isEmpty() || name.startsWith(u'?')) continue;
                    combo->setCurrentIndex(i);
                    Q_EMIT combo->activated(i);
                    break;
                }
            }
        }
    }
    duplicateWarnings = 1;
    Window().SelectUnit(0);
    Window().ShowUnit();
    NameTypedPrograms();
    SetDemoNetwork();
    const QString lcnTable = MakeLcnTable();
    ASSERT_FALSE(lcnTable.isEmpty());
    AssignServiceToCam();
    ChooseSoundCarriers();
    Window().SelectUnit(0);
    Window().ShowUnit();
    // Programmed into the head-end and read back: what programming adds to
    // the project (the card-type defaults of the outputs no read answers) is
    // the demo's, what the cards report after it too.
    ProgramDemoSystem();
    Window().findChild<QPushButton*>(QStringLiteral("1176"))->click();
    // The versions of the cards Read System does not identify, as their
    // Read card asks them.
    for (int unit = 0; unit < Header().unitCount; ++unit)
        for (int slot = 0; slot < kSlotsPerUnit; ++slot)
            if (const UnitIdentSlot& ident = g_project.unitIdent[unit].cards[slot];
                Card(unit, slot).cardType != 0 && (ident.cardType == 0 || ident.cardVersion == 0)) {
                ASSERT_EQ(bus::IdentifyCard(unit, slot), 0) << "unit " << unit + 1 << " slot " << slot + 1;
            }
    // Where the window stood is the user's, not the head-end's.
    window_.reset();
    Header().unitWindowPlacement = 0;
    std::memset(Header().unitWindowRect, 0, sizeof Header().unitWindowRect);

    QByteArray image;
    const auto now = FileHooks().now;
    FileHooks().now = [] { return QDateTime(QDate(2026, 12, 1), QTime(12, 0)); };
    const bool built = BuildProjectImage(image, kDemoProjectId);
    FileHooks().now = now;
    ASSERT_TRUE(built);
    if (qEnvironmentVariableIsSet("TRIMVO_WRITE_DEMO_PROJECT")) {
        QFile out(kDemoProject);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(image);
    }
    QFile shipped(kDemoProject);
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly)) << "the demo project is missing";
    EXPECT_TRUE(shipped.readAll() == image) << "the demo project no longer fits the demo head-end";

    // The LCN table beside the project and the LCN selection of the satellite folder.
    const std::pair<QString, QString> companions[] = {
        {lcnTable, kDemoLcnTable},
        {programDir_.filePath(QStringLiteral("Satelliten/lcn_database.dat")), kDemoLcnSelection}};
    for (const auto& [made, path] : companions) {
        QFile file(made);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << made.toStdString();
        const QByteArray bytes = file.readAll();
        if (qEnvironmentVariableIsSet("TRIMVO_WRITE_DEMO_PROJECT")) {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        }
        QFile kept(path);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << path.toStdString() << " is missing";
        EXPECT_TRUE(kept.readAll() == bytes) << path.toStdString() << " no longer fits the demo head-end";
    }
}

// The satellite twin decoder at unit 1, slot 1 is tuned to 22,000 MS/s: the
// fifth digit the card was programmed with comes back from the read.
TEST_F(DemoProjectTest, SatelliteTwinShowsTheSymbolRateItWasProgrammedWith) {
    ReadDemoSystem();
    Window().SelectUnit(0);
    Window().ShowUnit();
    ASSERT_EQ(Card(0, 0).cardType, 0x81);
    const CardDialogClass* dialogClass = FindCardDialogClass(0x81);
    ASSERT_TRUE(dialogClass);
    QString shown;
    testing_support::OpenFromDetails<QDialog>(
        Window().RowControls(0).details, QStringLiteral("dialog%1").arg(dialogClass->templateId),
        [&](QDialog& d) {
            for (auto* page : d.findChildren<Karte_DVB_PAL_Twin_Page*>())
                if (page->channelIndex() == 0) shown = page->satRate->text();
            d.reject();
        });
    EXPECT_EQ(shown, QStringLiteral("22,000"));
}

// The demo opens with the type and versions of every card of the demo
// head-end.
TEST_F(DemoProjectTest, ShippedProjectKnowsTheVersionsOfEveryCard) {
    ASSERT_EQ(LoadProjectFile(kDemoProject), 1);
    QString error;
    const auto description = headend_sim::ParseDescription(DemoHeadEnd(), &error);
    ASSERT_TRUE(description) << error.toStdString();
    int cards = 0;
    for (const auto& device : description->devices) {
        const auto* simulated = dynamic_cast<const headend_sim::BaseUnit*>(device.get());
        if (!simulated) continue;
        const int unit = UnitAt(simulated->address);
        ASSERT_LT(unit, Header().unitCount);
        for (std::size_t slot = 0; slot < simulated->cards.size() && slot < kSlotsPerUnit; ++slot) {
            const headend_sim::Card& card = simulated->cards[slot];
            if (card.type == 0) continue;
            ++cards;
            const UnitIdentSlot& ident = g_project.unitIdent[unit].cards[slot];
            EXPECT_EQ(std::vector<int>({ident.cardType, ident.hardwareVersion, ident.cardVersion}),
                      std::vector<int>({card.type, card.hardware, card.software}))
                << "unit " << unit + 1 << " slot " << slot + 1;
        }
    }
    EXPECT_GT(cards, 0);
}

// The service filter at bus address 13, slot 2: its CAM 1 descrambles Sport
// (service 0x0611), which the project keeps for the CAM list; the card's CAM
// page shows it once the card's stream information is read on its
// Online-Routing page, and none before.
TEST_F(DemoProjectTest, ServiceFilterCamPageShowsTheServiceOfTheCamList) {
    ReadDemoSystem();
    const int unit = UnitAt(13);
    ASSERT_LT(unit, Header().unitCount);
    constexpr int kSlot = 1;
    EXPECT_EQ(Word(Extended(unit, kSlot).camInfo + 8), 0x0611) << "the service of the CAM list";
    EXPECT_EQ(Word(Extended(unit, kSlot).camInfo + 44 + 8), 0) << "one service only";
    Window().SelectUnit(unit);
    Window().ShowUnit();
    using testing_support::WaitFor;
    const auto pageNamed = [](cards::CardSheet& s, const QString& title) {
        for (int i = 0; i < s.Tabs()->count(); ++i)
            if (s.Tabs()->tabText(i) == title) return i;
        return -1;
    };
    QStringList shown; // the CAM page's service count and CAM tree, before and after the read
    testing_support::OpenFromDetails<cards::CardSheet>(
        Window().RowControls(kSlot).details, QStringLiteral("dialog230"), [&](cards::CardSheet& s) {
            const auto camPage = [&] {
                s.Tabs()->setCurrentIndex(pageNamed(s, QStringLiteral("CAM")));
                auto* cams = s.findChild<Karte_ServFilter_CAM_Sheet*>();
                cams->Tabs()->Tabs()->setCurrentIndex(0);
                Karte_ServFilter_CAM_Page* one = cams->TabPage(0);
                EXPECT_TRUE(WaitFor([&] {
                    for (int r = Karte_ServFilter_CAM_Page::kRefresh;
                         r <= Karte_ServFilter_CAM_Page::kStateUnknown; ++r)
                        if (one->Raised(r)) return false;
                    return true;
                }));
                QStringList cam;
                for (int i = 0; i < one->CamTree()->topLevelItemCount(); ++i)
                    cam << one->CamTree()->topLevelItem(i)->text(0);
                shown << one->ServiceCount()->text() + u'|' + cam.join(u',');
            };
            ASSERT_GE(pageNamed(s, QStringLiteral("CAM")), 0) << "the card has the CI option";
            camPage();
            s.Tabs()->setCurrentIndex(pageNamed(s, QStringLiteral("Online-Routing")));
            auto* online = s.findChild<Karte_ServFilter_Online*>();
            online->ReadButton()->click();
            ASSERT_TRUE(online->streamInfoRead);
            camPage();
            s.reject();
        });
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("0 Services|"))) << shown[0].toStdString();
    EXPECT_TRUE(shown[1].startsWith(QStringLiteral("1 Services|"))) << shown[1].toStdString();
    EXPECT_TRUE(shown[1].contains(QStringLiteral("Sport"))) << shown[1].toStdString();
}

TEST_F(DemoProjectTest, ReadSystemReadsEveryUnitAtOnce) {
    StartHeadEnd(DemoHeadEnd());
    CopyDemoSatellites();
    ASSERT_EQ(LoadProjectFile(kDemoProject), 1);
    QMap<QString, QString> planned;
    for (int unit = 0; unit < Header().unitCount; ++unit) {
        Window().SelectUnit(unit);
        Window().ShowUnit();
        planned.insert(ShownPrograms(unit));
    }
    Window().SelectUnit(0);
    Window().ShowUnit();
    Window().findChild<QPushButton*>(QStringLiteral("1176"))->click();
    EXPECT_EQ(Card(0, 0).cardType, 0x81);
    EXPECT_EQ(Card(2, 7).cardType, 0xD1);
    EXPECT_EQ(Card(4, 0).cardType, 0xA2);
    // Each card tells what finds its program again (its tuning, identifiers,
    // the service it puts out): every row shows the program the project had.
    QStringList lost;
    for (int unit = 0; unit < Header().unitCount; ++unit) {
        Window().SelectUnit(unit);
        Window().ShowUnit();
        const QMap<QString, QString> read = ShownPrograms(unit);
        for (auto it = read.begin(); it != read.end(); ++it) {
            const QString before = planned.value(it.key());
            if (!before.isEmpty() && before != it.value())
                lost << it.key() + ": \"" + before + "\" became \"" + it.value() + "\"";
        }
    }
    EXPECT_TRUE(lost.isEmpty()) << lost.join(u'\n').toStdString();
    // The cards with RF outputs of their own put out channel A on a channel
    // (twin-4, single QAM, satellite-to-PAL and twin decoder cards, and the
    // cards whose RF outputs the head-end has programmed).
    constexpr TypeSet kOwnChannel =
        kProgrammedRfOutputs | TypeSet{0x5B, 0x61, 0x68, 0x75, 0x76, 0xD5, 0xD8, 0xE0, 0xE2, 0xF4, 0xF7};
    int outputs = 0;
    for (int unit = 0; unit < Header().unitCount; ++unit)
        for (int slot = 0; slot < identifiedSlotCount; ++slot)
            if (kOwnChannel.Has(Card(unit, slot).cardType)) {
                ++outputs;
                const QByteArray channel(Card(unit, slot).outputChannel);
                EXPECT_TRUE(!channel.isEmpty() && channel != "free")
                    << "unit " << unit + 1 << " slot " << slot + 1 << " puts out on no channel";
            }
    EXPECT_EQ(outputs, 46);
    ExpectRoutingCardsReceiving();
    const QStringList zeros = ZeroFrequenciesPrinted();
    EXPECT_TRUE(zeros.isEmpty()) << zeros.join(u'\n').toStdString();
    // The satellite-to-PAL cards name the program they put out whole; the
    // satellite-to-FM card is asked nothing beyond its record.
    int named = 0;
    for (int unit = 0; unit < Header().unitCount; ++unit)
        for (int slot = 0; slot < identifiedSlotCount; ++slot) {
            const uint8_t type = Card(unit, slot).cardType;
            if (type != 0x66 && type != 0x68) continue;
            QByteArray onAir;
            sim_.Edit([&](headend_sim::Simulator& s) {
                const headend_sim::QpskPalState& q =
                    *s.bus().UnitAt(Header().busAddress[unit])->cards[size_t(slot)].qpsk;
                if (type == 0x68) onAir = q.transponder[size_t(q.current - 1)].name;
            });
            EXPECT_EQ(platform::FieldText(reinterpret_cast<const char*>(Card(unit, slot).bytes() + 852), 21)
                          .toStdString(),
                      onAir.toStdString());
            ++named;
        }
    EXPECT_EQ(named, 3);
    // The README's picture of the unit overview: unit 1 of the demo, read.
    Window().SelectUnit(0);
    Window().ShowUnit();
    testing_support::RenderPicture(&Window(), QStringLiteral("unit-overview"));
}

// The FM radio twin of unit 1 (slot 5) after Read System: the program names
// the installer typed stay beside what the card reports (its output
// frequencies), in the overview's row and in its dialog.
TEST_F(DemoProjectTest, FmRadioTwinShowsItsProgramsAfterReadSystem) {
    ReadDemoSystem();
    constexpr int kSlot = 4;
    Window().SelectUnit(0);
    Window().ShowUnit();
    ASSERT_EQ(Card(0, kSlot).cardType, 0x52);
    const auto& row = Window().RowControls(kSlot);
    EXPECT_EQ(row.programA->currentText().toStdString(), "Radio Eins");
    EXPECT_EQ(row.programB->currentText().toStdString(), "Klassik Radio");
    testing_support::OpenFromDetails<Karte_ADR_Twin_Sheet>(
        row.details, QStringLiteral("dialog%1").arg(FindCardDialogClass(0x52)->templateId),
        [&](Karte_ADR_Twin_Sheet& sheet) {
            const std::pair<const char*, const char*> shown[] = {{"Radio Eins", "88,50"},
                                                                 {"Klassik Radio", "92,30"}};
            for (int channel = 0; channel < 2; ++channel) {
                const Karte_ADR_Twin_Page* page = sheet.ChannelPage(channel);
                EXPECT_EQ(page->typedName->text().toStdString(), shown[channel].first);
                EXPECT_EQ(page->outputFrequency->text().trimmed().toStdString(), shown[channel].second);
                EXPECT_TRUE(page->active->isChecked());
            }
            testing_support::CloseWithOk(sheet);
        });
}

// The frequency view after Read System: every FM output names the program it
// puts out, read from its card or found by the card's tuning in the satellite
// database, but for the satellite-to-FM card 0x66 and the twin decoder 0xDA,
// whose program names Read System does not ask for ("reserved"); the printed
// radio list names every one named there.
TEST_F(DemoProjectTest, FmOutputsNameTheirProgramsAfterReadSystem) {
    ReadDemoSystem();
    QWidget frame;
    Q_KanalProgTabDlg overview(&frame);
    overview.BuildFrequencyRows();
    QStringList wrong;
    QStringList names;
    int reserved = 0;
    for (int i = 0; i < overview.frequencyRowCount; ++i) {
        const FrequencyOverviewRow& row = overview.frequencyRows[size_t(i)];
        if (!(row.flags & Q_KanalProgTabDlg::kFm)) continue;
        const uint8_t type = Card(row.unit, row.slot).cardType;
        const QString name = platform::FieldText(row.name);
        const bool notRead = type == 0x66 || type == 0xDA;
        reserved += name == QLatin1String("reserved");
        if (notRead != (name == QLatin1String("reserved")))
            wrong << QStringLiteral("bus address %1 slot %2 type %3 at %4 MHz: %5")
                         .arg(Header().busAddress[row.unit])
                         .arg(row.slot + 1)
                         .arg(type, 2, 16, QLatin1Char('0'))
                         .arg(platform::FieldText(row.frequencyText), name);
        else if (!notRead)
            names << name;
    }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(u'\n').toStdString();
    EXPECT_EQ(reserved, 3);
    // A few of each FM card: the radio twins, both FM converters, the
    // multi-output cards with ASI, cable and satellite inputs.
    for (const char* name : {"Radio Eins", "Welle 2", "Waldradio", "Jazz and Lounge FM", "Hotelradio",
                             "Jazzradio", "Bayern 1", "hr3"})
        EXPECT_TRUE(names.contains(QLatin1String(name))) << name << " in " << names.join(", ").toStdString();
    QStringList printed;
    for (const printout::OverviewEntry& row : printout::CollectRadio())
        printed << row.name;
    for (const QString& name : names)
        EXPECT_TRUE(printed.contains(name)) << name.toStdString() << " is not in the printed radio list";
}

// The demo head-end as a cable network: every RF output of the head-end on a
// channel of its own, and every transport stream of the CABLE-NIT with a
// frequency and identifiers of its own, as the cards report them.
TEST_F(DemoProjectTest, EveryOutputHasAChannelAndEveryStreamIdentifiersOfTheirOwn) {
    ReadDemoSystem();
    QWidget frame;
    Q_KanalProgTabDlg overview(&frame);
    overview.BuildFrequencyRows();
    overview.SortFrequencyRows();
    const auto where = [](int unit, int slot) {
        return QStringLiteral("unit %1 (bus address %2) slot %3")
            .arg(unit + 1)
            .arg(Header().busAddress[unit])
            .arg(slot + 1);
    };
    QStringList shared;
    for (int i = 0; i < overview.frequencyRowCount; ++i)
        for (int j = i + 1; j < overview.frequencyRowCount; ++j) {
            const auto& a = overview.frequencyRows[size_t(i)];
            const auto& b = overview.frequencyRows[size_t(j)];
            // A vision carrier and a channel's centre lie 2,75 MHz apart.
            if ((a.flags | b.flags) & Q_KanalProgTabDlg::kFm || std::abs(a.frequency - b.frequency) >= 4)
                continue;
            shared << where(a.unit, a.slot) + " at " + QString::number(a.frequency) + " MHz and " +
                          where(b.unit, b.slot) + " at " + QString::number(b.frequency) + " MHz";
        }
    EXPECT_TRUE(shared.isEmpty()) << shared.join(u'\n').toStdString();

    // The channel view names the channel and the program of every TV output
    // (the twin QAM card 0x72 labels its channels itself), each program
    // stream on one channel.
    overview.BuildChannelRows();
    QStringList unnamed;
    QMap<QString, QString> programs;
    for (int i = 0; i < overview.channelRowCount; ++i) {
        const auto& row = overview.channelRows[size_t(i)];
        const QString label = platform::FieldText(row.label);
        const QString name = platform::FieldText(row.name);
        if (Card(row.unit, row.slot).cardType != 0x72 && (label.isEmpty() || label == QLatin1String("free")))
            unnamed << where(row.unit, row.slot) + " puts " + name + " out on no channel";
        if (name == QLatin1String("?")) unnamed << where(row.unit, row.slot) + " names no program";
        // A program goes out on one channel only.
        const QString stream = platform::FieldText(row.streamName);
        if ((row.flags & Q_KanalProgTabDlg::kStreamLine) && !stream.isEmpty()) {
            if (programs.contains(stream))
                unnamed << where(row.unit, row.slot) + " puts " + stream + " out again after " +
                               programs[stream];
            programs.insert(stream, where(row.unit, row.slot));
        }
    }
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(u'\n').toStdString();

    CollectOutputTransportStreams(); // as Design › Network (NIT) does
    QStringList twice;
    QMap<uint32_t, QString> frequencies;
    QMap<uint32_t, QString> identifiers;
    // Each stream under a name of its own: the LCN import's transponder tree
    // and the NIT list tell them apart by it.
    QMap<QString, QString> names;
    for (int i = 0; i < g_project.outputStreamCount; ++i) {
        const OutputStreamEntry& e = g_project.outputStreams[size_t(i)];
        const QString name = QStringLiteral("bus address %1 output %2 (%3)")
                                 .arg(e.busAddress)
                                 .arg(e.outputId, 2, 16, QLatin1Char('0'))
                                 .arg(QString::fromLatin1(e.name));
        const uint32_t frequency = uint32_t(e.freqHigh) << 8 | e.freqLow;
        if (names.contains(QString::fromLatin1(e.name)))
            twice << name + " shares its name with " + names[QString::fromLatin1(e.name)];
        names.insert(QString::fromLatin1(e.name), name);
        if (frequencies.contains(frequency))
            twice << name + " shares its frequency with " + frequencies[frequency];
        frequencies.insert(frequency, name);
        // The ASI card 0x9C keeps what its inputs receive where the list does not look.
        if (e.cardType == 0x9C) continue;
        const uint32_t ids = e.tsid << 16 | e.onid;
        if (e.tsid == 0 || e.onid == 0)
            twice << name + " has no TS-ID or ON-ID";
        else if (identifiers.contains(ids))
            twice << name + QStringLiteral(" shares TS-ID %1 with ").arg(e.tsid, 4, 16, QLatin1Char('0')) +
                         identifiers[ids];
        identifiers.insert(ids, name);
    }
    EXPECT_GT(g_project.outputStreamCount, 40);
    EXPECT_TRUE(twice.isEmpty()) << twice.join(u'\n').toStdString();
}

// The demo's channel overview as a new user meets it after Read System: every
// output row names what goes out on it, as the installer left it (typed into
// the card dialogs or found in the satellite database by the card's tuning),
// a decoding card's row the program it decodes or the transponder that
// carries it, and the NIT list every stream under a name of its own.
TEST_F(DemoProjectTest, EveryOutputNamesWhatItPutsOut) {
    ReadDemoSystem();
    QWidget frame;
    Q_KanalProgTabDlg overview(&frame);
    overview.BuildChannelRows();
    const auto where = [](const ChannelOverviewRow& row) {
        return QStringLiteral("bus address %1 slot %2 %3")
            .arg(Header().busAddress[row.unit])
            .arg(row.slot + 1)
            .arg(platform::FieldText(row.label));
    };
    // The programs each transponder of a unit's satellite databases carries.
    const auto carries = [](int unit, const QString& packet, const QString& program) {
        LoadUnitSatelliteDatabases(unit);
        const UnitProgramList& list = unitProgramLists[unit];
        for (int k = 0; k < list.count && k < kMaxUnitPrograms; ++k) {
            const UnitProgramEntry* e = list.entries[k];
            if (!e || platform::FieldText(reinterpret_cast<const char*>(e->bytes + 2), 21) != packet)
                continue;
            for (int n = 0; n < kSatStreams; ++n)
                if (platform::FieldText(reinterpret_cast<const char*>(e->bytes + 44 + 21 * n), 21) == program)
                    return true;
        }
        return false;
    };
    QStringList wrong;
    for (int i = 0; i < overview.channelRowCount; ++i) {
        const ChannelOverviewRow& row = overview.channelRows[size_t(i)];
        const QString name = platform::FieldText(row.name);
        const QString stream = platform::FieldText(row.streamName);
        if (name == QLatin1String("reserved"))
            wrong << where(row) + " names no program";
        else if ((row.flags & Q_KanalProgTabDlg::kStreamLine) && name != stream &&
                 !carries(row.unit, name, stream))
            wrong << where(row) + " names " + name + " over " + stream;
    }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(u'\n').toStdString();

    // A few rows of each card family: the name shown and the program stream under it.
    const struct {
        int busAddress;
        int slot;
        uint8_t output; // 0 channel A, or the row's flag of channel B, output 3 or 4
        const char* name;
        const char* stream;
    } expected[] = {
        {2, 1, Q_KanalProgTabDlg::kChannelB, "Analog Sued", ""},     // analog, satellite
        {12, 2, 0, "Lokal TV", ""},                                  // analog, terrestrial
        {8, 6, Q_KanalProgTabDlg::kChannelB, "Land TV", ""},         // terrestrial converter
        {2, 3, Q_KanalProgTabDlg::kChannelB, "Demo Dorf", ""},       // twin QAM
        {2, 4, 0, "DVB-T K21", ""},                                  // transmodulator
        {3, 4, 0, "AV QAM (TP AV)", ""},                             // encoder, named by its kind
        {10, 4, Q_KanalProgTabDlg::kChannelB, "Tennis", ""},         // four-input service filter
        {3, 8, Q_KanalProgTabDlg::kChannelB, "ONE", "ONE"},          // twin decoder, satellite
        {7, 2, 0, "SRF 1", "SRF 1"},                                 // twin decoder, terrestrial
        {8, 3, 0, "arte HD", "arte HD"},                             // DVB-T-to-PAL, satellite
        {11, 3, Q_KanalProgTabDlg::kChannelB, "ZDFinfo", "ZDFinfo"}, // four-input decoder
        {11, 4, Q_KanalProgTabDlg::kChannelB, "Radio Bremen TV", "Radio Bremen TV"},
        {11, 2, Q_KanalProgTabDlg::kOutput4, "WDR", "WDR"},
        {11, 1, Q_KanalProgTabDlg::kOutput3, "Das Erste", "SWR"}, // four programs of one transponder
    };
    constexpr uint8_t kWhich =
        Q_KanalProgTabDlg::kChannelB | Q_KanalProgTabDlg::kOutput3 | Q_KanalProgTabDlg::kOutput4;
    for (const auto& e : expected) {
        const ChannelOverviewRow* found = nullptr;
        for (int i = 0; i < overview.channelRowCount; ++i) {
            const ChannelOverviewRow& row = overview.channelRows[size_t(i)];
            if (Header().busAddress[row.unit] == e.busAddress && row.slot + 1 == e.slot &&
                (row.flags & kWhich) == e.output && Card(row.unit, row.slot).cardType != 0x58)
                found = &row;
        }
        ASSERT_NE(found, nullptr) << "bus address " << e.busAddress << " slot " << e.slot;
        EXPECT_EQ(platform::FieldText(found->name).toStdString(), e.name) << where(*found).toStdString();
        EXPECT_EQ(platform::FieldText(found->streamName).toStdString(), e.stream)
            << where(*found).toStdString();
    }

    // The NIT list: the streams of the QAM cards of bus address 2 under the
    // names and TS-IDs of their transponders, the QAM encoder's under the
    // service name typed into its dialog and the TS-ID it puts out, no
    // generated name.
    CollectOutputTransportStreams();
    QStringList listed;
    for (int i = 0; i < g_project.outputStreamCount; ++i) {
        const OutputStreamEntry& s = g_project.outputStreams[size_t(i)];
        const QString name = QString::fromLatin1(s.name);
        listed << QStringLiteral("%1/%2 %3 %4")
                      .arg(s.busAddress)
                      .arg(s.outputId, 2, 16, QLatin1Char('0'))
                      .arg(name)
                      .arg(s.tsid, 4, 16, QLatin1Char('0'));
        EXPECT_FALSE(name.startsWith(QLatin1String("TP_"))) << listed.last().toStdString();
    }
    for (const char* stream : {"2/02 Demo Land 0440", "2/03 Demo Stadt 0441", "2/83 Demo Dorf 0442",
                               "3/02 Das Erste 044d", "3/04 Infokanal 0033"})
        EXPECT_TRUE(listed.contains(QLatin1String(stream))) << stream << " is not listed";
}

// Design › "Edit the bus addresses" › "Start scanning" on the demo head-end:
// every base unit (bus addresses 1-16) answers with a device type the scan
// names.
TEST_F(DemoProjectTest, BusScanNamesTheTypeOfEveryUnit) {
    StartDemo();
    BusadressenDlg dialog(0);
    dialog.OnScan();
    ASSERT_TRUE(dialog.Scanning());
    for (int address = 1; address <= 16; ++address)
        dialog.OnTimer();
    const QStringList lines = dialog.ScanLines();
    EXPECT_EQ(lines.size(), 17) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.filter(QStringLiteral("unknown")).isEmpty()) << lines.join(u'\n').toStdString();
}

// The RDS dialogs of the demo's FM cards get their answers: the FM
// converter's RDS analysis names what its first input receives, and the
// satellite-to-FM card takes "Program RDS-Data".
TEST_F(DemoProjectTest, FmCardsAnswerTheRdsDialog) {
    ReadDemoSystem();
    testing_support::ScriptedMessageBoxes boxes; // a card that does not reply shows one
    const auto run = [&](int busAddress, uint8_t type, int programming,
                         const std::function<void(QDialog*)>& inside) {
        currentUnit = UnitAt(busAddress);
        currentSlot = 0;
        ASSERT_EQ(Card(currentUnit, currentSlot).cardType, type);
        testing_support::ModalDialogs modals;
        RDS_InfomationenDlg dialog;
        dialog.programmingFlag = programming;
        modals.Expect(QStringLiteral("dialog197"), [&](QDialog* d) {
            inside(d);
            d->accept();
        });
        dialog.DoModal();
        modals.Verify();
    };
    run(16, 0xA2, 1, [](QDialog* d) {
        d->findChild<QPushButton*>(QStringLiteral("1752"))->click();
        EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("2032"))->text(), "Service name (PS) => Radio Ei");
    });
    sim_.Edit([](headend_sim::Simulator& s) { s.bus().ClearReceived(); });
    run(14, 0x66, 0, [](QDialog* d) {
        d->findChild<QLineEdit*>(QStringLiteral("1496"))->setText(QStringLiteral("ALPHA"));
        d->findChild<QPushButton*>(QStringLiteral("2"))->click();
    });
    QByteArray kept;
    sim_.Edit([&](headend_sim::Simulator& s) { kept = s.bus().UnitAt(14)->cards[0].classic.Block(0x30); });
    EXPECT_EQ(kept.mid(4, 8), "ALPHA   ");
}

// The demo's FM cards read back on frequencies of their own, far enough apart:
// closing a card dialog runs the spacing check without a warning.
TEST_F(DemoProjectTest, ClosingTheQamCardDialogFindsTheFmSpacingValid) {
    ReadDemoSystem();
    ASSERT_EQ(Card(0, 2).cardType, 0x61);
    QWidget frame;
    Q_KanalProgTabDlg overview(&frame);
    overview.CreateModeless();
    Window().SelectUnit(0);
    Window().ShowUnit();
    fmSpacingWarnings = 1;
    frequencyCheckPending = 0;

    testing_support::ScriptedMessageBoxes boxes; // none expected
    testing_support::ModalDialogs modals;
    modals.Expect(QStringLiteral("dialog144"), [](QDialog* dialog) { dialog->reject(); });
    Window().OnDetails(2);
    modals.Verify();
    EXPECT_EQ(frequencyCheckPending, 1);
    overview.OnTimer();
    EXPECT_EQ(frequencyCheckPending, 0);
    EXPECT_EQ(overview.frequencyView, 0);
    EXPECT_TRUE(boxes.Shown().empty());

    // Every FM output of the demo has its own frequency.
    overview.BuildFrequencyRows();
    overview.SortFrequencyRows();
    QStringList fm;
    for (int i = 0; i < overview.frequencyRowCount; ++i)
        if (overview.frequencyRows[size_t(i)].flags & Q_KanalProgTabDlg::kFm)
            fm << QString::fromLatin1(overview.frequencyRows[size_t(i)].frequencyText);
    EXPECT_EQ(
        fm.join(u' ').toStdString(),
        "87.60 88.50 89.10 89.70 90.40 91.00 92.30 92.90 93.50 94.10 94.80 95.90 96.40 97.00 98.00 99.20 "
        "99.80 100.40 101.10 101.80 102.50 103.60 104.20 105.10 106.40 107.00 107.60");
    overview.DestroyWindow();
}

// Every card of the demo as an installer meets it after Read System: its
// dialog opens at once, reads the card, programs what it read and closes
// without a single box, because each simulated card starts in a state its own
// dialog accepts.
TEST_F(DemoProjectTest, EveryCardReadsProgramsAndClosesWithoutABox) {
    ReadDemoSystem();
    allCardTypes = 1;
    const auto receiving = ReceivingInputs();
    testing_support::ScriptedMessageBoxes boxes; // none expected
    int cards = 0;
    ForEachCard([&](int unit, int slot, uint8_t type, const QString& dialogName) {
        sim_.Edit([](headend_sim::Simulator& s) { s.bus().ClearReceived(); });
        // A sequence that goes through ends its bar at 100.
        int readTop = 0;
        int programTop = 0;
        testing_support::OpenFromDetails<CardDialogBase>(
            Window().RowControls(slot).details, dialogName, [&](CardDialogBase& dialog) {
                int* top = &readTop;
                for (auto* bar : dialog.findChildren<QProgressBar*>(Qt::FindDirectChildrenOnly))
                    QObject::connect(bar, &QProgressBar::valueChanged, &dialog,
                                     [&top](int v) { *top = std::max(*top, v); });
                dialog.ReadButton()->click();
                const QStringList nothing = NothingShown(dialog);
                EXPECT_TRUE(nothing.isEmpty()) << nothing.join(u'\n').toStdString();
                if (kProgrammedRfOutputs.Has(type)) ExpectRfOutputsOnAChannel(Card(unit, slot));
                top = &programTop;
                const int before = Requests();
                dialog.ProgramButton()->click();
                EXPECT_GT(Requests(), before) << "Program card sent nothing";
                testing_support::CloseWithOk(dialog);
            });
        EXPECT_EQ(readTop, 100) << "Read card stopped";
        EXPECT_EQ(programTop, 100) << "Program card stopped";
        // An input that receives a stream is switched on, as an installer left it.
        const auto inputs = receiving.find({Header().busAddress[unit], slot + 1});
        if (inputs != receiving.end()) {
            for (int input : inputs->second)
                EXPECT_TRUE(Word(Extended(unit, slot).bytes() + ext::InputSettings(input)) & 1)
                    << "input " << input << " answered off";
        }
        // The four-input decoders receive on their inputs 1 and 2.
        if (type >= 0xC6 && type <= 0xCE) {
            for (int input = 0; input < 2; ++input)
                EXPECT_TRUE(Word(Extended(unit, slot).bytes() + ExtInputFlagsWord(input)) & 1)
                    << "input " << input + 1 << " answered off";
        }
        ++cards;
    });
    EXPECT_GT(cards, 60);
    allCardTypes = 0;
    const QStringList zeros = ZeroFrequenciesPrinted();
    EXPECT_TRUE(zeros.isEmpty()) << zeros.join(u'\n').toStdString();
}

// Program System with the cards' network information read (the cable NIT
// generated by the program): every card that receives a stream reports its
// identifiers, so the run goes through asking only about the special software
// version of the QAM card 0x62 and the cards that report no network
// information (their network information is taken from the databases).
TEST_F(DemoProjectTest, ProgramSystemReadsTheNetworkInformationOfEveryCard) {
    ReadDemoSystem();
    Header().nitOptions = 0x81;
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral("special\nsoftware version"), platform::IDYES)
        .Expect(QStringLiteral("do not\nsupport the reading of network information"), platform::IDYES);
    testing_support::ModalDialogs modals;
    modals.Expect(QStringLiteral("dialog193"), [](QDialog* d) { d->accept(); });
    EXPECT_EQ(Window().ProgramSystem(255), 1);
    EXPECT_TRUE(modals.Done());
    const QStringList zeros = ZeroFrequenciesPrinted();
    EXPECT_TRUE(zeros.isEmpty()) << zeros.join(u'\n').toStdString();
}

// The DVB-T-to-PAL card receives the channel it holds: its channel search,
// run on what the card holds, finds the channel's programs without a box.
TEST_F(DemoProjectTest, DvbtPalCardSearchesTheChannelItHolds) {
    ReadDemoSystem();
    int unit = 0;
    while (unit < Header().unitCount && Header().busAddress[unit] != 8)
        ++unit;
    ASSERT_LT(unit, Header().unitCount);
    Window().SelectUnit(unit);
    Window().ShowUnit();
    ASSERT_EQ(Card(unit, 0).cardType, 0x69);
    testing_support::ScriptedMessageBoxes boxes; // none expected
    testing_support::OpenFromDetails<CardDialogBase>(
        Window().RowControls(0).details,
        QStringLiteral("dialog%1").arg(FindCardDialogClass(0x69)->templateId), [&](CardDialogBase& dialog) {
            dialog.findChild<QPushButton*>(QStringLiteral("1314"))->click();
            testing_support::CloseWithOk(dialog);
        });
    int searches = 0;
    int onAir = 0;
    sim_.Edit([&](headend_sim::Simulator& s) {
        const headend_sim::TerrPalCard& card = *s.bus().UnitAt(8)->cards[0].terrPal;
        searches = card.searches;
        onAir = card.onAir;
    });
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(onAir, 1);
}

// The demo head-end reports what its own project holds: Read System and Save
// give the shipped project again.
TEST_F(DemoProjectTest, ReadSystemThenSaveKeepsTheDemoProject) {
    ReadDemoSystem();
    ExpectSavedAsShipped();
}

// Read card of every card, each dialog left with Close, then Save: the
// shipped project again, but for what the dialogs change on purpose (see
// WithoutReadCardChanges).
TEST_F(DemoProjectTest, ReadingEveryCardThenSaveKeepsTheDemoProject) {
    ReadDemoSystem();
    allCardTypes = 1;
    testing_support::ScriptedMessageBoxes boxes; // none expected
    // Each card on its own: what its Read card and Close changed in the
    // project image, named by the card.
    const auto image = [] {
        QByteArray bytes;
        EXPECT_TRUE(BuildProjectImage(bytes, kDemoProjectId));
        return bytes;
    };
    QByteArray before = image();
    ForEachCard([&](int, int slot, uint8_t, const QString& dialogName) {
        testing_support::OpenFromDetails<CardDialogBase>(Window().RowControls(slot).details, dialogName,
                                                         [&](CardDialogBase& dialog) {
                                                             dialog.ReadButton()->click();
                                                             testing_support::CloseWithOk(dialog);
                                                         });
        const QByteArray after = image();
        const QStringList differences = ImageDifferences(WithoutReadCardChanges(WithoutSaveStamp(before)),
                                                         WithoutReadCardChanges(WithoutSaveStamp(after)));
        EXPECT_TRUE(differences.isEmpty()) << differences.join(u'\n').toStdString();
        before = after;
    });
    allCardTypes = 0;
    Window().SelectUnit(0);
    Window().ShowUnit();
    ExpectSavedAsShipped(WithoutReadCardChanges);
}

// Read card, then Escape, on every card, then Save: what the read brought
// stays, for the card told it; the file holds the records as the read left
// them, byte for byte but the save stamp and what a dialog stores on showing
// them (WithoutReadCardChanges), which Escape drops.
TEST_F(DemoProjectTest, ReadCardThenEscapeKeepsWhatWasRead) {
    ReadDemoSystem();
    allCardTypes = 1;
    testing_support::ScriptedMessageBoxes boxes; // none expected
    projectPath = programDir_.filePath(QStringLiteral("Demo.w16"));
    untitled = 0;
    const auto saved = [] {
        EXPECT_TRUE(SaveProject());
        QFile file(projectPath);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return WithoutSaveStamp(file.readAll());
    };
    // After a card dialog, Escape too, the rows' card types are applied after
    // their output channels, and on an 0x66 that clears channel B's half of
    // the record: its label B, which showing the unit labels "FM", is empty
    // then (the card neither reports nor uses it).
    const auto withoutFmLabelB = [](QByteArray image, int unit) {
        for (int slot = 0; slot < kSlotsPerUnit; ++slot) {
            if (Card(unit, slot).cardType != 0x66) continue;
            const QByteArray cardTag =
                QStringLiteral("[%1. Einheit / %2. Karte]\r\n").arg(unit + 1).arg(slot + 1).toLatin1();
            const qsizetype record = image.indexOf(cardTag) + cardTag.size();
            if (record < cardTag.size()) continue;
            const qsizetype label = record + card_field::kOutputChannel.At(Channel::B);
            image.replace(label, card_field::kOutputChannel.size,
                          QByteArray(card_field::kOutputChannel.size, '\0'));
        }
        return image;
    };
    // A decoder's sheet shows its outputs' labels in +67 and +873 ("free"
    // off the raster), whatever the read left there.
    const auto withoutDecoderLabels = [](QByteArray image, int unit, int slot) {
        const QByteArray cardTag =
            QStringLiteral("[%1. Einheit / %2. Karte]\r\n").arg(unit + 1).arg(slot + 1).toLatin1();
        const qsizetype record = image.indexOf(cardTag) + cardTag.size();
        if (record >= cardTag.size() && IsDecoderCardType(Card(unit, slot).cardType))
            for (const int at : {67, 873})
                image.replace(record + at, 21, QByteArray(21, '\0'));
        return image;
    };
    ForEachCard([&](int unit, int slot, uint8_t, const QString& dialogName) {
        QByteArray read;
        testing_support::OpenFromDetails<CardDialogBase>(Window().RowControls(slot).details, dialogName,
                                                         [&](CardDialogBase& dialog) {
                                                             dialog.ReadButton()->click();
                                                             read = saved();
                                                             PressEscape(dialog);
                                                         });
        const QStringList differences = ImageDifferences(
            WithoutReadCardChanges(withoutDecoderLabels(withoutFmLabelB(read, unit), unit, slot)),
            WithoutReadCardChanges(withoutDecoderLabels(withoutFmLabelB(saved(), unit), unit, slot)));
        EXPECT_TRUE(differences.isEmpty()) << differences.join(u'\n').toStdString();
    });
    allCardTypes = 0;
}

// The two passes over every card of the demo take minutes each under the
// sanitizers: each runs as a suite of its own, so that no one test process
// holds all of them.
class DemoReadBytesTest : public DemoProjectTest {};
class DemoProgramBytesTest : public DemoProjectTest {};

// Read card, then Escape, on every card of the demo, its records filled
// beforehand with each pattern in turn: every byte the read changed keeps
// the value the read gave it, whether it came from the card's answer or was
// derived from it afterwards (a label, a name, a copy of an identity).
TEST_F(DemoReadBytesTest, ReadCardThenEscapeKeepsEveryByteTheReadChanged) {
    ReadDemoSystem();
    allCardTypes = 1;
    testing_support::ScriptedMessageBoxes boxes; // none expected
    ForEachCard([&](int unit, int slot, uint8_t, const QString& dialogName) {
        const DemoCardRecords demo(unit, slot);
        for (const uint8_t pattern : kDemoRecordPatterns) {
            SCOPED_TRACE(QStringLiteral("records filled with 0x%1")
                             .arg(pattern, 2, 16, QLatin1Char('0'))
                             .toStdString());
            FillDemoRecords(unit, slot, pattern);
            std::optional<DemoCardRecords> before, read;
            ReadInCardDialog(
                slot, dialogName, [&] { before.emplace(unit, slot); }, [&] { read.emplace(unit, slot); });
            ASSERT_TRUE(read);
            const DemoCardRecords escaped(unit, slot);
            const QStringList lost = DemoRecordRuns(
                [&](bool extended, std::size_t at) {
                    const uint8_t value = DemoRecordBytes(*read, extended)[at];
                    return DemoRecordBytes(*before, extended)[at] != value &&
                           DemoRecordBytes(escaped, extended)[at] != value &&
                           (extended || !OverviewStreamName(unit, *escaped.card, at));
                },
                [&](bool extended, std::size_t at) { return DemoRecordBytes(*read, extended)[at]; },
                [&](bool extended, std::size_t at) { return DemoRecordBytes(escaped, extended)[at]; });
            EXPECT_TRUE(lost.isEmpty()) << "read, then lost: " << lost.join(u' ').toStdString();
        }
        demo.PutBack(unit, slot);
    });
    allCardTypes = 0;
}

// Read card, Program card, then Escape, on every card of the demo, its
// records filled beforehand with each pattern in turn. What the card holds
// afterwards is what its read tells into records filled with either pattern:
// every bit it tells stays as the card took it after Escape, and of a byte it
// tells some bits of, every other bit is as it was before the dialog, as
// Escape from a dialog that sent nothing leaves it (a bit kept in excess is
// as wrong as one lost).
TEST_F(DemoProgramBytesTest, ProgramCardThenEscapeKeepsEveryByteTheCardTook) {
    ReadDemoSystem();
    allCardTypes = 1;
    testing_support::ScriptedMessageBoxes boxes; // none expected
    ForEachCard([&](int unit, int slot, uint8_t, const QString& dialogName) {
        const DemoCardRecords demo(unit, slot);
        for (int k = 0; k < 2; ++k) {
            const uint8_t pattern = kDemoRecordPatterns[k];
            const uint8_t other = kDemoRecordPatterns[1 - k];
            SCOPED_TRACE(QStringLiteral("records filled with 0x%1")
                             .arg(pattern, 2, 16, QLatin1Char('0'))
                             .toStdString());
            FillDemoRecords(unit, slot, pattern);
            std::optional<DemoCardRecords> programmed, toldSame, toldOther;
            ReadInCardDialog(slot, dialogName, {}, {}, [&](CardDialogBase& dialog) {
                dialog.ProgramButton()->click();
                programmed.emplace(unit, slot);
            });
            ASSERT_TRUE(programmed);
            const DemoCardRecords escaped(unit, slot);
            for (const auto& [fill, told] : {std::pair{pattern, &toldSame}, std::pair{other, &toldOther}}) {
                FillDemoRecords(unit, slot, fill);
                ReadInCardDialog(slot, dialogName, {}, [&, told = told] { told->emplace(unit, slot); });
                ASSERT_TRUE(*told);
            }
            // The bits the card tells: set apart from the pattern a read
            // started from; the others are the pattern's in both reads.
            const auto tells = [&](bool extended, std::size_t at) {
                return uint8_t((DemoRecordBytes(*toldSame, extended)[at] ^ pattern) |
                               (DemoRecordBytes(*toldOther, extended)[at] ^ other));
            };
            // What the records the read left become when a dialog that sends
            // nothing is left by Escape: the overview refreshes its rows
            // after any card dialog.
            toldSame->PutBack(unit, slot);
            testing_support::OpenFromDetails<CardDialogBase>(
                Window().RowControls(slot).details, dialogName,
                [](CardDialogBase& dialog) { PressEscape(dialog); });
            const DemoCardRecords unsent(unit, slot);
            const auto escapedAt = [&](bool extended, std::size_t at) {
                return DemoRecordBytes(escaped, extended)[at];
            };
            const auto overview = [&](bool extended, std::size_t at) {
                return !extended && OverviewStreamName(unit, *escaped.card, at);
            };
            const QStringList lost = DemoRecordRuns(
                [&](bool extended, std::size_t at) {
                    const uint8_t value = DemoRecordBytes(*programmed, extended)[at];
                    const uint8_t card = DemoRecordBytes(*toldOther, extended)[at];
                    // Where the card tells only some bits of a byte, the
                    // others are the pattern's, not the card's.
                    const uint8_t told = uint8_t(card ^ other);
                    return told != 0 && ((card ^ value) & told) == 0 &&
                           ((escapedAt(extended, at) ^ value) & told) != 0 && !overview(extended, at);
                },
                [&](bool extended, std::size_t at) { return DemoRecordBytes(*programmed, extended)[at]; },
                escapedAt);
            EXPECT_TRUE(lost.isEmpty()) << "taken, then lost: " << lost.join(u' ').toStdString();
            const QStringList excess = DemoRecordRuns(
                [&](bool extended, std::size_t at) {
                    // A byte the card tells nothing of may still be one a
                    // write carries: only a byte it tells some bits of
                    // shows what it does not tell.
                    const uint8_t told = tells(extended, at);
                    return told != 0 &&
                           ((escapedAt(extended, at) ^ DemoRecordBytes(unsent, extended)[at]) & ~told) != 0;
                },
                [&](bool extended, std::size_t at) { return DemoRecordBytes(unsent, extended)[at]; },
                escapedAt);
            EXPECT_TRUE(excess.isEmpty()) << "never told, yet kept: " << excess.join(u' ').toStdString();
        }
        demo.PutBack(unit, slot);
    });
    allCardTypes = 0;
}

// The identity copies a card dialog derives from fields Program card sends:
// the encoders keep their output's TS-ID and ON-ID in the card's lock
// identifiers, which the network list takes; the service filters' plan keeps
// a copy of the lock identifiers of inputs A and B.
struct IdentityCopy {
    bool sourceExtended;
    std::size_t source;
    bool copyExtended;
    std::size_t copy;
    int size;
};
std::vector<IdentityCopy> IdentityCopies(uint8_t type) {
    if (type == 0x6E || type == 0x6F) return {{true, ext::OutputModeMark(1) + 4, false, 244, 4}};
    if (!kServFilterSheetTypes.Has(type)) return {};
    std::vector<IdentityCopy> copies;
    for (const Channel ch : {Channel::A, Channel::B}) {
        const std::size_t block = routing::InputBlockTsId(ch == Channel::A ? 0 : 1);
        copies.push_back({false, std::size_t(card_field::kLockTsId.At(ch)), true, block, 2});
        copies.push_back({false, std::size_t(card_field::kLockOnId.At(ch)), true, block + 2, 2});
    }
    return copies;
}

uint8_t* DemoRecordBytes(int unit, int slot, bool extended) {
    return extended ? Extended(unit, slot).bytes() : Card(unit, slot).bytes();
}

class DemoCarriedCopiesTest : public DemoProjectTest {};

// Every card of the demo whose dialog derives identity copies, its sources
// changed in the project so that the copies no longer follow them: Escape
// without an exchange leaves the project as it was, copies and all; Program
// card, then Escape, keeps the sources the card took and the copies derived
// from them, and the network list names what the card was sent.
TEST_F(DemoCarriedCopiesTest, ProgramCardThenEscapeKeepsTheCopiesOfWhatTheCardTook) {
    ReadDemoSystem();
    allCardTypes = 1;
    testing_support::ScriptedMessageBoxes boxes; // none expected
    int checked = 0;
    ForEachCard([&](int unit, int slot, uint8_t type, const QString& dialogName) {
        const std::vector<IdentityCopy> copies = IdentityCopies(type);
        if (copies.empty()) return;
        ++checked;
        const DemoCardRecords demo(unit, slot);
        for (const IdentityCopy& c : copies) {
            uint8_t* source = DemoRecordBytes(unit, slot, c.sourceExtended) + c.source;
            for (int i = 1; i < c.size; i += 2)
                source[i] ^= 0x01; // the high byte of each word: a TS-ID 0x0033 becomes 0x0133
        }
        const DemoCardRecords changed(unit, slot);
        const auto bytes = [](const DemoCardRecords& r, bool extended, std::size_t at, int size) {
            return QByteArray(reinterpret_cast<const char*>(DemoRecordBytes(r, extended) + at), size);
        };

        testing_support::OpenFromDetails<CardDialogBase>(Window().RowControls(slot).details, dialogName,
                                                         [](CardDialogBase& dialog) { PressEscape(dialog); });
        const DemoCardRecords untouched(unit, slot);
        for (const IdentityCopy& c : copies)
            EXPECT_EQ(bytes(untouched, c.copyExtended, c.copy, c.size).toHex(),
                      bytes(changed, c.copyExtended, c.copy, c.size).toHex())
                << "a copy changed by a dialog that sent nothing";

        testing_support::OpenFromDetails<CardDialogBase>(Window().RowControls(slot).details, dialogName,
                                                         [](CardDialogBase& dialog) {
                                                             dialog.ProgramButton()->click();
                                                             PressEscape(dialog);
                                                         });
        const DemoCardRecords escaped(unit, slot);
        for (const IdentityCopy& c : copies) {
            const QByteArray sent = bytes(changed, c.sourceExtended, c.source, c.size);
            EXPECT_EQ(bytes(escaped, c.sourceExtended, c.source, c.size).toHex(), sent.toHex())
                << "the source the card took";
            EXPECT_EQ(bytes(escaped, c.copyExtended, c.copy, c.size).toHex(), sent.toHex())
                << (c.copyExtended ? "extended" : "card") << " +" << c.copy << " copies the "
                << (c.sourceExtended ? "extended" : "card") << " +" << c.source;
        }
        if (type == 0x6E) {                  // the QAM encoder's stream is in the network list
            CollectOutputTransportStreams(); // as Design › Network (NIT) does
            const uint8_t* ids = DemoRecordBytes(changed, true) + ext::OutputModeMark(1) + 4;
            bool listed = false;
            for (int i = 0; i < g_project.outputStreamCount; ++i) {
                const OutputStreamEntry& e = g_project.outputStreams[size_t(i)];
                if (e.busAddress != Header().busAddress[unit] || (e.outputId & 0x7F) != slot + 1) continue;
                listed = true;
                EXPECT_EQ(e.tsid, Word(ids));
                EXPECT_EQ(e.onid, Word(ids + 2));
            }
            EXPECT_TRUE(listed) << "not in the network list";
        }
        demo.PutBack(unit, slot);
    });
    EXPECT_GE(checked, 2) << "the demo's encoder and service filters";
    allCardTypes = 0;
}

// The issue's own way: the demo's encoder (bus address 3, slot 4) set to
// TS-ID 98 in its dialog, Program card, Escape: the network list names the
// stream by the TS-ID the card was sent.
TEST_F(DemoCarriedCopiesTest, EncoderTsIdProgrammedThenEscapedIsWhatTheNetworkListNames) {
    ReadDemoSystem();
    testing_support::ScriptedMessageBoxes boxes; // none expected
    const int unit = UnitAt(3);
    constexpr int kSlot = 3;
    Window().SelectUnit(unit);
    Window().ShowUnit();
    ASSERT_EQ(Card(unit, kSlot).cardType, 0x6E);
    testing_support::OpenFromDetails<CardDialogBase>(
        Window().RowControls(kSlot).details, QStringLiteral("dialog279"), [](CardDialogBase& dialog) {
            auto* tsId = dialog.findChild<QLineEdit*>(QStringLiteral("2322"));
            ASSERT_NE(tsId, nullptr);
            const bool hex = tsId->text() == QLatin1String("0033");
            ASSERT_TRUE(hex || tsId->text() == QLatin1String("51")) << tsId->text().toStdString();
            tsId->setFocus();
            tsId->selectAll();
            QTest::keyClicks(tsId, hex ? QStringLiteral("0062") : QStringLiteral("98"));
            dialog.ProgramButton()->click();
            PressEscape(dialog);
        });
    EXPECT_EQ(Word(Extended(unit, kSlot).bytes() + ext::OutputModeMark(1) + 4), 0x0062) << "the card took it";
    EXPECT_EQ(Card(unit, kSlot).word(card_field::kLockTsId), 0x0062);
    CollectOutputTransportStreams();
    QStringList listed;
    for (int i = 0; i < g_project.outputStreamCount; ++i) {
        const OutputStreamEntry& s = g_project.outputStreams[size_t(i)];
        if (s.busAddress == 3)
            listed << QStringLiteral("%1 %2")
                          .arg(QString::fromLatin1(s.name))
                          .arg(s.tsid, 4, 16, QLatin1Char('0'));
    }
    EXPECT_TRUE(listed.contains(QStringLiteral("Infokanal 0062"))) << listed.join(u", ").toStdString();
}

// Read card on the demo's service filter (bus address 13, slot 2): the
// satellite database gives its TS-ID and ON-ID to the card's lock fields,
// and the plan's copy of them follows, as in the shipped project.
TEST_F(DemoProjectTest, ServiceFilterReadLeavesThePlansCopyOfTheLockIdentifiers) {
    ReadDemoSystem();
    testing_support::ScriptedMessageBoxes boxes; // none expected
    const int unit = UnitAt(13);
    constexpr int kSlot = 1;
    Window().SelectUnit(unit);
    Window().ShowUnit();
    ASSERT_EQ(Card(unit, kSlot).cardType, 0xF9);
    const auto copies = [&] {
        QStringList apart;
        const uint8_t* card = Card(unit, kSlot).bytes();
        const uint8_t* e = Extended(unit, kSlot).bytes();
        for (const Channel ch : {Channel::A, Channel::B}) {
            const std::size_t block = routing::InputBlockTsId(ch == Channel::A ? 0 : 1);
            for (const auto& [field, copy] : {std::pair{card_field::kLockTsId.At(ch), block},
                                              std::pair{card_field::kLockOnId.At(ch), block + 2}})
                if (Word(card + field) != Word(e + copy))
                    apart << QStringLiteral("card +%1 %2, plan +%3 %4")
                                 .arg(field)
                                 .arg(Word(card + field), 4, 16, QLatin1Char('0'))
                                 .arg(copy)
                                 .arg(Word(e + copy), 4, 16, QLatin1Char('0'));
        }
        return apart;
    };
    ASSERT_EQ(copies(), QStringList()) << "the shipped project";
    ReadInCardDialog(kSlot, QStringLiteral("dialog230"), {},
                     [&] { EXPECT_EQ(copies(), QStringList()) << "after the read"; });
    EXPECT_EQ(copies(), QStringList()) << "after Escape";
}

// The demo project programmed into the head-end with Program System and read
// back with Read System: the head-end keeps what it was sent and the project
// comes back as it was.
TEST_F(DemoProjectTest, ProgramSystemThenReadSystemKeepsTheDemoProject) {
    StartHeadEnd(DemoHeadEnd());
    CopyDemoSatellites();
    ASSERT_EQ(LoadProjectFile(kDemoProject), 1);
    Window().ShowUnit();
    ProgramDemoSystem();
    Window().findChild<QPushButton*>(QStringLiteral("1176"))->click();
    ExpectSavedAsShipped();
}

// The demo's satellite-to-PAL card (unit 1, slot 2) is on SECAM and its
// satellite-to-FM card (unit 14, slot 1) is tuned with a fifth symbol-rate
// digit, 22,005 MS/s both. After Read card, Read and Read System each, the
// dialog shows what the card keeps, and its Program card sends the card what
// it already has: the same parameters and the same norm.
TEST_F(DemoProjectTest, SatelliteToPalAndFmCardsKeepNormAndFifthDigitThroughEveryRead) {
    ReadDemoSystem();
    testing_support::ScriptedMessageBoxes boxes; // none expected
    const struct {
        int unit;
        int slot;
        uint8_t type;
    } cards[] = {{0, 1, 0x68}, {13, 0, 0x66}};
    const auto kept = [&](int unit, int slot) {
        std::pair<std::array<uint8_t, 28>, uint8_t> state;
        sim_.Edit([&](headend_sim::Simulator& s) {
            const headend_sim::Card& card = s.bus().UnitAt(Header().busAddress[unit])->cards[size_t(slot)];
            state = {card.parameters, card.qpsk->tvNorm};
        });
        return state;
    };
    for (const auto& c : cards) {
        SCOPED_TRACE(QStringLiteral("unit %1 slot %2").arg(c.unit + 1).arg(c.slot + 1).toStdString());
        ASSERT_EQ(Card(c.unit, c.slot).cardType, c.type);
        const auto before = kept(c.unit, c.slot);
        EXPECT_EQ(before.first[8], 0x50) << "the demo's fifth digit";
        EXPECT_EQ(before.second, c.type == 0x68 ? 1 : 0) << "the demo's norm";
        const auto programCard = [&](const char* after, bool readFirst) {
            SCOPED_TRACE(after);
            Window().SelectUnit(c.unit);
            Window().ShowUnit();
            testing_support::OpenFromDetails<QDialog>(
                Window().RowControls(c.slot).details, QStringLiteral("dialog172"), [&](QDialog& d) {
                    if (readFirst) testing_support::Click(d, "1288");
                    EXPECT_EQ(testing_support::Control<QLineEdit>(&d, "1279")->text(),
                              QStringLiteral("22,005"));
                    if (c.type == 0x68) {
                        EXPECT_EQ(testing_support::Control<QComboBox>(&d, "1323")->currentText(),
                                  QStringLiteral("SECAM"));
                    }
                    testing_support::Click(d, "1287");
                    testing_support::Click(d, "1");
                });
            EXPECT_TRUE(kept(c.unit, c.slot) == before) << "Program card changed the card";
        };
        programCard("Read System", false);
        programCard("Read card", true);
        Window().findChild<QPushButton*>(QStringLiteral("1099"))->click(); // Read
        programCard("Read", false);
        Window().findChild<QPushButton*>(QStringLiteral("1176"))->click(); // Read System
        programCard("Read System again", false);
    }
}

// The cards whose outputs have no RF filter to switch (the four-input service
// filters with a fixed one, the two-output router 0xC2) tell it alike in their
// record (bit 6 of the channel flags) and in their output items (flags bit 2
// clear), so that Read System and Read card take the same channel flags.
TEST_F(DemoProjectTest, ReadSystemAndReadCardTakeTheSameChannelFlags) {
    ReadDemoSystem();
    constexpr TypeSet kFixedFilter{0x96, 0x98, 0x9A, 0xC2, 0xC3};
    int cards = 0;
    ForEachCard([&](int unit, int slot, uint8_t type, const QString& dialogName) {
        if (!kFixedFilter.Has(type)) return;
        ++cards;
        sim_.Edit([&](headend_sim::Simulator& s) {
            const headend_sim::Card& card = s.bus().UnitAt(Header().busAddress[unit])->cards[size_t(slot)];
            for (const int output : {1, 2}) {
                const QByteArray item = card.tlv->items.value(QByteArray(1, char(69)) + char(output));
                ASSERT_GT(item.size(), 6);
                EXPECT_EQ((card.parameters[size_t(output == 1 ? 4 : 17)] & 0x40) != 0, (item[6] & 0x04) == 0)
                    << "output " << output;
            }
        });
        const CardRecord& record = Card(unit, slot);
        const uint8_t bySystem[2] = {record.bytes()[29], record.bytes()[835]};
        EXPECT_TRUE(bySystem[0] & 0x40);
        uint8_t byCard[2] = {};
        testing_support::OpenFromDetails<CardDialogBase>(Window().RowControls(slot).details, dialogName,
                                                         [&](CardDialogBase& dialog) {
                                                             dialog.ReadButton()->click();
                                                             byCard[0] = record.bytes()[29];
                                                             byCard[1] = record.bytes()[835];
                                                             dialog.reject();
                                                         });
        EXPECT_EQ(byCard[0], bySystem[0]);
        EXPECT_EQ(byCard[1], bySystem[1]);
    });
    EXPECT_EQ(cards, 5);
}

// The multiswitch box in front of unit 2 (bus address 2, five slots), through
// its input settings: Program Box programs the box and leaves the card in
// slot 1 alone, so that the unit's Read gives that card back as it was.
TEST_F(DemoProjectTest, MultiswitchBoxIsNotTheFirstCard) {
    StartDemo();
    const int unit = UnitAt(2);
    ASSERT_LT(unit, Header().unitCount);
    Window().SelectUnit(unit);
    Window().ShowUnit();
    ASSERT_EQ(Card(unit, 0).cardType, 0x50);
    const CardRecord card = Card(unit, 0);
    std::array<uint8_t, 28> parameters{};
    const auto simulated = [&](std::array<uint8_t, 7>* box) {
        sim_.Edit([&](headend_sim::Simulator& s) {
            headend_sim::BaseUnit* u = s.bus().UnitAt(2);
            parameters = u->cards[0].parameters;
            if (box) *box = u->multiswitch;
        });
    };
    simulated(nullptr);
    const std::array<uint8_t, 28> programmedCard = parameters;

    using testing_support::ModalDialogs;
    // Input settings › "Switching functions" of box 1, `inside` the multiswitch dialog.
    const auto inBox = [&](const std::function<void(QDialog&)>& inside) {
        testing_support::OpenFromDetails<QDialog>(
            Window().findChild<QPushButton*>(QStringLiteral("1097")), QStringLiteral("dialog132"),
            [&](QDialog& settings, ModalDialogs& modals) {
                auto* installed = settings.findChild<QCheckBox*>(QStringLiteral("1349"));
                if (!installed->isChecked()) installed->click();
                modals.Expect(QStringLiteral("dialog177"), [&](QDialog* box) {
                    inside(*box);
                    box->findChild<QPushButton*>(QStringLiteral("IDOK"))->click();
                });
                settings.findChild<QPushButton*>(QStringLiteral("2"))->click();
                settings.findChild<QPushButton*>(QStringLiteral("1"))->click();
            });
    };
    const auto combo = [](QDialog& box, int id) { return box.findChild<QComboBox*>(QString::number(id)); };
    testing_support::ScriptedMessageBoxes boxes; // none expected
    inBox([&](QDialog& box) {
        // DiSEqC 2.0; Extern 1 18 V / 22 kHz on satellite B, Extern 3 14 V / 22 kHz.
        box.findChild<QCheckBox*>(QStringLiteral("1346"))->click();
        testing_support::Pick(combo(box, 1331), QStringLiteral("18 V / 22kHz"));
        testing_support::Pick(combo(box, 1341), QStringLiteral("Satellite B"));
        testing_support::Pick(combo(box, 1333), QStringLiteral("14 V / 22kHz"));
        box.findChild<QPushButton*>(QStringLiteral("1347"))->click();
    });
    std::array<uint8_t, 7> box{};
    simulated(&box);
    EXPECT_EQ(parameters, programmedCard) << "Program Box reached the card in slot 1";
    const std::array<uint8_t, 7> programmed = {1, 3 | 4, 0, 2, 0, 0, 0};
    EXPECT_EQ(box, programmed);

    Window().findChild<QPushButton*>(QStringLiteral("1099"))->click(); // Read
    EXPECT_EQ(std::memcmp(Card(unit, 0).bytes(), card.bytes(), sizeof(CardRecord)), 0)
        << "the unit's Read changed the card in slot 1";
    EXPECT_EQ(std::memcmp(Unit(unit).multiswitchData, programmed.data(), programmed.size()), 0)
        << "the project keeps the box it programmed";
}

} // namespace
} // namespace unit_test
