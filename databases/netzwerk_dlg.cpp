/*
 * Edits the NIT settings held in the project header and starts their transfer to the bus
 * controller. On the first show the header is decoded into the widgets and the output streams are
 * listed in a grid. The widgets and the grid then hold the working state until StoreNitSettings
 * writes it back, which happens before programming, transmitting and closing. Grid rows and order_
 * run in parallel, so code that changes one must change the other. modified_ records user changes
 * that have not been programmed and decides whether closing asks about it.
 */
#include "databases/netzwerk_dlg.h"

#include "databases/lcn_dlg.h"
#include "link/nit_transfer.h"
#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "platform/numbers.h"
#include "project/bcd_conversions.h"
#include "project/output_streams.h"
#include "project/project_file.h"
#include "project/project_file_info.h"
#include "project/project_record.h"
#include "project/project_state.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

using platform::MessageBox;
using project::Header;

namespace {

// Grid rows 0 and 1 hold the titles and units, so entry r of order_ is shown in grid row r + 2.
constexpr int kFirstRow = 2;
constexpr int kMaxTransponders = 120;

// Both ends belong to the range.
bool In(int v, int low, int high) {
    return v >= low && v <= high;
}

bool SuppliesNit(uint8_t type) {
    return type == 0x62 || In(type, 0x78, 0x7B) || In(type, 0x90, 0x9C) || In(type, 0xC0, 0xC3) ||
           type == 0xD0 || type == 0xF2 || In(type, 0xF4, 0xFA);
}

// These types are all among those SuppliesNit accepts; CollectNitTransponders relies on that, as
// it asks here only after that test.
bool HasOutputsCAndD(uint8_t type) {
    return In(type, 0x95, 0x97) || type == 0xC0 || type == 0xC3;
}

// Such streams are left out of the static list and are shown without a data rate.
bool IsCofdm(uint8_t type) {
    return type == 0xFB || type == 0xFC;
}

// The mask keeps the low 16 bits, so a sign-extended value still gives four digits; 0x1A becomes
// "001A".
QString Hex4(unsigned value) {
    return QString::fromStdString(platform::FormatC("%.4X", value & 0xFFFF));
}

// "%hx" as the C scanner reads it; false (value kept) when the text holds no number.
bool ParseHex(const QLineEdit* edit, uint16_t& value) {
    const QByteArray text = edit->text().toLatin1();
    unsigned short parsed = 0;
    if (!platform::ScanC16(std::string_view(text.constData(), size_t(text.size())), 16, parsed)) return false;
    // Written only after a successful scan, so the caller's preset value survives a failure.
    value = parsed;
    return true;
}

QCheckBox* Check(QWidget* parent, int id, const char* text) {
    auto* box = new QCheckBox(QString::fromLatin1(text), parent);
    box->setObjectName(QString::number(id));
    return box;
}

QPushButton* Button(QWidget* parent, int id, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::number(id));
    // Push buttons in a dialog are auto-default otherwise, and Enter in a text field could then
    // trigger one of them.
    button->setAutoDefault(false);
    return button;
}

// The planned width of a column of the transport-stream list.
int ColumnWidth(const QTableWidget* grid, int c) {
    // A twip is 1/1440 inch, so the width follows the screen resolution: 1800 twips at 96 dpi give
    // 1800 * 96 / 1440 = 120 pixels.
    static const int twips[7] = {400, 1800, 900, 900, 900, 1100, 1100};
    return twips[c] * grid->logicalDpiX() / 1440;
}

// Each column at least as wide as its titles and entries ask.
void FitColumns(QTableWidget* grid) {
    for (int c = 0; c < grid->columnCount(); ++c) {
        // The content width has to be set first, because the next line reads it back and raises it
        // to the planned width if it is smaller.
        grid->resizeColumnToContents(c);
        grid->setColumnWidth(c, std::max(grid->columnWidth(c), ColumnWidth(grid, c)));
    }
}

} // namespace

