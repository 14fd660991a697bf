// The on-line actions of the twin decoder sheet: channel search, program,
// audio and subtitle choice, audio mode and input channel. Each runs from
// the sheet's timer and talks to the card at once; the record keeps the
// texts and flags read back.
#include "cards/card_exchange.h"
#include "cards/digital/karte_dvb_pal_twin_page.h"
#include "cards/digital/karte_dvb_pal_twin_sheet.h"
#include "link/card_chains_dvb_pal.h"
#include "link/card_sequences.h"
#include "link/card_subcommand.h"
#include "link/send_telegram.h"
#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "project/channel_table.h"
#include "project/exchange_journal.h"
#include "project/project_state.h"
#include "project/unit_status.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

using namespace project;
namespace pal = bus::dvb_pal;

namespace {

// Upper limit for the names read and listed; programCount_ itself keeps the number the card
// reported.
constexpr int kMaxPrograms = 149;

// Sends one subcommand for a channel and returns the link's result code. The answer is left in the
// shared bus::CardSubFrame, so callers must take what they need from it before the next exchange.
int Sub(int unit, int slot, int channel, uint8_t sub, std::initializer_list<uint8_t> data = {}) {
    const std::vector<uint8_t> bytes(data);
    return pal::Exchange(unit, slot, channel, sub, bytes.data(), int(bytes.size()));
}

void ShowNoProgramStreams() {
    platform::MessageBox(
        QStringLiteral(
            "No program streams!\n\nPlease check the Input-Signal and the parameters of the transponder!"),
        QStringLiteral("Channel search failed!"), platform::MB_OK | platform::MB_ICONWARNING);
}

} // namespace

