/*
 * Edits which output segments the cards of the current base unit feed. The constructor builds the
 * matrix, fills the card heads and ticks the boxes from the stored segment entries; from then on
 * the boxes hold the state, and accept rebuilds the entries from them. Boxes of undefined segments
 * are hidden and are left out when the entries are written. A 100 ms timer polls the mouse pointer
 * and sets the label of the row under it bold.
 */
#include "unit/bereichszuordnung_dlg.h"

#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "project/card_families.h"
#include "project/card_outputs.h"
#include "project/card_record_fields.h"
#include "project/output_segments.h"
#include "project/project_state.h"
#include "unit/bereichsdefinition_dlg.h"
#include "widgets/clabel.h"

#include <QCheckBox>
#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cstring>

using namespace project;
namespace field = project::card_field;

namespace {

// Eight card columns and the segment names within a 1024 pixel screen.
constexpr int kColumnWidth = 96;

// A plain pointer carries no array size, so the field length of 21 has to be passed along.
QString Text(const char* field) {
    return platform::FieldText(field, 21);
}

QLabel* SmallLabel(QWidget* parent, const QString& name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setFixedWidth(kColumnWidth);
    label->setWordWrap(true); // a long program name takes a second line
    return label;
}

} // namespace

BereichszuordnungDlg::BereichszuordnungDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dialog262"));
    setWindowTitle(QStringLiteral("Assignment of the output segments"));
    auto* top = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(1);
    // Rows 0 to 4 take the heading, both names, the channel text and the inv. button, so segment r
    // + 1 sits in grid row 5 + r.
    constexpr int kFirstRow = 5; // card heads above the matrix
    for (int s = 0; s < kSlotsPerUnit; ++s) {
        const int column = s + 1;
        auto* head = new QLabel(QStringLiteral("%1. Card").arg(s + 1), this);
        QFont bold = head->font();
        bold.setBold(true);
        head->setFont(bold);
        grid->addWidget(head, 0, column);
        nameA_[size_t(s)] = SmallLabel(this, QStringLiteral("nameA%1").arg(s + 1));
        nameB_[size_t(s)] = SmallLabel(this, QStringLiteral("nameB%1").arg(s + 1));
        channels_[size_t(s)] = SmallLabel(this, QStringLiteral("channels%1").arg(s + 1));
        grid->addWidget(nameA_[size_t(s)], 1, column);
        grid->addWidget(nameB_[size_t(s)], 2, column);
        grid->addWidget(channels_[size_t(s)], 3, column);
        auto* invert = new QPushButton(QStringLiteral("inv."), this);
        invert->setObjectName(QStringLiteral("invert%1").arg(s + 1));
        invert->setAccessibleName(QStringLiteral("inv. %1. Card").arg(s + 1));
        // Push buttons in a dialog are auto-default: with the focus on it, this one would take the
        // Enter key from OK.
        invert->setAutoDefault(false);
        invert->setFixedWidth(48);
        grid->addWidget(invert, 4, column, Qt::AlignLeft);
        invert_[size_t(s)] = invert;
        // The slot is captured by copy, because the loop variable no longer exists when the button
        // is clicked.
        connect(invert, &QPushButton::clicked, this, [this, s] { OnInvert(s); });
    }
    for (int r = 0; r < kOutputSegmentCount; ++r) {
        auto* label = new CLabel(this);
        label->setObjectName(QStringLiteral("segmentRow%1").arg(r + 1));
        label->setMinimumWidth(150);
        grid->addWidget(label, kFirstRow + r, 0);
        rowLabels_[size_t(r)] = label;
        for (int s = 0; s < kSlotsPerUnit; ++s) {
            auto* box = new QCheckBox(this);
            box->setObjectName(QStringLiteral("segment%1Card%2").arg(r + 1).arg(s + 1));
            box->setAccessibleName(QStringLiteral("Segment %1, %2. Card").arg(r + 1).arg(s + 1));
            grid->addWidget(box, kFirstRow + r, s + 1);
            boxes_[size_t(r)][size_t(s)] = box;
        }
        // Rows of undefined segments keep their place in the matrix.
        grid->setRowMinimumHeight(kFirstRow + r, boxes_[size_t(r)][0]->sizeHint().height());
    }
    top->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    auto* edit = new QPushButton(QStringLiteral("Edit &output segments"), this);
    edit->setObjectName(QStringLiteral("editSegments"));
    edit->setAutoDefault(false);
    buttons->addWidget(edit);
    buttons->addStretch();
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAutoDefault(false);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    top->addLayout(buttons);
    connect(edit, &QPushButton::clicked, this, &BereichszuordnungDlg::OnEditSegments);
    connect(ok, &QPushButton::clicked, this, &BereichszuordnungDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &BereichszuordnungDlg::reject);

    showCardTexts();
    RefreshSegmentRows();
    for (int s = 0; s < kSlotsPerUnit; ++s) {
        const uint8_t* entry = SegmentEntry(currentUnit, s);
        // Byte 0 of an entry is the count, and the 1-based segment numbers follow. The count is
        // capped and numbers outside the segment range are skipped, so that a bad entry can't
        // index past the boxes. An entry of 2, 3, 7 ticks the boxes in rows 2 and 6 of this
        // column.
        for (int i = 1; i <= std::min<int>(entry[0], kSegmentEntryNumbers); ++i)
            if (entry[i] >= 1 && entry[i] <= kOutputSegmentCount)
                boxes_[size_t(entry[i] - 1)][size_t(s)]->setChecked(true);
    }
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("timer119"));
    timer_->setInterval(100);
    connect(timer_, &QTimer::timeout, this, &BereichszuordnungDlg::OnTimer);
    timer_->start();
}