// Walks the units and slots in order, adds up to four outputs per card and sorts the result by
// name. The position in the returned list is also the index in the combo box, so both have to be
// rebuilt together.
std::vector<NitTransponder> CollectNitTransponders() {
    std::vector<NitTransponder> list;
    auto add = [&list](const char* name, uint8_t address, uint8_t output) {
        // Reads at most 20 bytes, so a name that fills its field without a terminator ends there.
        const QByteArray text(name, int(strnlen(name, 20)));
        // Outputs without a name are skipped. The limit applies before sorting, so what is dropped
        // is what was found last, not what is last in the alphabet.
        if (!text.isEmpty() && int(list.size()) < kMaxTransponders) list.push_back({text, address, output});
    };
    for (int u = 0; u < project::kMaxUnits; ++u) {
        for (int s = 0; s < project::kSlotsPerUnit; ++s) {
            const project::CardRecord& card = project::Card(u, s);
            if (!SuppliesNit(card.cardType)) continue;
            const uint8_t address = Header().busAddress[u];
            // The slot is stored counting from 1 with the output in the top two bits: slot index 2
            // gives 0x03 for output A and 0x83 for output B.
            add(card.programNameA, address, uint8_t(s + 1));
            // Among the accepted types only 0x62 lies below 0x70, so it is the one that offers
            // output A alone.
            if (card.cardType >= 0x70) add(card.programNameB, address, uint8_t((s + 1) | 0x80));
            if (!HasOutputsCAndD(card.cardType)) continue;
            const uint8_t* ext = project::Extended(u, s).bytes();
            for (int output = 2; output <= 3; ++output) {
                // Bit 0 of the output's flags decides whether output C or D is listed at all. For
                // slot index 4 the codes are 0x45 for C and 0xC5 for D.
                if (!(ext[project::ExtOutputFlagsOffset(output)] & 1)) continue;
                add(reinterpret_cast<const char*>(ext + project::ExtInputEntryNameOffset(output)), address,
                    uint8_t((s + 1) | (output == 2 ? 0x40 : 0xC0)));
            }
        }
    }
    // Names are compared byte by byte, so capitals come before small letters. Equal names keep the
    // order of unit, slot and output because the sort is stable.
    std::stable_sort(list.begin(), list.end(),
                     [](const NitTransponder& a, const NitTransponder& b) { return a.name < b.name; });
    return list;
}