// Stores the controls, starts the search, polls for programs, reads their names into the list and
// starts one of them. Returns false on a refused store, a failed exchange, a missing input signal
// or an empty result; true means the list is filled and a program was started.
bool Karte_DVB_PAL_Twin_Sheet::RunChannelSearch(int c) {
    searchAdvicePending_ = false;
    if (!StoreControls()) return false;
    if (!WaitForServiceStatus(false, c)) return false;
    if (unit_status::StatusByte(unit_, slot_, c) & 0x02) {
        platform::MessageBox(QStringLiteral("The channel search stopped!"),
                             QStringLiteral("No Input-Signal!"), platform::MB_OK | platform::MB_ICONWARNING);
        ShowStatus(0);
        ShowStatus(1);
        return false;
    }
    SetProgressText(QStringLiteral("Channel searching..."));
    // The name of the current program is read before subcommand 0x10 starts the search, so that
    // the same program can be picked again in the new list.
    std::memset(savedProgramName_, 0, sizeof savedProgramName_);
    SetProgress(10);
    if (!pal::ReadProgramName(unit_, slot_, c, savedProgramName_, 0, false)) return false;
    if (Sub(unit_, slot_, c, 0x10) != bus::kResultOk) return false;

    // Polls the card until it reports programs; busy answers come back at
    // once while `passThrough` holds. A refused or failed poll, told by the
    // link, ends the search. The waits between the polls hold neither.
    enum class Polled { Found, NotYet, Failed };
    auto poll = [&](bool passThrough) {
        const auto ask = [&] {
            std::optional<cards::BusyIsAnswer> busy;
            if (passThrough) busy.emplace();
            const int r = Sub(unit_, slot_, c, 0x02);
            if (bus::RefusedOrFailed(r)) return Polled::Failed;
            // An answer that is neither a failure nor a nonzero program count, a busy one
            // included, means asking again.
            return r == bus::kResultOk && bus::CardSubFrame[2] != 0 ? Polled::Found : Polled::NotYet;
        };
        // Up to 16 polls: eleven waits of 1.5 seconds and then five of 2.5 make about 29 seconds
        // before NotYet. The progress bar stops at 50 however long this takes.
        for (int n = 1; n <= 16; ++n) {
            if (Runner().Position() < 50) Runner().StepProgressUpTo(50);
            const Polled polled = ask();
            if (polled == Polled::Failed) return polled;
            if (polled == Polled::Found) {
                bus::WaitInterruptible(1000);
                return polled;
            }
            bus::WaitInterruptible(1500);
            if (n >= 12) bus::WaitInterruptible(1000);
        }
        return Polled::NotYet;
    };
    Runner().SetStepSize(2);
    bus::WaitInterruptible(1500);
    switch (poll(true)) {
    case Polled::Failed:
        return false;
    case Polled::NotYet:
        ShowNoProgramStreams();
        return false;
    case Polled::Found:
        break;
    }
    SetProgress(35);
    // The count is asked for afresh, because the poll waited another second after its first
    // nonzero answer.
    if (Sub(unit_, slot_, c, 0x02) != bus::kResultOk) return false;
    programCount_ = bus::CardSubFrame[2];
    if (programCount_ == 0) {
        // A card that still reports no programs gets one more pass.
        if (poll(false) == Polled::Failed) return false;
        // A NotYet from the second poll is not reported by itself; this last query decides.
        if (Sub(unit_, slot_, c, 0x02) != bus::kResultOk) return false;
        programCount_ = bus::CardSubFrame[2];
        if (programCount_ == 0) {
            ShowNoProgramStreams();
            return false;
        }
    }

    bus::WaitInterruptible(1000);
    std::memset(programNames_, 0, sizeof programNames_);
    SetProgressText(QStringLiteral("Reading of program names..."));
    Runner().SetStepSize(1);
    // Programs are numbered from 1, so index 0 of programNames_ stays empty. With 200 programs
    // reported, names 1 to 149 are read.
    const int count = std::min(programCount_, kMaxPrograms);
    for (int n = 1; n <= count; ++n) {
        if (!pal::ReadProgramName(unit_, slot_, c, programNames_[n], n, true)) return false;
        if (Runner().Position() < 90) Runner().StepProgressUpTo(90);
    }

    Karte_DVB_PAL_Twin_Page* page = Page(c);
    const uint8_t t = Card(unit_, slot_).cardType;
    page->program->clear();
    for (int n = 1; n <= count; ++n)
        if (programNames_[n][0]) page->program->addItem(platform::FieldText(programNames_[n], 21));
    page->program->setCurrentIndex(0);
    for (QComboBox* combo : {page->program, page->subtitle, page->audio})
        combo->setEnabled(true);
    // The audio mode is the low three bits of byte 34 for A or 840 for B. The second audio list is
    // of use only on two-audio types in modes above 4.
    const int audioMode = Card(unit_, slot_).bytes()[c ? 840 : 34] & 0x07;
    page->audio2->setEnabled(pal::TwoAudio(t) && audioMode > 4);
    const int saved = page->program->findText(platform::FieldText(savedProgramName_, 21), Qt::MatchExactly);
    SetProgress(95);
    // findText gives -1 when the earlier program is no longer in the list; the first entry is then
    // chosen.
    page->program->setCurrentIndex(std::max(saved, 0));

    bus::WaitInterruptible(1000);
    if (programCount_ == 1) bus::WaitInterruptible(5000);
    if (Sub(unit_, slot_, c, 0x01, {uint8_t(page->program->currentIndex() + 1)}) != bus::kResultOk)
        return false;
    storeSelection(c, kPlaysProgram);
    bus::WaitInterruptible(400);
    WaitForServiceStatus(true, c);
    ShowStatus(0);
    ShowStatus(1);
    RefreshActivePage();
    // Set once the lists belong to a finished search; ApplyAudioMode does not enable the second
    // audio list without it.
    page->programList = true;
    if (page->program->isVisible()) page->program->showPopup();
    return true;
}