// Fills the three head labels of each slot from its card record. An empty slot (type 0) keeps its
// labels blank. The order of the type checks matters, because a later one replaces the channel
// text an earlier one has built.
void BereichszuordnungDlg::showCardTexts() {
    for (int s = 0; s < kSlotsPerUnit; ++s) {
        const CardRecord& card = Card(currentUnit, s);
        const uint8_t t = card.cardType;
        if (t == 0) continue;
        // The output-off flag takes precedence over the stored channel, which is then not shown.
        QString channels = (card.byte(field::kChannelFlags) & kChannelOutputOff)
                               ? QStringLiteral("no HF")
                               : platform::FieldText(card.outputChannel);
        QString nameA = platform::FieldText(card.programNameA);
        QString nameB;
        // For these card types a current service name replaces the stored program name, but only
        // when it isn't empty.
        if (kProgramStreamNameTypes.Has(t) && !Text(card.text(field::kCurrentService)).isEmpty())
            nameA = Text(card.text(field::kCurrentService));
        // Cards with a second output show both in one label, split by a bar. With output A off the
        // text starts with "no HF | ", followed by the channel of B.
        if (kChannelBOutputTypes.Has(t)) {
            channels +=
                QStringLiteral(" | ") + ((card.byte(field::kChannelFlags, Channel::B) & kChannelOutputOff)
                                             ? QStringLiteral("no HF")
                                             : platform::FieldText(card.outputChannelB));
            nameB = platform::FieldText(card.programNameB);
            if (kProgramStreamNameTypes.Has(t) &&
                !Text(card.text(field::kCurrentService, Channel::B)).isEmpty())
                nameB = Text(card.text(field::kCurrentService, Channel::B));
        }
        // One FM program without its off bit is enough for "FM"; "no HF" appears only when all
        // programs of the card are off.
        if (kFmProgramCardTypes.Has(t)) {
            bool allOff = true;
            for (int k = 0; k < FmProgramCount(t); ++k)
                allOff = allOff && (card.byte(field::kFmProgram, Channel::A, k) & kFmProgramOff);
            channels = allOff ? QStringLiteral("no HF") : QStringLiteral("FM");
        }
        // Comes last so that "ASI" wins over whatever channel text was set above.
        if (kWithoutOutputChannelTypes.Has(t)) channels = QStringLiteral("ASI");
        nameA_[size_t(s)]->setText(nameA);
        nameB_[size_t(s)]->setText(nameB);
        channels_[size_t(s)]->setText(channels);
        // The labels have a fixed width, so the tooltip gives the full text where the label can't.
        for (QLabel* label : {nameA_[size_t(s)], nameB_[size_t(s)], channels_[size_t(s)]})
            label->setToolTip(label->text());
    }
}