// Only builds the widgets and connects them; values arrive with the first show event. The object
// names are the numeric control IDs.
NetzwerkDLG::NetzwerkDLG(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dialog167"));
    setWindowTitle(QStringLiteral("Network (NIT)"));

    replaceName_ = Check(this, 1247, "Replace network name:");
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("1241"));
    name_->setMaxLength(nit::kNetworkNameLength);
    replaceId_ = Check(this, 1248, "Replace network-ID:");
    networkId_ = new QLineEdit(this);
    networkId_->setObjectName(QStringLiteral("1242"));
    networkId_->setMaxLength(4);
    static_ = Check(this, 1243, "Generate CABLE-NIT statically");

    dynamic_ = new QGroupBox(this);
    dynamic_->setObjectName(QStringLiteral("1860"));
    fromTransponder_ = Check(dynamic_, 1244, "Transfer CABLE-NIT from this transponder:");
    transponder_ = new QComboBox(dynamic_);
    transponder_->setObjectName(QStringLiteral("1670"));
    pid_ = new QLineEdit(dynamic_);
    pid_->setObjectName(QStringLiteral("1246"));
    pid_->setMaxLength(4);
    fromAll_ = Check(dynamic_, 1245, "Generate CABLE-NIT from all transponders");
    withLcn_ = Check(dynamic_, 1249, "incl. LCN-Information");
    lcnEditing_ = Button(dynamic_, 1674, QStringLiteral("LCN-Editing"));
    program_ = Button(dynamic_, 1671, QString());
    read_ = Button(dynamic_, 1672, QString());
    transmit_ = Button(dynamic_, 1673, QStringLiteral("Transmit project on ZL 4"));
    auto* dyn = new QGridLayout(dynamic_);
    dyn->addWidget(fromTransponder_, 0, 0);
    dyn->addWidget(transponder_, 0, 1);
    dyn->addWidget(new QLabel(QStringLiteral("PID:"), dynamic_), 0, 2);
    dyn->addWidget(pid_, 0, 3);
    dyn->addWidget(fromAll_, 1, 0);
    dyn->addWidget(withLcn_, 2, 0);
    dyn->addWidget(lcnEditing_, 2, 1);
    dyn->addWidget(program_, 3, 0);
    dyn->addWidget(read_, 3, 1);
    dyn->addWidget(transmit_, 4, 0);

    gridLabel_ = new QLabel(this);
    gridLabel_->setObjectName(QStringLiteral("1675"));
    grid_ = new QTableWidget(this);
    grid_->setObjectName(QStringLiteral("1669"));
    grid_->setColumnCount(7);
    grid_->horizontalHeader()->hide();
    grid_->verticalHeader()->hide();
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (int c = 0; c < 7; ++c)
        grid_->setColumnWidth(c, ColumnWidth(grid_, c));
    moveLabel_ = new QLabel(QStringLiteral("Move position: "), this);
    moveLabel_->setObjectName(QStringLiteral("1676"));
    up_ = Button(this, 1667, QStringLiteral("Pos++"));
    down_ = Button(this, 1668, QStringLiteral("Pos--"));
    QPushButton* hidden = Button(this, 2446, QStringLiteral("Read dynamic NIT"));
    hidden->hide();

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(QStringLiteral("&Close"), QDialogButtonBox::AcceptRole);
    close->setObjectName(QStringLiteral("1"));
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("2"));
    // The call is virtual and reaches NetzwerkDLG::accept, which may store, ask and keep the
    // dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* top = new QGridLayout;
    top->addWidget(replaceName_, 0, 0);
    top->addWidget(name_, 0, 1);
    top->addWidget(replaceId_, 1, 0);
    top->addWidget(networkId_, 1, 1);
    top->addWidget(static_, 2, 0);
    auto* move = new QHBoxLayout;
    move->addWidget(moveLabel_);
    move->addWidget(down_);
    move->addWidget(up_);
    move->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(dynamic_);
    layout->addWidget(gridLabel_);
    layout->addWidget(grid_);
    layout->addLayout(move);
    layout->addWidget(buttons);

    // The clicked and textEdited signals come from the user alone, not from setChecked or setText,
    // so filling the dialog from the header does not count as a change.
    auto touched = [this] { modified_ = true; };
    connect(withLcn_, &QCheckBox::clicked, this, touched);
    connect(replaceName_, &QCheckBox::clicked, this, touched);
    connect(replaceId_, &QCheckBox::clicked, this, touched);
    connect(name_, &QLineEdit::textEdited, this, touched);
    connect(networkId_, &QLineEdit::textEdited, this, touched);
    connect(pid_, &QLineEdit::textEdited, this, touched);
    // The three source boxes behave like radio buttons: ticking one lets ShowLayout untick the
    // others. That uses setChecked, which emits no clicked signal, so these handlers do not call
    // each other.
    connect(static_, &QCheckBox::clicked, this, [this](bool on) {
        if (!on) return;
        modified_ = staticChanged_ = true;
        ShowLayout(Source::Static);
    });
    connect(fromTransponder_, &QCheckBox::clicked, this, [this](bool on) {
        if (!on) return;
        modified_ = true;
        ShowLayout(Source::Transponder);
    });
    connect(fromAll_, &QCheckBox::clicked, this, [this](bool on) {
        if (!on) return;
        modified_ = true;
        ShowLayout(Source::All);
    });
    // The activated signal follows a choice by the user and not setCurrentIndex, so filling the
    // list in ShowNitSettings stores nothing.
    connect(transponder_, &QComboBox::activated, this, [this] {
        StoreNitSettings();
        modified_ = true;
        ShowLayout(Source::Transponder);
    });
    connect(up_, &QPushButton::clicked, this, [this] { MoveRow(-1); });
    connect(down_, &QPushButton::clicked, this, [this] { MoveRow(1); });
    connect(program_, &QPushButton::clicked, this, &NetzwerkDLG::OnProgramNit);
    connect(read_, &QPushButton::clicked, this, &NetzwerkDLG::OnReadNit);
    connect(transmit_, &QPushButton::clicked, this, &NetzwerkDLG::OnTransmitProject);
    connect(lcnEditing_, &QPushButton::clicked, this, &NetzwerkDLG::OnLcnEditing);
    connect(grid_, &QTableWidget::currentCellChanged, this, &NetzwerkDLG::Highlight);
}

void NetzwerkDLG::showEvent(QShowEvent* event) {
    // The settings are loaded once. Later show events, including those after minimising, must not
    // overwrite edits that are not stored yet.
    if (!initialised_ && !event->spontaneous()) {
        initialised_ = true;
        ShowNitSettings();
    }
    QDialog::showEvent(event);
}

