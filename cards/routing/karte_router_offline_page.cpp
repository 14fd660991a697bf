/*
 * Shows and stores the service and PID filters of one routing output, and checks the stored
 * filters for identifiers that reach an output twice. Edits stay in the lists until StoreOffline
 * writes them to the blocks of input shownInput; ShowOffline fills the lists from those blocks.
 * radioInput is the input the user clicked and shownInput the one on screen, so a store has to
 * come before shownInput moves and a show after it. CheckOfflineConflicts reads the record alone,
 * so edits count there only once they are stored.
 */
#include "cards/routing/karte_router_offline_page.h"

#include "cards/routing/router_list_helpers.h"
#include "cards/routing/router_plan_record.h"
#include "platform/messagebox.h"
#include "project/project_state.h"
#include "widgets/control_label.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using namespace routing;

namespace {

// In the order of the inputs A to D, which is the falling order of the numbers.
constexpr int kInputRadios[4] = {1829, 1828, 1827, 1826};

} // namespace

Karte_Router_Offline_Page::Karte_Router_Offline_Page(int output, QWidget* parent)
    : CardPage(240, parent), output_(output) {
    // Creates the controls only; the record is first read when ShowOffline is called.
    build();
}

void Karte_Router_Offline_Page::build() {
    auto* layout = new QVBoxLayout(this);
    auto* radios = new QHBoxLayout;
    auto* inputs = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        inputRadios[std::size_t(i)] = Numbered(
            new QRadioButton(QString::asprintf("Input %X", unsigned(10 + i)), this), kInputRadios[i]);
        inputs->addButton(inputRadios[std::size_t(i)]);
        radios->addWidget(inputRadios[std::size_t(i)]);
        // Leaves shownInput alone: until the request is handled, the lists still belong to the old
        // input and StoreOffline must still write them there.
        connect(inputRadios[std::size_t(i)], &QRadioButton::clicked, this, [this, i] {
            radioInput = i;
            Raise(kInputClicked);
        });
    }
    radios->addStretch(1);
    layout->addLayout(radios);

    inputGroup =
        Numbered(new QGroupBox(QStringLiteral("SID/PID-Parameter of the selected input"), this), 1953);
    auto* grid = new QGridLayout(inputGroup);
    drop = Numbered(new QRadioButton(QStringLiteral("Drop-Filter"), inputGroup), 1830);
    pass = Numbered(new QRadioButton(QStringLiteral("Pass-Filter"), inputGroup), 1832);
    // Drop and pass need a group of their own, so that checking one of them does not uncheck an
    // input radio.
    auto* types = new QButtonGroup(inputGroup);
    types->addButton(drop);
    types->addButton(pass);
    grid->addWidget(drop, 0, 0);
    grid->addWidget(pass, 0, 1);
    connect(drop, &QRadioButton::clicked, this, [this] { onFilterType(true); });
    connect(pass, &QRadioButton::clicked, this, [this] { onFilterType(false); });

    // One row of controls per list. The member is passed by its address because the loop below
    // creates the combo box and has to fill the member in.
    struct ListSpec {
        QComboBox** list;
        int number, add, del, maximum, kind;
        const char* label;
    };
    const ListSpec specs[4] = {
        {&services, 1820, 1942, 1823, 128, kListServiceId, "Service-ID:"},
        {&pids, 1821, 1943, 1825, 255, kListPid, "PID:"},
        {&serviceRemaps, 1835, 1836, 1837, 128, kListServiceIdRemap, "Service-ID remapping:"},
        {&pidRemaps, 1834, 1944, 1833, 255, kListPidRemap, "PID remapping:"},
    };
    auto* remapGroup = new QGroupBox(QStringLiteral("SID/PID-Remapping"), inputGroup);
    auto* remapGrid = new QGridLayout(remapGroup);
    for (int k = 0; k < 4; ++k) {
        const ListSpec& s = specs[k];
        QWidget* owner = k < 2 ? static_cast<QWidget*>(inputGroup) : remapGroup;
        QGridLayout* g = k < 2 ? grid : remapGrid;
        // The services and PIDs go to rows 1 and 2 of the outer grid, below the filter type in row
        // 0; the two remappings go to rows 0 and 1 of their own group.
        const int row = k < 2 ? k + 1 : k - 2;
        *s.list = Numbered(new QComboBox(owner), s.number);
        (*s.list)->setMinimumContentsLength(14);
        auto* add = Numbered(new QPushButton(QStringLiteral("&Add"), owner), s.add);
        auto* del = Numbered(new QPushButton(QStringLiteral("&Delete"), owner), s.del);
        add->setAccessibleName(QStringLiteral("Add %1").arg(AccessibleText(QString::fromLatin1(s.label))));
        del->setAccessibleName(QStringLiteral("Delete %1").arg(AccessibleText(QString::fromLatin1(s.label))));
        // Add buttons take the even places and delete buttons the odd ones: list 2 has places 4
        // and 5. ShowOffline walks the whole array to enable or disable them.
        listButtons_[std::size_t(2 * k)] = add;
        listButtons_[std::size_t(2 * k + 1)] = del;
        g->addWidget(LabelFor(QString::fromLatin1(s.label), *s.list, owner), row, 0);
        g->addWidget(*s.list, row, 1);
        g->addWidget(new QLabel(QStringLiteral("hex"), owner), row, 2);
        g->addWidget(add, row, 3);
        g->addWidget(del, row, 4);
        // The lambdas run long after build has returned, when specs is gone, so they capture these
        // copies and not the reference s.
        QComboBox* list = *s.list;
        const int maximum = s.maximum, kind = s.kind;
        connect(add, &QPushButton::clicked, this,
                [this, list, maximum, kind] { AddFilterListEntry(this, list, maximum, kind); });
        connect(del, &QPushButton::clicked, this, [list] { DeleteSelectedListEntry(list, false); });
    }
    grid->addWidget(remapGroup, 3, 0, 1, 5);
    layout->addWidget(inputGroup);

    rateGroup_ = Numbered(new QGroupBox(QStringLiteral("Data rate limitation"), this), 1954);
    auto* rateGrid = new QHBoxLayout(rateGroup_);
    secondaryPids = Numbered(new QComboBox(rateGroup_), 1838);
    auto* add = Numbered(new QPushButton(QStringLiteral("&Add"), rateGroup_), 1945);
    auto* del = Numbered(new QPushButton(QStringLiteral("&Delete"), rateGroup_), 1839);
    add->setAccessibleName(QStringLiteral("Add Secundary PID"));
    del->setAccessibleName(QStringLiteral("Delete Secundary PID"));
    rateGrid->addWidget(
        Numbered(LabelFor(QStringLiteral("Secundary PID:"), secondaryPids, rateGroup_), 2456));
    rateGrid->addWidget(secondaryPids);
    rateGrid->addWidget(Numbered(new QLabel(QStringLiteral("hex"), rateGroup_), 2457));
    rateGrid->addWidget(add);
    rateGrid->addWidget(del);
    rateGrid->addStretch(1);
    // The limit of 1 matches ShowOffline and StoreOffline, which read and write at most one
    // secondary PID.
    connect(add, &QPushButton::clicked, this,
            [this] { AddFilterListEntry(this, secondaryPids, 1, kListSecondaryPid); });
    connect(del, &QPushButton::clicked, this, [this] { DeleteSelectedListEntry(secondaryPids, false); });
    layout->addWidget(rateGroup_);
    layout->addStretch(1);
    // Decided once, for the unit and slot current at this moment. ShowOffline and StoreOffline
    // later take this visibility as the sign that the output has a secondary PID.
    rateGroup_->setVisible(IsTwoOutputRouter(project::currentUnit, project::currentSlot));
}