// Changes only the names and the visibility, not the ticks. A segment that is undefined and later
// defined again shows its former tick, unless OnInvert has cleared it in between.
void BereichszuordnungDlg::RefreshSegmentRows() {
    for (int r = 0; r < kOutputSegmentCount; ++r) {
        rowLabels_[size_t(r)]->SetText(platform::FieldText(g_project.segmentNames.names[r]));
        const bool defined = SegmentDefined(r + 1);
        for (QCheckBox* box : boxes_[size_t(r)])
            box->setVisible(defined);
    }
}

// Flips the defined segments of one card and clears the undefined ones. With segments 1 to 4
// defined and 1 and 3 ticked, the result is 2 and 4.
void BereichszuordnungDlg::OnInvert(int column) {
    for (int r = 0; r < kOutputSegmentCount; ++r) {
        QCheckBox* box = boxes_[size_t(r)][size_t(column)];
        box->setChecked(SegmentDefined(r + 1) && !box->isChecked());
    }
}

// exec returns only after the segment dialog has closed. Names accepted there are in the project
// by then, so the refresh picks them up.
void BereichszuordnungDlg::OnEditSegments() {
    BereichsdefinitionDlg dialog(this);
    dialog.exec();
    RefreshSegmentRows();
}

// Only the vertical position counts, so a pointer over the segment name or between two boxes also
// selects the row.
void BereichszuordnungDlg::OnTimer() {
    const QPoint cursor = QCursor::pos();
    int found = kOutputSegmentCount; // none: every row normal
    for (int r = 0; r < kOutputSegmentCount && found == kOutputSegmentCount; ++r) {
        for (QCheckBox* box : boxes_[size_t(r)]) {
            if (box->isHidden()) continue; // not laid out: its place says nothing
            const int y = box->mapFromGlobal(cursor).y();
            // The band reaches from 2 pixels above the top edge of the box to 12 below it. A
            // pointer 5 pixels above gives y = -5 and doesn't match.
            if (y >= -2 && y <= 12) {
                found = r;
                break;
            }
        }
    }
    highlightRow(found);
}

// Runs on each timer tick, so an unchanged row returns at once without touching the labels. The
// value kOutputSegmentCount equals no row index and therefore sets all labels back to normal.
void BereichszuordnungDlg::highlightRow(int row) {
    if (row == boldRow_) return;
    boldRow_ = row;
    for (int r = 0; r < kOutputSegmentCount; ++r)
        rowLabels_[size_t(r)]->SetBold(r == row);
}

void BereichszuordnungDlg::accept() {
    bool missing = false;
    for (int s = 0; s < kSlotsPerUnit; ++s) {
        uint8_t* entry = SegmentEntry(currentUnit, s);
        // Cleared first, so that a list shorter than the previous one leaves no old numbers behind
        // its end.
        std::memset(entry, 0, kSegmentEntrySize);
        int count = 0;
        // Going through the rows in order stores the numbers ascending. Ticks in rows 1 and 4 give
        // the entry 2, 2, 5, with zeros after it. The tick of an undefined segment is ignored.
        for (int r = 0; r < kOutputSegmentCount; ++r)
            if (SegmentDefined(r + 1) && boxes_[size_t(r)][size_t(s)]->isChecked())
                entry[1 + count++] = uint8_t(r + 1);
        entry[0] = uint8_t(count);
        // A slot without a card may stay without a segment; only a fitted card needs one.
        if (count == 0 && Card(currentUnit, s).cardType != 0) missing = true;
    }
    if (missing) {
        platform::MessageBox(QStringLiteral("Please assign every card at least a output segment!"),
                             QStringLiteral("Information"), platform::MB_OK | platform::MB_ICONINFORMATION);
        return;
    }
    timer_->stop();
    QDialog::accept();
}