// Writes widgets and grid into the project header. Both numbers are parsed into locals first, so
// on false the header is unchanged. The grid must have been filled by ShowNitOverview before,
// since the static list is read from its cells.
bool NetzwerkDLG::StoreNitSettings() {
    project::ProjectHeader& h = Header();
    uint16_t networkId = uint16_t(h.networkId);
    uint16_t pid = h.nitPid;
    // A text without a number is refused rather than stored as an arbitrary value.
    if (!ParseHex(networkId_, networkId) || !ParseHex(pid_, pid)) {
        MessageBox(QStringLiteral("Please enter the network-ID and the PID as hexadecimal numbers!"),
                   QStringLiteral("Information"), platform::MB_OK | platform::MB_ICONINFORMATION);
        return false;
    }
    h.networkId = networkId;
    h.nitPid = pid;
    platform::SetFieldText(h.networkName, sizeof h.networkName, name_->text().left(nit::kNetworkNameLength));
    // Builds the option bits that ShowNitSettings decodes: 0x04 replace name, 0x02 replace ID,
    // 0x01 NIT generated, 0x08 dynamic, 0x10 from one transponder, 0x80 with LCN. All transponders
    // with LCN and a replaced name give 0x04 | 0x09 | 0x80 = 0x8D.
    uint8_t flags = uint8_t(replaceName_->isChecked() << 2 | replaceId_->isChecked() << 1);
    if (static_->isChecked()) flags |= 0x01;
    if (fromTransponder_->isChecked()) flags |= 0x19;
    if (fromAll_->isChecked()) flags = uint8_t((flags & ~0x10) | 0x09);
    if (withLcn_->isChecked()) flags |= 0x80;
    h.nitOptions = flags;
    const int chosen = transponder_->currentIndex();
    // With no transponders the combo box still holds a placeholder at index 0; the size check
    // keeps it from being used as an entry, and the header keeps its previous address and output.
    if (chosen >= 0 && chosen < int(transponders_.size())) {
        h.nitParams[0] = transponders_[size_t(chosen)].busAddress;
        h.nitParams[1] = transponders_[size_t(chosen)].output;
    }
    // The record holds 112 rows; the user hears once that the rest is left out.
    const int rows = std::min<int>(int(order_.size()), nit::kStaticRows);
    if (int(order_.size()) > rows && !toldRowsCut_) {
        // Set before the message because storing happens repeatedly, for instance twice during one
        // transmission.
        toldRowsCut_ = true;
        MessageBox(
            QStringLiteral("The static CABLE-NIT holds at most %1 transport streams!\n\nThe last %2 are "
                           "left out.")
                .arg(rows)
                .arg(int(order_.size()) - rows),
            QStringLiteral("Information"), platform::MB_OK | platform::MB_ICONINFORMATION);
    }
    h.nitParams[2] = uint8_t(rows);
    // Clears the whole table first, so rows left from a longer list do not survive behind the new
    // count.
    std::memset(h.staticNetworkEntries, 0, sizeof h.staticNetworkEntries);
    for (int r = 0; r < rows; ++r) {
        // The row is identified by the whole megahertz digits of the frequency column: "474,0" is
        // packed digit by digit into 0x474 and the decimal is dropped. Padding to three characters
        // keeps the indexes below valid for a short text. Since MoveRow swaps the cells, reading
        // the grid from top to bottom gives the user's order.
        const QByteArray text = grid_->item(kFirstRow + r, 4)->text().toLatin1().leftJustified(3, '0');
        const uint32_t row = uint32_t((text[0] & 0x0F) << 8 | (text[1] & 0x0F) << 4 | (text[2] & 0x0F));
        std::memcpy(h.staticNetworkEntries[r], &row, 4);
    }
    return true;
}

