#include "cards/card_dialog_base.h"

#include "link/card_actions.h"
#include "link/send_telegram.h"
#include "link/unit_ident.h"
#include "platform/messagebox.h"
#include "project/card_texts.h"
#include "project/project_state.h"
#include "project/unit_status.h"
#include "widgets/ask_project_password.h"
#include "widgets/control_label.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace project;

namespace {

const QString kNotAddressable = QStringLiteral("The card is not addressable!");

uint8_t Address(int unit) {
    return Header().busAddress[unit];
}

} // namespace

QString CardDialogCaption(int slot) {
    return QStringLiteral("Parameters of the ") + QString::number(slot + 1) +
           QStringLiteral(". Plug-in card");
}

CardDialogBase::CardDialogBase(int templateId, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dialog%1").arg(templateId));
    unit_ = currentUnit;
    slot_ = currentSlot;
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("timer106"));
    timer_->setInterval(100);
    connect(timer_, &QTimer::timeout, this, &CardDialogBase::OnTimer);
}

void CardDialogBase::SetCurrentCard(int unit, int slot) {
    currentUnit = unit_ = unit;
    currentSlot = slot_ = slot;
}

int CardDialogBase::DoModal() {
    unit_ = currentUnit;
    slot_ = currentSlot;
    progress_->setRange(0, 100);
    OnInitDialog();
    setWindowTitle(CardDialogCaption(slot_));
    const bool planned = PlanningOnly();
    read_->setEnabled(!planned);
    program_->setEnabled(!planned);
    timer_->start();
    ShowCardRecord();
    return exec();
}