// Starts the chosen program, waits until its audio tracks are known, then rebuilds the subtitle
// and audio lists and selects the first track. A failed exchange returns false at once, and lists
// filled up to then stay as they are.
bool Karte_DVB_PAL_Twin_Sheet::SelectProgram(int c) {
    Karte_DVB_PAL_Twin_Page* page = Page(c);
    uint8_t* r = Card(unit_, slot_).bytes();
    if (Sub(unit_, slot_, c, 0x01, {uint8_t(page->program->currentIndex() + 1)}) != bus::kResultOk)
        return false;
    storeSelection(c, kPlaysProgram);
    bus::WaitInterruptible(500);
    // Asks for the audio count up to ten times, 500 ms apart. Running out is no failure: a program
    // without audio goes on with empty audio lists.
    for (int n = 0; n < 10; ++n) {
        if (Sub(unit_, slot_, c, 0x08) != bus::kResultOk) return false;
        if (bus::CardSubFrame[2] != 0) break;
        bus::WaitInterruptible(500);
    }

    if (Sub(unit_, slot_, c, 0x0B) != bus::kResultOk) return false;
    subtitleCount_ = bus::CardSubFrame[2];
    page->subtitle->clear();
    // This entry takes index 0, so the index of each later entry equals the card's subtitle
    // number, which SelectSubtitle sends unchanged.
    page->subtitle->addItem(QStringLiteral("keine / no"));
    for (int i = 1; i <= subtitleCount_; ++i) {
        if (Sub(unit_, slot_, c, 0x0C, {uint8_t(i)}) != bus::kResultOk) return false;
        // Byte 0 is the frame length; two of its bytes are not text. A length of 5 gives three
        // characters, and the clamp keeps odd lengths within 0 to 3.
        const int n = std::clamp(bus::CardSubFrame[0] - 2, 0, 3);
        page->subtitle->addItem(platform::FieldText(reinterpret_cast<const char*>(bus::CardSubFrame + 3), n));
    }
    page->subtitle->setCurrentIndex(0);

    bus::WaitInterruptible(200);
    if (Sub(unit_, slot_, c, 0x08) != bus::kResultOk) return false;
    audioCount_ = bus::CardSubFrame[2];
    page->audio->clear();
    page->audio2->clear();
    for (int i = 1; i <= audioCount_; ++i) {
        if (Sub(unit_, slot_, c, 0x09, {uint8_t(i)}) != bus::kResultOk) return false;
        // The PID comes low byte first: 0x21, 0x03 is 0x0321, shown as 801.
        const uint16_t pid = uint16_t(bus::CardSubFrame[3] | bus::CardSubFrame[4] << 8);
        // The upper bound keeps the text, which starts at byte 5, inside the frame even if the
        // card reports a longer length.
        const int n = std::clamp(bus::CardSubFrame[0] - 4, 0, bus::kSubFrameSize - 6);
        QString language = platform::FieldText(reinterpret_cast<const char*>(bus::CardSubFrame + 5), n);
        if (language.isEmpty()) language = QStringLiteral("???");
        const QString text =
            (QStringLiteral("PID ") + QString::number(pid) + QStringLiteral(" - ") + language).left(19);
        page->audio->addItem(text);
        page->audio2->addItem(text);
    }
    page->audio->setCurrentIndex(0);
    page->audio2->setCurrentIndex(0);
    page->audio2->setEnabled((r[c ? 840 : 34] & 0x07) > 4);

    bus::WaitInterruptible(200);
    uint8_t serviceFlags = 0;
    if (!pal::ReadServiceFlags(unit_, slot_, c, serviceFlags)) return false;
    project::StoreRecordBytes(unit_, slot_, r + pal::kServiceFlags[c], &serviceFlags, 1);
    bus::WaitInterruptible(200);
    // Selects track 1 on the card, to match index 0 set in the list above.
    if (Sub(unit_, slot_, c, 0x0A, {1}) != bus::kResultOk) return false;
    bus::WaitInterruptible(250);
    if (!bus::SendCardSubCommand(bus::kSubReadTunerBlock, unit_, slot_, c)) return false;
    // The program was already noted after it started; now that the card has accepted the audio
    // choice, all three parts are stored together.
    storeSelection(c, kPlaysProgram | kPlaysAudio | kPlaysSubtitle);

    WaitForServiceStatus(true, c);
    ShowStatus(c);
    // Bit 0x01 means radio and its absence TV; bit 0x02 means scrambled. A value of 0x03 checks
    // both radio and scrambled.
    const uint8_t flags = r[pal::kServiceFlags[c]];
    page->tv->setChecked(!(flags & 0x01));
    page->radio->setChecked(flags & 0x01);
    page->scrambled->setChecked(flags & 0x02);
    return true;
}