// Decodes the header into the widgets, the reverse of StoreNitSettings. It runs on the first show
// and again after the configuration was read from the controller, and then replaces whatever stood
// in the dialog.
void NetzwerkDLG::ShowNitSettings() {
    const project::ProjectHeader& h = Header();
    const int controller = project::BusController().controllerType;
    // Without a bus controller of type 2 or higher only the static NIT can be chosen, whatever the
    // stored options say.
    const bool dynamicPossible = h.busControllerPresent && controller > 1;
    const QList<QWidget*> dynamicControls = {fromTransponder_, transponder_, pid_,  fromAll_, lcnEditing_,
                                             withLcn_,         program_,     read_, transmit_};
    for (QWidget* w : dynamicControls)
        w->setEnabled(dynamicPossible);
    replaceName_->setChecked(h.nitOptions & 0x04);
    replaceId_->setChecked(h.nitOptions & 0x02);
    withLcn_->setChecked(h.nitOptions & 0x80);
    name_->setText(platform::FieldText(h.networkName));
    networkId_->setText(Hex4(unsigned(h.networkId)));
    pid_->setText(Hex4(h.nitPid));
    // Controller type 3 is the ZL 4. It gets the single transmit button, while the others show the
    // pair for programming and reading.
    const int n = controller == 3 ? 4 : 3;
    dynamic_->setTitle(QStringLiteral("Generate dynamic CABLE-NIT with the ZL %1").arg(n));
    program_->setText(QStringLiteral("Program NIT-Configuration in ZL %1").arg(n));
    read_->setText(QStringLiteral("Read NIT-Configuration out of ZL %1").arg(n));
    program_->setVisible(controller != 3);
    read_->setVisible(controller != 3);
    transmit_->setVisible(controller == 3);

    transponders_ = CollectNitTransponders();
    transponder_->clear();
    // Stays at the first entry when no output matches the stored address and output code, for
    // example after the card was removed.
    int selected = 0;
    for (size_t i = 0; i < transponders_.size(); ++i) {
        transponder_->addItem(
            platform::FromCp1252(transponders_[i].name.constData(), transponders_[i].name.size()));
        if (transponders_[i].busAddress == h.nitParams[0] && transponders_[i].output == h.nitParams[1])
            selected = int(i);
    }
    // Does nothing on an empty list; the placeholder added next then becomes the current entry by
    // itself.
    transponder_->setCurrentIndex(selected);
    if (transponders_.empty()) transponder_->addItem(QStringLiteral("No TP present!"));
    // The overview and the LCN import opened from here list what the cards put out now.
    project::CollectOutputTransportStreams();

    // Options of 0x19 select one transponder and 0x09 all of them. If the dynamic bit is set but
    // no suitable controller is present, the source falls back to static.
    const bool generated = h.nitOptions & 0x01;
    const bool dynamic = dynamicPossible && (h.nitOptions & 0x08);
    const Source source = !dynamic                ? Source::Static
                          : (h.nitOptions & 0x10) ? Source::Transponder
                                                  : Source::All;
    // Without the generated bit no source is chosen, so the three source boxes are left as they
    // are. ShowLayout fills the grid itself except for the transponder source, which is why the
    // next condition covers just the remaining cases.
    if (generated) ShowLayout(source);
    // The grid is filled also where it stays hidden: the static list is stored from it.
    if (!generated || source == Source::Transponder) ShowNitOverview();
}

// Keeps the three source boxes exclusive and adapts the other controls to the chosen source. The
// boxes must be set before the grid is filled, because ShowNitOverview reads the static box to
// filter the streams.
void NetzwerkDLG::ShowLayout(Source source) {
    const bool fromTransponder = source == Source::Transponder;
    static_->setChecked(source == Source::Static);
    fromTransponder_->setChecked(fromTransponder);
    fromAll_->setChecked(source == Source::All);
    // The LCN tick is lost when leaving the all-transponders source and does not come back on
    // returning to it.
    if (source != Source::All) withLcn_->setChecked(false);
    transponder_->setEnabled(fromTransponder);
    pid_->setEnabled(fromTransponder);
    // LCN information goes only into a NIT the controller builds from all transponders.
    withLcn_->setEnabled(source == Source::All);
    lcnEditing_->setEnabled(source == Source::All);
    gridLabel_->setText(fromTransponder ? QStringLiteral("The CABLE-NIT is received of the indicated PID!")
                                        : QStringLiteral("Overview of the CABLE-NIT:"));
    for (QWidget* w : {static_cast<QWidget*>(grid_), static_cast<QWidget*>(moveLabel_),
                       static_cast<QWidget*>(up_), static_cast<QWidget*>(down_)})
        w->setVisible(!fromTransponder);
    // Rebuilds the list, so an order made with the move buttons is replaced by the order of the
    // output streams.
    if (!fromTransponder) ShowNitOverview();
}

