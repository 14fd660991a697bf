/*
 * Edits the CA settings of one routing output in a modal dialog, one input at a time. The current
 * card record is the only store: ShowCatInput fills both lists from the blocks of input shown_,
 * and StoreCatInput writes them back to the same blocks. A store therefore has to come before
 * shown_ changes and a show after it, which is the order SwitchCatInput keeps when a radio is
 * clicked. Closing stores the shown input too, and a store that answers 0 holds the dialog at the
 * input it was showing.
 */
#include "cards/routing/router_list_helpers.h"
#include "cards/routing/router_plan_pages.h"
#include "cards/routing/router_plan_record.h"
#include "platform/messagebox.h"
#include "widgets/control_label.h"
#include "widgets/texteingabe_dlg.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cstdio>

using namespace routing;

namespace {

// Indexed by input: entry 0 is Input A with number 1829, entry 3 is Input D with 1826, so the
// numbers fall as the inputs rise.
constexpr int kInputRadios[4] = {1829, 1828, 1827, 1826};

// Stands in for an add on a full list. Once the message has been answered the drop-down opens, so
// that the user sees the entries that fill it.
void ListFull(QComboBox* list) {
    platform::MessageBox(QStringLiteral("Max. 16 CA_System_IDs möglich"), QStringLiteral("Information"),
                         platform::MB_OK | platform::MB_ICONINFORMATION);
    list->showPopup();
}

} // namespace

// "CAT-Configuration" (dialog 249): per input of one output, the CA systems
// that pass and the CA descriptors whose Operator_ID the card sets.
class Karte_Router_Offline_CAT : public QDialog {
public:
    Karte_Router_Offline_CAT(int output, QWidget* parent) : QDialog(parent), output_(output) {
        setObjectName(QStringLiteral("dialog249"));
        setWindowTitle(QStringLiteral("CAT-Configuration"));
        auto* layout = new QVBoxLayout(this);
        auto* radios = new QHBoxLayout;
        auto* group = new QButtonGroup(this);
        for (int i = 0; i < 4; ++i) {
            radios_[std::size_t(i)] = Numbered(
                new QRadioButton(QString::asprintf("Input %X", unsigned(10 + i)), this), kInputRadios[i]);
            group->addButton(radios_[std::size_t(i)]);
            radios->addWidget(radios_[std::size_t(i)]);
            // The signal clicked comes from the user's action and not from setChecked, so
            // ShowCatInput can check a radio without starting another switch.
            connect(radios_[std::size_t(i)], &QRadioButton::clicked, this, [this, i] { SwitchCatInput(i); });
        }
        radios->addStretch(1);
        layout->addLayout(radios);

        auto* passGroup = Numbered(new QGroupBox(QStringLiteral("Pass-Filter CA_system_ID"), this), 1831);
        auto* passRow = new QHBoxLayout(passGroup);
        caIds_ = Numbered(new QComboBox(passGroup), 1934);
        caIds_->setMinimumContentsLength(8);
        auto* addCa = Numbered(new QPushButton(QStringLiteral("&Add"), passGroup), 1935);
        auto* delCa = Numbered(new QPushButton(QStringLiteral("&Delete"), passGroup), 1936);
        addCa->setAccessibleName(QStringLiteral("Add CA_system_ID"));
        delCa->setAccessibleName(QStringLiteral("Delete CA_system_ID"));
        passRow->addWidget(LabelFor(QStringLiteral("CA_system_ID:"), caIds_, passGroup));
        passRow->addWidget(caIds_);
        passRow->addWidget(new QLabel(QStringLiteral("hex"), passGroup));
        passRow->addWidget(addCa);
        passRow->addWidget(delCa);
        layout->addWidget(passGroup);

        auto* opGroup =
            new QGroupBox(QStringLiteral("Parameter of the CA-Descriptors() to be modified"), this);
        auto* opRow = new QHBoxLayout(opGroup);
        operators_ = Numbered(new QComboBox(opGroup), 1941);
        operators_->setMinimumContentsLength(12);
        auto* addOp = Numbered(new QPushButton(QStringLiteral("&Add"), opGroup), 1937);
        auto* delOp = Numbered(new QPushButton(QStringLiteral("&Delete"), opGroup), 1938);
        addOp->setAccessibleName(QStringLiteral("Add CA_system_ID (Operator_ID)"));
        delOp->setAccessibleName(QStringLiteral("Delete CA_system_ID (Operator_ID)"));
        opRow->addWidget(LabelFor(QStringLiteral("CA_system_ID (Operator_ID)"), operators_, opGroup));
        opRow->addWidget(operators_);
        opRow->addWidget(new QLabel(QStringLiteral("hex"), opGroup));
        opRow->addWidget(addOp);
        opRow->addWidget(delOp);
        layout->addWidget(opGroup);

        auto* close = Numbered(new QPushButton(QStringLiteral("&Close"), this), 1);
        close->setDefault(true);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        buttons->addWidget(close);
        layout->addLayout(buttons);

        connect(addCa, &QPushButton::clicked, this, [this] { OnAddCaSystemId(); });
        // The flag is true for the list whose empty text is "all" and false for the one whose
        // empty text is "none".
        connect(delCa, &QPushButton::clicked, this, [this] { DeleteSelectedListEntry(caIds_, true); });
        connect(addOp, &QPushButton::clicked, this, [this] { OnAddOperatorId(); });
        connect(delOp, &QPushButton::clicked, this, [this] { DeleteSelectedListEntry(operators_, false); });
        // accept is virtual, so this reaches the override below and its store although the pointer
        // names QDialog.
        connect(close, &QPushButton::clicked, this, &QDialog::accept);
        // Has to stay last, because it uses radios_, caIds_ and operators_.
        OnInitDialog();
    }

