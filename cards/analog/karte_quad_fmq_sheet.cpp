/*
 * Joins the input and the output page into one card dialog and supplies the step lists that read
 * and program the card. Both directions go through the project's card record: reading fills it
 * from the card and EndSequence then shows it on the pages, while programming first stores the
 * pages into it and then writes to the card. The status labels take another path, since readStatus
 * has to fetch their bytes from the card before showStatuses can show anything new.
 */
#include "cards/analog/karte_quad_fmq_sheet.h"

#include "cards/analog/karte_quad_fmq_pages.h"
#include "link/card_actions.h"
#include "link/card_chains_fmq.h"
#include "link/card_sequences.h"
#include "link/send_telegram.h"
#include "project/project_state.h"
#include "widgets/control_label.h"

#include <QPushButton>
#include <QVBoxLayout>

using namespace project;

namespace {

constexpr CardFrameControls kFrame{1207, 1210, 1103, 1104, 1209, 1208, 0, 0, 0};

} // namespace

Karte_Quad_FMQ_Sheet::Karte_Quad_FMQ_Sheet(QWidget* parent) : CardSheet(273, parent, kFrame) {
    auto* layout = new QVBoxLayout(this);
    AddCardTypeLine(layout);
    PlaceSheet(layout);
    auto* reset = Numbered(new QPushButton(QStringLiteral("Reset &card"), this), 1310);
    connect(reset, &QPushButton::clicked, this, &Karte_Quad_FMQ_Sheet::OnResetCard);
    AddCardControls(layout, {reset});
    input_ = new Karte_Quad_FMQ_Input;
    output_ = new Karte_Quad_FMQ_Output;
    AddPage(input_, QStringLiteral("Input parameter"));
    AddPage(output_, QStringLiteral("Output parameter"));
}

void Karte_Quad_FMQ_Sheet::OnInitDialog() {
    cards::lastOutputTab = 0;
    CreatePages(0);
    ShowVersion();
}

void Karte_Quad_FMQ_Sheet::OnResetCard() {
    RestartCards();
}

void Karte_Quad_FMQ_Sheet::showStatuses() {
    input_->ShowStatus();
    output_->ShowStatus();
}

// The installed card read into a scratch image: the project keeps its record.
bool Karte_Quad_FMQ_Sheet::checkInstalledCard() {
    uint8_t installed[64] = {};
    // A failed telegram ends here, so the zeroed buffer is never compared as if it were an answer
    // from a card.
    if (!cards::CardBusStep(bus::SendTelegram(0xA0, unit_, slot_, installed, Header().busAddress[unit_])))
        return false;
    return RefuseOtherType(installed[0]);
}

bool Karte_Quad_FMQ_Sheet::readStatus() {
    return bus::ReadCardStatus(unit_, slot_, true) == bus::kResultOk;
}

// Both pages from the record (the active one last), then both status groups.
void Karte_Quad_FMQ_Sheet::ShowCardRecord() {
    ShowCardType();
    input_->OnSetActive();
    output_->OnSetActive();
    CardSheet::ShowCardRecord();
    showStatuses();
}

// The status is read last, so that the bytes are fresh when EndSequence shows the record and the
// labels.
cards::CardSteps Karte_Quad_FMQ_Sheet::ReadSteps() {
    return {
        {10, QStringLiteral("Reading the card parameters..."), [this] { return IdentifyUnit(); }},
        {20, {}, [this] { return IdentifyCard(); }},
        {-1, {}, [this] { return TakeOverOtherType(); }},
        {-1, {}, [this] { return ReadWholeCard(); }},
        {50, {}, [this] { return bus::ReadFmqChain(unit_, slot_, &Runner(), 100) != 0; }},
        {100, {}, [this] { return readStatus(); }},
    };
}

// The pages are stored before the bus writes because the record is their source.
// checkInstalledCard stands ahead of WriteFmqChain and ProgramWholeCard, so the type of the
// inserted card is compared before either of them writes.
cards::CardSteps Karte_Quad_FMQ_Sheet::ProgramSteps() {
    return {
        {20, QStringLiteral("Programming the card parameters..."), [this] { return IdentifyUnit(); }},
        {30, {}, [this] { return RemoteSupply(); }},
        {-1,
         {},
         [this] {
             // Whatever the pages hold goes out; they refuse nothing.
             StorePages();
             return true;
         }},
        {40, {}, [this] { return checkInstalledCard(); }},
        {45, {}, [this] { return IdentifyCard(); }},
        {-1, {}, [this] { return bus::WriteFmqChain(unit_, slot_, &Runner(), 80) != 0; }},
        {-1,
         {},
         [this] {
             bus::WaitInterruptible(100);
             return true;
         }},
        {80, QStringLiteral("The parameters are stored!"), [this] { return ProgramWholeCard(); }},
        {-1,
         {},
         [this] {
             ShowCardRestart(2000, 3000, 85, false);
             // A failed status read leaves the labels as they were and the step still returns
             // true, since the parameters have been written by then.
             if (readStatus()) {
                 showStatuses();
                 // The base version is called by name because the override would reload both pages
                 // and show the statuses a second time.
                 CardSheet::ShowCardRecord();
             }
             return true;
         }},
    };
}

// After programming, the pages already hold what was sent. After reading, the record is shown even
// when the sequence did not complete, as the second argument is ignored.
void Karte_Quad_FMQ_Sheet::EndSequence(bool program, bool) {
    if (program) return;
    ShowCardRecord();
}