// Rebuilds order_ and the grid together from the collected output streams. Any manual order is
// discarded, so call it only where that is wanted.
void NetzwerkDLG::ShowNitOverview() {
    static const char* const kModulations[8] = {"QPSK",    "16 QAM",  "32 QAM",  "64 QAM",
                                                "128 QAM", "256 QAM", "512 QAM", "1024 QAM"};
    // Limits the count to the size of the array, so the loop below cannot index outside it.
    const int count = std::clamp(project::g_project.outputStreamCount, 0, project::kOutputStreamEntries);
    order_.clear();
    for (int i = 0; i < count; ++i)
        if (!(static_->isChecked() && IsCofdm(project::g_project.outputStreams[i].cardType)))
            order_.push_back(i);
    // An empty list still gets one row for the notice. order_ stays empty, so neither storing nor
    // moving treats that row as a stream.
    const bool none = order_.empty();
    grid_->clearContents();
    grid_->setRowCount(kFirstRow + (none ? 1 : int(order_.size())));
    const QStringList head[2] = {{QStringLiteral("Pos"), QStringLiteral("Program packet"),
                                  QStringLiteral("TS-ID"), QStringLiteral("ON-ID"),
                                  QStringLiteral("RF-Freq."), QStringLiteral("Data rate"),
                                  QStringLiteral("Modulation")},
                                 {QString(), QString(), QStringLiteral("[hex]"), QStringLiteral("[hex]"),
                                  QStringLiteral("[MHz]"), QStringLiteral("[MS/s]"), QString()}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 7; ++c)
            grid_->setItem(r, c, new QTableWidgetItem(head[r][c]));
    // Fitted here already because the empty case returns before the second call, which takes the
    // entries into account.
    FitColumns(grid_);
    if (none) {
        grid_->setItem(kFirstRow, 1, new QTableWidgetItem(QStringLiteral("No NIT present!")));
        return;
    }
    for (size_t r = 0; r < order_.size(); ++r) {
        const project::OutputStreamEntry& e = project::g_project.outputStreams[order_[r]];
        const bool cofdm = IsCofdm(e.cardType);
        // Frequency and data rate hold one decimal digit per half byte, so printing them as hex
        // gives the decimal number. Bytes 0x47 and 0x40 appear as "474,0", and 0x69 and 0x00 as
        // "6,900". StoreNitSettings reads the frequency text back, so its first three characters
        // must remain the megahertz digits.
        const QString texts[7] = {
            QString::number(r + 1),
            platform::FromCp1252(e.name, int(strnlen(e.name, sizeof e.name))),
            Hex4(e.tsid),
            Hex4(e.onid),
            QString::fromStdString(platform::FormatC("%X%X%X,%X", e.freqHigh >> 4, e.freqHigh & 0xF,
                                                     e.freqLow >> 4, e.freqLow & 0xF)),
            cofdm ? QStringLiteral("---")
                  : QString::fromStdString(platform::FormatC("%X,%X%X%X", e.srHigh >> 4, e.srHigh & 0xF,
                                                             e.srLow >> 4, e.srLow & 0xF)),
            cofdm              ? QStringLiteral("COFDM")
            : e.modulation < 8 ? QString::fromLatin1(kModulations[e.modulation])
                               : QStringLiteral("?")};
        for (int c = 0; c < 7; ++c)
            grid_->setItem(kFirstRow + int(r), c, new QTableWidgetItem(texts[c]));
    }
    FitColumns(grid_);
    // Colours the new cells, which start without the background of the current row.
    Highlight();
}

// Marks the current row by hand and resets the others; the "Pos" column is left out. Cells may
// have no item, as in the row of the empty notice, hence the null check.
void NetzwerkDLG::Highlight() {
    const int current = grid_->currentRow();
    for (int row = kFirstRow; row < grid_->rowCount(); ++row)
        for (int c = 1; c < 7; ++c)
            if (QTableWidgetItem* item = grid_->item(row, c))
                item->setBackground(row == current ? QColor(208, 208, 208) : QColor(Qt::white));
}