// Checks the radio of the given input, or none for -1. An exclusive group refuses to uncheck its
// checked button, so for -1 the group is opened for each button. For a real input it stays
// exclusive: going from A to C, unchecking A is ignored, and checking C then clears A.
void Karte_Router_Offline_Page::setRadio(int input) {
    for (int i = 0; i < 4; ++i) {
        QRadioButton* r = inputRadios[std::size_t(i)];
        r->group()->setExclusive(input >= 0);
        r->setChecked(i == input);
        r->group()->setExclusive(true);
    }
}

// Shows the blocks of shownInput, not of radioInput. It moves shownInput itself only when
// radioInput is not usable, so to change the input the caller must set shownInput first.
void Karte_Router_Offline_Page::ShowOffline() {
    project::ExtendedCardRecord& e = CurrentExt();
    const int o = output_;
    // The range test comes first because radioInput is -1 after a bypassed output was shown.
    auto enabled = [&e](int i) { return (i >= 0 && i < 4) && (HeaderWord(e, InputEnabled(i)) & 1); };

    // 1.-2. The shown input is one that is in use.
    if (!enabled(radioInput)) {
        int first = 0;
        while (first < 4 && !enabled(first))
            ++first;
        // With no input in use at all, Input A is shown and its radio stays disabled.
        radioInput = shownInput = first < 4 ? first : 0;
    }
    for (int i = 0; i < 4; ++i)
        inputRadios[std::size_t(i)]->setEnabled(enabled(i));

    // 3. A bypassed output shows nothing to edit.
    const uint8_t bypass = o >= 2 && o <= 3 ? e.bytes()[kBypassInput + std::size_t(o - 2)] : 0;
    const bool editable = bypass == 0;
    QList<QWidget*> controls = {drop, pass, services, pids, serviceRemaps, pidRemaps};
    for (QPushButton* b : listButtons_)
        controls << b;
    for (QWidget* w : controls)
        w->setEnabled(editable);
    if (!editable) {
        // Exclusivity is lifted for a moment because otherwise the checked one of the pair could
        // not be unchecked.
        for (QRadioButton* r : {drop, pass}) {
            r->group()->setExclusive(false);
            r->setChecked(false);
            r->group()->setExclusive(true);
        }
        for (QRadioButton* r : inputRadios)
            r->setEnabled(false);
        for (QComboBox* l : {services, pids, serviceRemaps, pidRemaps})
            l->clear();
        // The bypass value counts inputs from 1: 1 gives 9 + 1 = 10, printed as A, and 4 gives D.
        inputGroup->setTitle(QString::asprintf("Bypass: Input %X !", unsigned(9 + (bypass & 7))));
        // The -1 makes the next ShowOffline search for the first input in use again, should the
        // bypass have been removed by then.
        radioInput = -1;
        setRadio(-1);
        return;
    }
    inputGroup->setTitle(QStringLiteral("SID/PID-Parameter of the selected input"));
    setRadio(shownInput);

    // 5. Filter type.
    const int i = shownInput;
    project::ServiceFilterTable& s = ServiceBlock(e, o, i);
    // Bit 0 of mode set means drop, clear means pass. The flag remembers the confirmed type,
    // against which onFilterType compares a click.
    shownDrop = s.mode & 1;
    drop->setChecked(shownDrop);
    pass->setChecked(!shownDrop);

    // 6. Lists; a count beyond its table shows only what the table holds.
    QStringList texts;
    // Entries with flags other than 0 are left out of the list; StoreOffline carries them over
    // from the old block.
    for (int k = 0; k < std::min<int>(s.count, project::kMaxFilterServices); ++k)
        if (s.services[k].flags == 0) texts << QString::asprintf("%.4X", unsigned(s.services[k].serviceId));
    ShowListEntries(services, texts, QStringLiteral("none"));
    texts.clear();
    const project::PidFilterTable& p = PidBlock(e, o, i);
    // The top bit is masked off for display, so a stored 0x8100 reads 0100, and it is not written
    // back by StoreOffline either.
    for (int k = 0; k < std::min<int>(p.count, project::kMaxFilterPids); ++k)
        texts << QString::asprintf("%.4X", unsigned(p.pids[k] & 0x7FFF));
    ShowListEntries(pids, texts, QStringLiteral("none"));
    texts.clear();
    const project::ServiceIdRemapTable& sr = ServiceRemapBlock(e, o, i);
    for (int k = 0; k < std::min<int>(sr.count, project::kMaxServiceIdRemaps); ++k)
        texts << QString::asprintf("%.4X ==> %.4X", unsigned(sr.pairs[k][0]), unsigned(sr.pairs[k][1]));
    ShowListEntries(serviceRemaps, texts, QStringLiteral("none"));
    texts.clear();
    const project::PidRemapTable& pr = PidRemapBlock(e, o, i);
    for (int k = 0; k < std::min<int>(pr.count, project::kMaxPidRemaps); ++k)
        texts << QString::asprintf("%.4X ==> %.4X", unsigned(pr.pairs[k][0] & 0x7FFF),
                                   unsigned(pr.pairs[k][1] & 0x7FFF));
    ShowListEntries(pidRemaps, texts, QStringLiteral("none"));
    // isVisibleTo asks whether the group would show if the page did, so this also works while
    // another tab is in front, where isVisible would answer false.
    if (rateGroup_->isVisibleTo(this) && o < 2) {
        texts.clear();
        // This table counts outputs from 1, so outputs 0 and 1 use 1 and 2.
        const project::QuadRRemapList& q = project::QuadRRemap(e, o + 1);
        for (uint32_t k = 0; k < std::min<uint32_t>(q.count, 1); ++k)
            texts << QString::asprintf("%.4X", unsigned(q.entries[k][0] & 0x7FFF));
        ShowListEntries(secondaryPids, texts, QStringLiteral("none"));
    }
}