    // Escape goes through reject instead and does not store the shown input; inputs stored by an
    // earlier switch keep their new values in the record.
    void accept() override {
        if (StoreCatInput()) QDialog::accept();
    }

private:
    // Picks the first input to show. With a fixed source it also writes to the record, so merely
    // opening the dialog can change the blocks of the other inputs.
    void OnInitDialog() {
        project::ExtendedCardRecord& e = CurrentExt();
        shown_ = 0;
        for (int i = 0; i < 4; ++i)
            radios_[std::size_t(i)]->setEnabled(HeaderWord(e, InputEnabled(i)) & 1);
        const unsigned s = SiValue(e, output_, kCatSource) & 7;
        // Values 1 to 4 bind the output to one input: 3 gives shown_ 2, which is Input C. With any
        // other value each radio follows its header bit and Input A is shown first.
        if (s >= 1 && s <= 4) {
            shown_ = int(s) - 1;
            for (int i = 0; i < 4; ++i) {
                if (i == shown_) continue;
                radios_[std::size_t(i)]->setEnabled(false);
                // Bit 0 of mode stands for "all pass". Together with count 0 it leaves no filter
                // behind on an input whose radio can no longer be clicked.
                CaIdSelectBlock(e, output_, i).mode |= 1;
                CaIdSelectBlock(e, output_, i).count = 0;
            }
        }
        ShowCatInput();
    }

    void ShowCatInput() {
        project::ExtendedCardRecord& e = CurrentExt();
        radios_[std::size_t(shown_)]->setChecked(true);
        const project::CaPassList& pass = CaIdSelectBlock(e, output_, shown_);
        QStringList texts;
        // With bit 0 set the stored IDs are left out, and the list gets "all" as its text for no
        // entries.
        if (!(pass.mode & 1))
            for (int k = 0; k < std::min<int>(pass.count, project::kMaxCaEntries); ++k)
                texts << QString::asprintf("%.4X", unsigned(pass.caSystemIds[k]));
        ShowListEntries(caIds_, texts, QStringLiteral("all"));
        texts.clear();
        const project::CaOperatorList& ops = OpIdListBlock(e, output_, shown_);
        for (int k = 0; k < std::min<int>(ops.count, project::kMaxCaEntries); ++k)
            texts << QString::asprintf("%.4X (%.4X)", unsigned(ops.pairs[k][0]), unsigned(ops.pairs[k][1]));
        ShowListEntries(operators_, texts, QStringLiteral("none"));
    }