// Two-audio types need both track numbers in one command: list entries 0 and 1 send 1 and 2. The
// selection is stored only after the card accepted it and the tuner block was read, so a failure
// leaves the stored one alone.
bool Karte_DVB_PAL_Twin_Sheet::SelectAudio(int c) {
    Karte_DVB_PAL_Twin_Page* page = Page(c);
    const uint8_t first = uint8_t(page->audio->currentIndex() + 1);
    const int result = pal::TwoAudio(Card(unit_, slot_).cardType)
                           ? Sub(unit_, slot_, c, 0x0A, {first, uint8_t(page->audio2->currentIndex() + 1)})
                           : Sub(unit_, slot_, c, 0x0A, {first});
    if (result != bus::kResultOk) return false;
    bus::WaitInterruptible(250);
    if (!bus::SendCardSubCommand(bus::kSubReadTunerBlock, unit_, slot_, c)) return false;
    storeSelection(c, kPlaysAudio);
    return true;
}

bool Karte_DVB_PAL_Twin_Sheet::SelectSubtitle(int c) {
    const int index = Page(c)->subtitle->currentIndex();
    int result = bus::kResultOk;
    // Entry 0, or no selection, just switches subtitles off with 0x0E. Otherwise 0x0D picks the
    // subtitle first, and 0x0E switches them on only if that was accepted.
    if (index <= 0) {
        result = Sub(unit_, slot_, c, 0x0E, {0});
    } else {
        result = Sub(unit_, slot_, c, 0x0D, {uint8_t(index)});
        if (result == bus::kResultOk) result = Sub(unit_, slot_, c, 0x0E, {1});
    }
    if (result != bus::kResultOk) return false;
    bus::WaitInterruptible(250);
    if (!bus::SendCardSubCommand(bus::kSubReadTunerBlock, unit_, slot_, c)) return false;
    storeSelection(c, kPlaysSubtitle);
    return true;
}

void Karte_DVB_PAL_Twin_Sheet::ApplyAudioMode(int c) {
    // The store must come first, because the mode is then read from the record and not from the
    // page.
    if (!StoreControls()) return;
    Karte_DVB_PAL_Twin_Page* page = Page(c);
    const int mode = Card(unit_, slot_).bytes()[c ? 840 : 34] & 0x07;
    page->audio2->setEnabled(mode > 4 && page->programList);
}

void Karte_DVB_PAL_Twin_Sheet::ApplyInputChannel(int c) {
    Karte_DVB_PAL_Twin_Page* page = Page(c);
    // The last list entry stands for a freely typed frequency, so the field is unlocked and its
    // text kept. Any other entry locks the field and fills it from the channel table.
    if (page->inputChannel->currentIndex() == page->inputChannel->count() - 1) {
        page->inputFrequency->setEnabled(true);
        return;
    }
    page->inputFrequency->setEnabled(false);
    const uint8_t t = Card(unit_, slot_).cardType;
    // The table has two label columns; card type and byte 29 (A) or 835 (B) decide which one is
    // compared with the chosen text. Without a matching row, frequency and bandwidth stay
    // unchanged.
    const bool second = InputChannelSecondColumn(t, Card(unit_, slot_).bytes()[c ? 835 : 29]);
    const QString chosen = page->inputChannel->currentText();
    for (int i = 0; i < channelRowCount && i < kChannelTableSize; ++i) {
        const ChannelTableRow& row = channelTable[size_t(i)];
        if (platform::FieldText(second ? row.label2 : row.label, sizeof row.label) != chosen) continue;
        page->inputFrequency->setText(platform::FieldText(row.centreText, sizeof row.centreText));
        // BCD bytes sort like their digits, so a plain comparison works: 0x17 selects bandwidth
        // entry 1 and 0x47 entry 2.
        page->bandwidth->setCurrentIndex(row.centreBcd[0] < 0x30 ? 1 : 2);
        return;
    }
}