// Writes the lists on screen to the blocks of shownInput, then empties the blocks of the inputs
// not in use. Since that comes last, it also clears what was just stored if shownInput itself is
// not in use.
void Karte_Router_Offline_Page::StoreOffline() {
    project::ExtendedCardRecord& e = CurrentExt();
    const int o = output_;
    const int i = shownInput;
    if (i < 0 || i > 3) return;
    project::ServiceFilterTable& s = ServiceBlock(e, o, i);
    project::PidFilterTable& p = PidBlock(e, o, i);
    // A copy of the old block: the entries the online routing stored with
    // their components are kept behind the new ones.
    auto copy = std::make_unique<project::ServiceFilterTable>(s);

    // 2. Filter type.
    if (drop->isChecked()) {
        s.mode |= 1;
        p.mode |= 1;
    } else if (pass->isChecked()) {
        s.mode &= uint8_t(~1u);
        p.mode &= uint8_t(~1u);
    }

    // 3. Services.
    if (IsFilterListEmpty(services)) {
        s.count = 0;
    } else {
        // The two IDs are adjacent 16-bit words of the input's header data, hence the offset of 2
        // bytes.
        s.tsId = HeaderWord(e, InputStreamTsId(i));
        s.onId = HeaderWord(e, InputStreamTsId(i) + 2);
        const QStringList texts = ListEntryTexts(services);
        int n = 0;
        for (const QString& t : texts) {
            if (n >= project::kMaxFilterServices) break;
            uint16_t id = 0;
            ScanHex16(t, id);
            s.services[n].serviceId = id;
            s.services[n].flags = 0;
            // An ID that is now in the list must not come back from the copy as well. If the old
            // block held 0102 with flags set and the user added 0102, clearing the flags here
            // makes the loop below pass over the old entry.
            for (int k = 0; k < std::min<int>(copy->count, project::kMaxFilterServices); ++k)
                if (copy->services[k].serviceId == id) copy->services[k].flags = 0;
            ++n;
        }
        // The old entries are kept only while the filter type is unchanged; after a change the
        // same entries would act the opposite way, dropping what they used to pass. The copy was
        // taken before the mode was written, so it still holds the old type.
        if ((s.mode & 0xFF) == (copy->mode & 0xFF)) {
            bool full = false;
            for (int k = 0; k < std::min<int>(copy->count, project::kMaxFilterServices); ++k) {
                if (copy->services[k].flags == 0) continue;
                if (n >= project::kMaxFilterServices) {
                    full = true;
                    break;
                }
                s.services[n++] = copy->services[k];
            }
            // The block holds 128 services: what does not fit is not kept.
            if (full)
                platform::MessageBox(QStringLiteral("Max. 128 IDs possible!"), QStringLiteral("Information"),
                                     platform::MB_OK | platform::MB_ICONINFORMATION);
        }
        s.count = uint8_t(n);
    }

    // 4.-5. PIDs and remappings.
    const QStringList pidTexts = ListEntryTexts(pids);
    p.count = uint8_t(std::min<qsizetype>(pidTexts.size(), project::kMaxFilterPids));
    for (int k = 0; k < p.count; ++k) {
        uint16_t v = 0;
        ScanHex16(pidTexts[k], v);
        p.pids[k] = uint16_t(v & 0x7FFF);
    }
    const QStringList sidRemapTexts = ListEntryTexts(serviceRemaps);
    project::ServiceIdRemapTable& sr = ServiceRemapBlock(e, o, i);
    sr.count = uint8_t(std::min<qsizetype>(sidRemapTexts.size(), project::kMaxServiceIdRemaps));
    for (int k = 0; k < sr.count; ++k)
        ScanRemapText(sidRemapTexts[k], sr.pairs[k][0], sr.pairs[k][1]);
    const QStringList pidRemapTexts = ListEntryTexts(pidRemaps);
    project::PidRemapTable& pr = PidRemapBlock(e, o, i);
    pr.count = uint8_t(std::min<qsizetype>(pidRemapTexts.size(), project::kMaxPidRemaps));
    for (int k = 0; k < pr.count; ++k) {
        ScanRemapText(pidRemapTexts[k], pr.pairs[k][0], pr.pairs[k][1]);
        // PIDs are cut to 15 bits as in the PID table, whereas service IDs above keep all 16.
        pr.pairs[k][0] &= 0x7FFF;
        pr.pairs[k][1] &= 0x7FFF;
    }

    // 6. The two-output router's secondary PID of the output.
    if (rateGroup_->isVisibleTo(this) && o < 2) {
        project::QuadRRemapList& q = project::QuadRRemap(e, o + 1);
        const QStringList texts = ListEntryTexts(secondaryPids);
        // No entry stores count 0, which switches the display back to "none".
        q.count = uint32_t(std::min<qsizetype>(texts.size(), 1));
        for (uint32_t k = 0; k < q.count; ++k) {
            uint16_t v = 0;
            ScanHex16(texts[qsizetype(k)], v);
            // Only the first value of the entry is set; the rest of it keeps what the record held.
            q.entries[k][0] = uint16_t(v & 0x7FFF);
        }
    }

    // 7. Inputs not in use route nothing.
    for (int j = 0; j < 4; ++j) {
        if (HeaderWord(e, InputEnabled(j)) & 1) continue;
        // Clearing bit 0 matters as much as the count: an empty pass filter lets nothing through,
        // while an empty drop filter would let everything through.
        ServiceBlock(e, o, j).mode &= uint8_t(~1u);
        ServiceBlock(e, o, j).count = 0;
        PidBlock(e, o, j).mode &= uint8_t(~1u);
        PidBlock(e, o, j).count = 0;
        ServiceRemapBlock(e, o, j).count = 0;
        PidRemapBlock(e, o, j).count = 0;
    }
}