void CardDialogBase::AddCardControls(QVBoxLayout* layout) {
    auto* versionRow = new QHBoxLayout;
    version_ = Numbered(new QLabel(this), 1249);
    versionRow->addWidget(LabelFor(QStringLiteral("Version:"), version_, this));
    versionRow->addWidget(version_, 1);
    layout->addLayout(versionRow);

    auto* status = new QGroupBox(QStringLiteral("Card status"), this);
    auto* grid = new QGridLayout(status);
    statusCode_ = Numbered(new QLineEdit(status), 1205);
    statusState_ = Numbered(new QLineEdit(status), 1204);
    statusAdvice_ = Numbered(new QLineEdit(status), 1206);
    for (QLineEdit* e : {statusCode_, statusState_, statusAdvice_})
        e->setReadOnly(true);
    statusCode_->setMaximumWidth(60);
    grid->addWidget(LabelFor(QStringLiteral("Error code"), statusCode_, status), 0, 0);
    grid->addWidget(statusCode_, 0, 1);
    grid->addWidget(statusState_, 0, 2);
    statusState_->setAccessibleName(QStringLiteral("Card state"));
    grid->addWidget(statusAdvice_, 1, 0, 1, 3);
    statusAdvice_->setAccessibleName(QStringLiteral("Advice"));
    layout->addWidget(status);

    progressText_ = Numbered(new QLabel(this), 1103);
    progress_ = Numbered(new QProgressBar(this), 1104);
    progress_->setAccessibleName(QStringLiteral("Progress"));
    progress_->setTextVisible(false);
    progress_->setValue(0);
    layout->addWidget(progressText_);
    layout->addWidget(progress_);

    auto* buttons = new QHBoxLayout;
    read_ = Numbered(new QPushButton(QStringLiteral("&Read card"), this), 1125);
    program_ = Numbered(new QPushButton(QStringLiteral("&Program card"), this), 1126);
    close_ = Numbered(new QPushButton(QStringLiteral("&Close"), this), 1);
    for (QPushButton* b : {read_, program_, close_}) {
        b->setAccessibleName(AccessibleText(b->text()));
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    close_->setDefault(true);
    layout->addLayout(buttons);
    connect(read_, &QPushButton::clicked, this, &CardDialogBase::OnReadCard);
    connect(program_, &QPushButton::clicked, this, &CardDialogBase::OnProgramCard);
    connect(close_, &QPushButton::clicked, this, &CardDialogBase::accept);
}

void CardDialogBase::accept() {
    if (StoreControls() == 1) QDialog::accept();
}

void CardDialogBase::SetProgress(int position) {
    progress_->setValue(position);
}

void CardDialogBase::SetProgressText(const QString& text) {
    progressText_->setText(text);
}

void CardDialogBase::ShowVersion() {
    const bool known = g_project.unitIdent[unit_].cards[slot_].hardwareVersion != 0;
    version_->setText(known ? FormatFirmwareVersion(unit_, slot_) : QString());
}

void CardDialogBase::ShowCardStatus() {
    if (!unit_status::ReadState(unit_, slot_)) return;
    QString code, advice, state;
    const CardRecord& card = Card(unit_, slot_);
    DescribeCardStatus(unit_status::StatusByte(unit_, slot_, 0), card.cardType, 0, code, advice, state);
    statusCode_->setText(code);
    statusState_->setText(state);
    statusAdvice_->setText(advice);
}

bool CardDialogBase::showNotAddressable(int result) {
    if (result == bus::kResultNoCard)
        platform::MessageBox(kNotAddressable, QStringLiteral("Information!"),
                             platform::MB_OK | platform::MB_ICONWARNING);
    return result == bus::kResultOk;
}

int CardDialogBase::ReadIdentification(const uint8_t*) {
    return bus::SendTelegram(0xE6, unit_, slot_, &g_project.unitIdent[unit_].cards[slot_].cardType,
                             Address(unit_)) == bus::kResultOk;
}

int CardDialogBase::CheckBeforeProgram(const uint8_t*) {
    return 1;
}

void CardDialogBase::OnTimer() {
    if (busy_ || closing_ || !cardRereadPending) return;
    cardRereadPending = 0;
    OnReadCard();
}

int CardDialogBase::readCard() {
    SetProgressText(QStringLiteral("Reading the card parameters..."));
    SetProgress(30);
    if (!bus::IdentifyBaseUnit()) return 0;
    SetProgress(70);
    CardRecord& card = Card(unit_, slot_);
    const uint8_t planned = card.cardType;
    if (!showNotAddressable(bus::SendTelegram(0x00, unit_, slot_, nullptr, Address(unit_)))) return 0;
    unit_status::SetSlotRead(unit_, slot_, true, card.cardSubtype);

    if (card.cardType != planned) {
        g_project.unitIdent[unit_].cards[slot_].cardType = card.cardType;
        if (AcceptIdentifiedCardType()) {
            // The dispatcher opens the dialog of the taken-over type; the
            // controls are not stored.
            closing_ = true;
            QDialog::accept();
            return 0;
        }
        // Declined: the plan keeps its type.
        card.cardType = planned;
        return 0;
    }
    SetProgress(80);
    if (!ReadIdentification(card.bytes() + offsetof(CardRecord, cardType))) return 0;
    SetProgress(100);
    AfterReadCard();
    SetProgress(100);
    ShowCardRecord();
    return 1;
}

void CardDialogBase::OnReadCard() {
    if (busy_) return;
    busy_ = true;
    readCard();
    busy_ = false;
    SetProgress(0);
    SetProgressText(QString());
}

void CardDialogBase::OnProgramCard() {
    if (busy_) return;
    busy_ = true;
    auto run = [this] {
        if (AsksWritePassword() && !AskProjectPassword(this)) return;
        SetProgressText(QStringLiteral("Programming the card parameters..."));
        SetProgress(20);
        if (!bus::IdentifyBaseUnit()) return;
        SetProgress(30);
        if (!bus::TransferRemoteSupply(0x51, unit_, false)) return;
        // A refused output symbol rate has been reported; the stored one is
        // programmed.
        StoreControls();
        SetProgress(45);
        uint8_t installed[150] = {};
        if (!showNotAddressable(bus::SendTelegram(0xA0, unit_, slot_, installed, Address(unit_)))) return;
        CardRecord& card = Card(unit_, slot_);
        if (installed[0] != card.cardType) {
            platform::MessageBox(
                QStringLiteral("The selected card type and the installed card type are not equal!"),
                QString::number(slot_ + 1) + QStringLiteral(". Plug-in card"),
                platform::MB_OK | platform::MB_ICONWARNING);
            return;
        }
        SetProgress(55);
        if (!ReadIdentification(installed)) return;
        ShowVersion();
        if (!CheckBeforeProgram(installed)) return;
        SetProgress(60);
        SetProgressText(QStringLiteral("The parameters are stored!"));
        if (bus::SendTelegram(0x03, unit_, slot_, nullptr, Address(unit_)) != bus::kResultOk) return;
        bus::WaitInterruptible(3000);
        SetProgress(85);
        SetProgressText(QStringLiteral("The card is restarted!"));
        bus::WaitInterruptible(3000);
        SetProgress(100);
        if (!showNotAddressable(bus::SendTelegram(0x00, unit_, slot_, nullptr, Address(unit_)))) return;
        unit_status::SetSlotRead(unit_, slot_, true, card.cardSubtype);
        ShowCardRecord();
    };
    run();
    busy_ = false;
    SetProgress(0);
    SetProgressText(QString());
}