    // Returns 1 when the input may be left, 0 after the warning. The blocks are written before the
    // check, so 0 does not undo the store; it only tells the caller to stay.
    int StoreCatInput() {
        project::ExtendedCardRecord& e = CurrentExt();
        project::CaPassList& pass = CaIdSelectBlock(e, output_, shown_);
        project::CaOperatorList& ops = OpIdListBlock(e, output_, shown_);
        if (IsFilterListEmpty(caIds_)) {
            pass.mode |= 1;
            pass.count = 0;
        } else {
            // Clears bit 0 and leaves the other mode bits as they are.
            pass.mode &= uint8_t(~1u);
            pass.count = uint8_t(std::min(caIds_->count(), project::kMaxCaEntries));
            for (int k = 0; k < pass.count; ++k)
                ScanHex16(caIds_->itemText(k), pass.caSystemIds[k]);
        }
        if (IsFilterListEmpty(operators_)) {
            ops.count = 0;
        } else {
            ops.count = uint8_t(std::min(operators_->count(), project::kMaxCaEntries));
            for (int k = 0; k < ops.count; ++k) {
                const QByteArray t = operators_->itemText(k).toLatin1();
                unsigned short id = 0, op = 0;
                // "0B00 (1234)" gives id 0x0B00 and op 0x1234. A text without both numbers leaves
                // the pair already in the block.
                if (std::sscanf(t.constData(), "%hx (%hx)", &id, &op) == 2) {
                    ops.pairs[k][0] = id;
                    ops.pairs[k][1] = op;
                }
            }
        }
        // Each CA system with an Operator_ID must also be on the pass list: with only 0100 passed,
        // an entry 0500 (0001) brings the warning. Nothing needs checking when all pass or when
        // there are no operators.
        if (!(pass.mode & 1) && ops.count > 0) {
            for (int k = 0; k < ops.count; ++k) {
                bool passed = false;
                for (int m = 0; m < pass.count && !passed; ++m)
                    passed = pass.caSystemIds[m] == ops.pairs[k][0];
                if (!passed) {
                    platform::MessageBox(
                        QStringLiteral(
                            "Achtung, nicht alle zu bearbeitenden CA-Descriptoren() werden gepasst!"),
                        QStringLiteral("Information"), platform::MB_OK | platform::MB_ICONWARNING);
                    return 0;
                }
            }
        }
        return 1;
    }

    // Qt has already checked the clicked radio by now, while shown_ still names the input whose
    // lists are on screen.
    void SwitchCatInput(int input) {
        if (input == shown_) return;
        if (StoreCatInput()) {
            shown_ = input;
            ShowCatInput();
        } else {
            // Puts the mark back on the input that is still shown; the button group unchecks the
            // clicked one.
            radios_[std::size_t(shown_)]->setChecked(true);
        }
    }

    void OnAddCaSystemId() {
        if (!IsFilterListEmpty(caIds_) && caIds_->count() >= project::kMaxCaEntries) return ListFull(caIds_);
        uint16_t id = 0;
        if (!AskHexValue(this, QStringLiteral("New CA_System_ID (hex):"), id)) return;
        // Four digits with leading zeros, as in 0500 for 0x500, make the order of the texts the
        // same as the order of the numbers.
        AddSortedListEntry(caIds_, QString::asprintf("%.4X", unsigned(id)));
    }

    void OnAddOperatorId() {
        if (!IsFilterListEmpty(operators_) && operators_->count() >= project::kMaxCaEntries)
            return ListFull(operators_);
        uint16_t id = 0, op = 0;
        if (!AskHexValue(this, QStringLiteral("New CA_System_ID (hex):"), id)) return;
        // Cancelling this second question also drops the ID entered in the first, so a pair is
        // added whole or not at all.
        if (!AskHexValue(this, QString::asprintf("Operator_ID für CA_system_ID (0x%.4X):", unsigned(id)), op))
            return;
        AddSortedListEntry(operators_, QString::asprintf("%.4X (%.4X)", unsigned(id), unsigned(op)));
    }

    int output_;
    // Index 0 to 3 of the input that the lists belong to.
    int shown_ = 0;
    std::array<QRadioButton*, 4> radios_{};
    QComboBox* caIds_ = nullptr;
    QComboBox* operators_ = nullptr;
};

// Blocks until the dialog is closed and returns QDialog::Accepted after a successful store,
// otherwise QDialog::Rejected.
int OpenCatDialog(QWidget* parent, int output) {
    Karte_Router_Offline_CAT dialog(output, parent);
    return dialog.exec();
}