// Asks before the type changes. Yes only updates shownDrop, and the record follows with the next
// StoreOffline; any other answer sets the radios back to the old type.
void Karte_Router_Offline_Page::onFilterType(bool toDrop) {
    // A click on the radio that is already checked arrives here too and must not bring up the
    // question.
    if (toDrop == shownDrop) return;
    const int answer =
        toDrop ? platform::MessageBox(
                     QString::asprintf("Attention, the Pass-Filter of Input %X will be chanded into a "
                                       "Drop-Filter!\n\nDo it?",
                                       unsigned(radioInput + 10)),
                     QStringLiteral("SIP/PID-Filterconfiguration!"),
                     platform::MB_YESNO | platform::MB_ICONQUESTION)
               : platform::MessageBox(
                     QStringLiteral(
                         "Attention, the Drop-Filter will be changed into a Pass-Filter!\n\nContinue?"),
                     QStringLiteral("SID/PID-Filterconfiguration!"),
                     platform::MB_YESNO | platform::MB_ICONQUESTION);
    if (answer == platform::IDYES) {
        shownDrop = toDrop;
    } else {
        drop->setChecked(shownDrop);
        pass->setChecked(!shownDrop);
    }
}

// Checks all four outputs.
int CheckOfflineConflicts() {
    return CheckOfflineConflicts(4);
}