// Swaps the current row with its neighbour, -1 being towards the top, in the grid and in order_
// alike.
void NetzwerkDLG::MoveRow(int step) {
    const int row = grid_->currentRow();
    const int target = row + step;
    // Without a selection the current row is -1 and ends here, as do the heading rows and a move
    // beyond either end.
    if (order_.empty() || row < kFirstRow || target < kFirstRow || target >= kFirstRow + int(order_.size()))
        return;
    // The "Pos" column stays with the row.
    for (int c = 1; c < 7; ++c) {
        // Both items are taken out before either is put back, because setItem deletes an item that
        // still occupies the cell.
        QTableWidgetItem* a = grid_->takeItem(row, c);
        QTableWidgetItem* b = grid_->takeItem(target, c);
        grid_->setItem(row, c, b);
        grid_->setItem(target, c, a);
    }
    std::swap(order_[size_t(row - kFirstRow)], order_[size_t(target - kFirstRow)]);
    // The selection follows the moved row, so repeated clicks carry the same stream further.
    grid_->setCurrentCell(target, 1);
    grid_->scrollToItem(grid_->item(target, 1));
    Highlight();
    modified_ = true;
}

// Stores first, because the transfer functions take no arguments and the dialog's values would
// otherwise not be in the header.
void NetzwerkDLG::OnProgramNit() {
    if (!StoreNitSettings()) return;
    const bool programmed =
        project::BusController().controllerType == 3 ? nit::ProgramNitZl4() : nit::ProgramNitZl3();
    // After a failed transfer the mark stays, so closing the dialog asks again.
    if (programmed) modified_ = false;
}

void NetzwerkDLG::OnReadNit() {
    // A failed read leaves the widgets and the user's edits alone.
    if (nit::ReadNitZl3()) ShowNitSettings();
}

void NetzwerkDLG::OnTransmitProject() {
    // Storing comes before the question and the save, so that the file written by SaveProject
    // contains the values of the dialog.
    if (!StoreNitSettings()) return;
    if (MessageBox(QStringLiteral("Save current data and transmit project on ZL 4?"),
                   QStringLiteral("Programming of ZL 4!"),
                   platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
        return;
    // A save that failed or was called off ends the transfer here.
    if (!SaveProject()) return;
    OnProgramNit();
}

bool NetzwerkDLG::SaveProject() {
    if (project::untitled) {
        if (askSaveProjectPath) askSaveProjectPath();
        // The callback returns nothing, so success is seen from the untitled flag being cleared.
        // With no callback set the flag remains and the result is false.
        if (project::untitled) return false;
    } else if (project::SaveToCurrentPath() != 1) {
        return false;
    }
    // Reached only after a successful save on either path.
    project::projectModified = 0;
    return true;
}

void NetzwerkDLG::OnLcnEditing() {
    if (project::projectPath.isEmpty() || project::untitled) {
        MessageBox(QStringLiteral("Please save project file first!"), QStringLiteral("Information"),
                   platform::MB_OK | platform::MB_ICONINFORMATION);
        return;
    }
    LCN_Dlg editor(this);
    // Leaving the editor with Cancel does not count as a change to be programmed.
    if (editor.exec() == QDialog::Accepted) modified_ = true;
}

// Stores the settings, offers to program unsaved changes into the controller and closes only if
// the user declines or nothing is pending. Refused input keeps the dialog open.
void NetzwerkDLG::accept() {
    if (!StoreNitSettings()) return;
    const int controller = project::BusController().controllerType;
    if (modified_ && Header().busControllerPresent && controller >= 2) {
        // Type 2 is named ZL 3 and type 3 ZL 4, which matches the titles set in ShowNitSettings.
        const int n = controller + 1;
        if (MessageBox(
                QStringLiteral("The current NIT-configuration\nwas programmed not yet in the ZL %1!\n\n"
                               "Program NIT-configuration now in the ZL %1?")
                    .arg(n),
                QStringLiteral("Information!"),
                platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES) {
            if (!SaveProject()) return;
            OnProgramNit();
            // The dialog stays open after programming. If it succeeded, modified_ is cleared and
            // the next "&Close" passes without the question; if not, the question comes again.
            return;
        }
    }
    // Set by ticking the static box; the reminder appears just before closing and does not prevent
    // it.
    if (staticChanged_)
        MessageBox(
            QStringLiteral("Please use now the function 'Program System' to\n\nupdate the NIT configuratuion "
                           "of all plug-in cards!"),
            QStringLiteral("Information!"), platform::MB_OK | platform::MB_ICONINFORMATION);
    QDialog::accept();
}