// Checks the first outputs, at most 4. For each one it gathers the IDs that leave it from all four
// inputs and looks for equal pairs. Cancel ends the check with 0; OK goes on, so 1 can also mean
// that conflicts were found and accepted.
int CheckOfflineConflicts(int outputs) {
    project::ExtendedCardRecord& e = CurrentExt();
    for (int o = 0; o < std::min(outputs, 4); ++o) {
        // A bypassed output does not use its filter tables, so their contents cannot conflict.
        // Only outputs 2 and 3 have a bypass byte.
        if (o >= 2 && e.bytes()[kBypassInput + std::size_t(o - 2)] != 0) continue;
        std::vector<uint16_t> ids;
        std::vector<uint16_t> pids;
        for (int i = 0; i < 4; ++i) {
            const project::ServiceFilterTable& s = ServiceBlock(e, o, i);
            const project::ServiceIdRemapTable& sr = ServiceRemapBlock(e, o, i);
            const int remaps = std::min<int>(sr.count, project::kMaxServiceIdRemaps);
            // An ID with a remapping leaves under its new number. If Input A passes 0010 remapped
            // to 0020 and Input B passes 0020, the first 0010 is skipped, ids becomes 0020, 0020,
            // and the pair is reported.
            auto remapped = [&](uint16_t id) {
                for (int k = 0; k < remaps; ++k)
                    if (sr.pairs[k][0] == id) return true;
                return false;
            };
            // A drop filter lists what does not pass, so its entries are no candidates; only the
            // remapping targets of such an input are counted.
            if (!(s.mode & 1))
                for (int k = 0; k < std::min<int>(s.count, project::kMaxFilterServices); ++k)
                    if (!remapped(s.services[k].serviceId)) ids.push_back(s.services[k].serviceId);
            for (int k = 0; k < remaps; ++k)
                ids.push_back(sr.pairs[k][1]);

            const project::PidFilterTable& p = PidBlock(e, o, i);
            const project::PidRemapTable& pr = PidRemapBlock(e, o, i);
            auto pidRemapped = [&](uint16_t pid) {
                for (int k = 0; k < pr.count; ++k)
                    if (pr.pairs[k][0] == pid) return true;
                return false;
            };
            // The service mode decides here as well, since StoreOffline sets both modes alike.
            if (!(s.mode & 1))
                for (int k = 0; k < p.count; ++k)
                    if (!pidRemapped(p.pids[k])) pids.push_back(p.pids[k]);
            for (int k = 0; k < pr.count; ++k)
                pids.push_back(pr.pairs[k][1]);
        }
        bool reported = false;
        // The flag ends both loops after the first pair, so an output gets at most one message
        // about service IDs.
        for (std::size_t a = 0; a < ids.size() && !reported; ++a)
            for (std::size_t b = a + 1; b < ids.size() && !reported; ++b) {
                if (ids[a] != ids[b]) continue;
                reported = true;
                if (platform::MessageBox(
                        QString::asprintf("The Servic-ID (0x%.4X) is passed serveral times in output %X!",
                                          unsigned(ids[a]), unsigned(o + 10)),
                        QStringLiteral("PID-Conflict (Offline-Routing)"),
                        platform::MB_OKCANCEL | platform::MB_ICONWARNING) == platform::IDCANCEL)
                    return 0;
            }
        // PIDs have no such flag: each equal pair gets its own message, so one PID passed by three
        // inputs asks three times unless the user cancels.
        for (std::size_t a = 0; a < pids.size(); ++a)
            for (std::size_t b = a + 1; b < pids.size(); ++b) {
                // PID 0x1FFF may occur any number of times without a warning.
                if (pids[a] != pids[b] || pids[a] == 0x1FFF) continue;
                if (platform::MessageBox(
                        QString::asprintf("The PID (0x%.4X) is passed serveral times in output %X!",
                                          unsigned(pids[a]), unsigned(o + 10)),
                        QStringLiteral("PID-Conflict (Offline-Routing)"),
                        platform::MB_OKCANCEL | platform::MB_ICONWARNING) == platform::IDCANCEL)
                    return 0;
            }
    }
    return 1;
}
