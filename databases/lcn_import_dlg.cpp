/*
 * Reads the service lists of the ticked transponders from their plug-in cards, gathers the
 * services in a grid and merges the grid into the selection. The first show builds the transponder
 * list from the project; a 200 ms timer then fills the tree and later takes back ticks on cards
 * that cannot be read. Reading goes through the shared record
 * project::g_online.streamInfo[output], which is cleared, filled by the link and copied to the
 * grid before the next transponder may reuse it. Importing works from the grid alone, so lists
 * from several reads add up until the user imports them.
 */
#include "databases/lcn_import_dlg.h"

#include "link/card_sequences.h"
#include "link/card_subcommand.h"
#include "link/send_telegram.h"
#include "link/tlv_transfer.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "project/card_type_set.h"
#include "project/online_tables.h"
#include "project/output_streams.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "project/stream_texts.h"
#include "project/unit_status.h"
#include "widgets/tree_ctrl_color.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

using platform::MessageBox;
using project::TypeSet;

namespace {

constexpr int kTwipsPerInch = 1440;
const QColor kGreyRow(240, 240, 240);
// Bytes of a service list with 128 services of 255-byte names.
constexpr int kMaxClassicList = 8 + project::kOnlineServices * (4 + 255);
// Holds an id as a number beside its displayed text, so that accept() need not parse text that may
// be hexadecimal or decimal.
constexpr int kIdRole = Qt::UserRole;

// Decides which transponders stand bold in the tree and may keep their tick; OnTimer takes the
// tick back from a card of another type.
bool Readable(uint8_t type) {
    return TypeSet{0x6E, {0x95, 0x9C}, {0xC0, 0xC3}, {0xF8, 0xFC}}.Has(type);
}
// The multi-input cards that page their service list with sub-command 0x50.
bool ClassicList(uint8_t type) {
    // These types are also listed in Readable. The other readable types get their list through a
    // TLV transfer in ReadServiceList instead.
    return TypeSet{0x6E, {0x95, 0x9C}}.Has(type);
}

// The high four bits of the code choose the index into streamInfo, the low four bits hold the slot
// plus one. For example 0xC3 gives output 3 here and slot 2 in OnRead. The order is not numeric:
// 0x40 is output 2 and 0x80 is output 1. BuildTransponderList composes its codes by the same rule,
// so both must change together.
int OutputIndex(uint8_t code) {
    if (code < 16) return 0;
    if ((code & 0xF0) == 0x40) return 2;
    if ((code & 0xF0) == 0x80) return 1;
    if ((code & 0xF0) == 0xC0) return 3;
    return 0;
}

// An empty result means neither television nor radio, and AddServicesToGrid then leaves the
// service out. A service type of 0 says nothing, so just that case is decided by the streams.
QString TypeText(const project::OnlineService& s) {
    switch (s.serviceType) {
    case 1:
    case 211:
        return QStringLiteral("SD-TV");
    case 2:
        return QStringLiteral("Radio");
    case 25:
    case 26:
    case 27:
        return QStringLiteral("HD-TV");
    case 0:
        break;
    default:
        return QString();
    }
    // The first video stream settles the type at once, while audio is merely remembered because
    // video may still follow it: stream types 3, 2 give "SD-TV", 3 alone gives "Radio".
    // ReadServicesClassic fills in no streams.
    bool audio = false;
    // The count is limited to the size of the stream array, as it may say more than the record can
    // hold.
    const int streams = std::min<int>(int(s.streamCount), project::kOnlineStreamsPerService);
    for (int k = 0; k < streams; ++k) {
        const int type = s.streams[k].streamType;
        if (type == 25 || type == 26 || type == 27) return QStringLiteral("HD-TV");
        if (type == 1 || type == 2) return QStringLiteral("SD-TV");
        if (type == 3 || type == 4 || type == 15 || type == 17 || type == 129) audio = true;
    }
    return audio ? QStringLiteral("Radio") : QString();
}

} // namespace

LCN_ImportDlg::LCN_ImportDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dialog277"));
    setWindowTitle(QStringLiteral("LCN-Import"));

    tree_ = new CTreeCtrlColor(this);
    tree_->setObjectName(QStringLiteral("2293"));
    tree_->setHeaderHidden(true);
    tree_->setRootIsDecorated(false);
    tree_->setAccessibleName(QStringLiteral("TP-Selection for reading LCN-Informations"));
    // The signal just raises a flag. OnTimer does the checking, so its message box does not open
    // in the middle of the tree's own change handling.
    connect(tree_, &QTreeWidget::itemChanged, this, [this] { clicked_ = true; });
    auto* treeGroup = new QGroupBox(QStringLiteral("TP-Selection for reading LCN-Informations"), this);
    treeGroup->setObjectName(QStringLiteral("2294"));
    (new QVBoxLayout(treeGroup))->addWidget(tree_);

    // The columns of the editor's selection, with its header rows and scrolling.
    grid_ = new LcnGrid(this, "2296", {1900, 1000, 1000, 1000, 1000});
    grid_->setSelectionMode(QAbstractItemView::NoSelection);
    // The columns add up to 5900 twips. The 6000 used here are 400 pixels at 96 dpi, and 30 more
    // leave room for the frame and the scroll bar.
    grid_->setMinimumWidth(6000 * grid_->logicalDpiX() / kTwipsPerInch + 30);
    gridGroup_ = new QGroupBox(this);
    gridGroup_->setObjectName(QStringLiteral("2295"));
    (new QVBoxLayout(gridGroup_))->addWidget(grid_);
    grid_->setAccessibleName(QStringLiteral("Read in LCN-Informations"));

    readingText_ = new QLabel(this);
    readingText_->setObjectName(QStringLiteral("2297"));
    nameText_ = new QLabel(this);
    nameText_->setObjectName(QStringLiteral("2298"));
    nameText_->setStyleSheet(QStringLiteral("color: #0000c0; font-weight: bold"));
    placeText_ = new QLabel(this);
    placeText_->setObjectName(QStringLiteral("2299"));

    auto* buttons = new QDialogButtonBox(Qt::Vertical, this);
    QPushButton* read =
        buttons->addButton(QStringLiteral("&Read LCN-Informations"), QDialogButtonBox::ActionRole);
    read->setObjectName(QStringLiteral("3"));
    QPushButton* import =
        buttons->addButton(QStringLiteral("&Import LCN-Informations"), QDialogButtonBox::AcceptRole);
    import->setObjectName(QStringLiteral("1"));
    QPushButton* close = buttons->addButton(QStringLiteral("&Close"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("2"));
    for (QPushButton* b : {read, import, close}) {
        b->setAutoDefault(false);
        b->setAccessibleName(QString(b->text()).remove(u'&'));
    }
    // A button with ActionRole triggers neither accepted nor rejected of the button box, so it
    // needs its own connection.
    connect(read, &QPushButton::clicked, this, &LCN_ImportDlg::OnRead);
    connect(buttons, &QDialogButtonBox::accepted, this, &LCN_ImportDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* status = new QVBoxLayout;
    status->addWidget(readingText_);
    status->addWidget(nameText_);
    status->addWidget(placeText_);
    status->addStretch();
    auto* left = new QVBoxLayout;
    left->addWidget(treeGroup, 1);
    left->addLayout(status);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 2);
    layout->addWidget(gridGroup_, 3);
    layout->addWidget(buttons);

    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("timer106"));
    connect(timer_, &QTimer::timeout, this, &LCN_ImportDlg::OnTimer);
}

LCN_ImportDlg::~LCN_ImportDlg() = default;

void LCN_ImportDlg::showEvent(QShowEvent* event) {
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored. With the flag, the setup runs once, and closing and showing the same dialog again
    // keeps the rows already read.
    if (!initialised_ && !event->spontaneous()) OnInitDialog();
    QDialog::showEvent(event);
}

// The order matters: the transponders must be collected before OnTimer makes tree items of them,
// and the grid needs its two header rows before SetHeaderRows puts items there.
int LCN_ImportDlg::OnInitDialog() {
    initialised_ = true;
    fillTree_ = true;
    clicked_ = false;
    greyRows_ = false;
    BuildTransponderList();
    grid_->setRowCount(kFirstRow);
    SetHeaderRows();
    UpdateGroupTitle();
    OnTimer(); // the tree stands before the dialog is first painted
    timer_->start(200);
    return 1;
}

// Collects from two places: the project's output streams, and outputs 2 and 3 of cards of type
// 0xF8 or 0xC2, whose names and flags lie in the card's extended data. The limit applies in this
// order of collection, before the sorting by name, so the entries left out are the last ones found
// and not the last in the alphabet.
void LCN_ImportDlg::BuildTransponderList() {
    transponders_.clear();
    bool cut = false;
    const auto add = [&](const char* name, uint8_t address, uint8_t code, uint8_t type) {
        if (int(transponders_.size()) >= kMaxTransponders) {
            cut = true;
            return;
        }
        Transponder t;
        platform::SetFieldText(t.name, sizeof t.name, QByteArray(name, qsizetype(qstrnlen(name, 20))));
        t.busAddress = address;
        t.outputCode = code;
        t.cardType = type;
        transponders_.push_back(t);
    };
    // A negative or too large count in the project is brought into the range of the array before
    // it is used as a loop limit.
    const int streams = std::clamp(project::g_project.outputStreamCount, 0, project::kOutputStreamEntries);
    for (int k = 0; k < streams; ++k) {
        const project::OutputStreamEntry& e = project::g_project.outputStreams[k];
        // One byte more than the 20 copied, so a name that fills its whole field still ends with a
        // zero.
        char name[21] = {};
        std::memcpy(name, e.name, 20);
        add(name, e.busAddress, e.outputId, e.cardType);
    }
    const int units = std::clamp(project::Header().unitCount, 0, project::kMaxUnits);
    for (int u = 0; u < units; ++u) {
        for (int s = 0; s < project::kSlotsPerUnit; ++s) {
            const uint8_t type = project::Card(u, s).cardType;
            if (type != 0xF8 && type != 0xC2) continue;
            const uint8_t* ext = project::g_project.extendedFor(u, s).bytes();
            for (int output = 2; output <= 3; ++output) {
                char name[21] = {};
                std::memcpy(name, ext + project::ExtInputEntryNameOffset(output), 20);
                // An output is listed when bit 0 of its flags is set and it has a name.
                if (!(ext[project::ExtOutputFlagsOffset(output)] & 1) || !name[0]) continue;
                // Slot 4 with output 3 becomes 0xC5, which OnRead and OutputIndex take apart
                // again.
                add(name, project::Header().busAddress[u], uint8_t((s + 1) | (output == 2 ? 0x40 : 0xC0)),
                    type);
            }
        }
    }
    // By name in ascending byte order.
    for (size_t i = 0; i < transponders_.size(); ++i)
        for (size_t j = i + 1; j < transponders_.size(); ++j)
            if (std::strcmp(transponders_[j].name, transponders_[i].name) < 0)
                std::swap(transponders_[i], transponders_[j]);
    // Told once after collecting, however many entries were left out. The single argument replaces
    // both places of %1.
    if (cut)
        MessageBox(
            QStringLiteral("The project has more than %1 transponders!\n\nOnly the first %1 are listed.")
                .arg(kMaxTransponders),
            QStringLiteral("Information"), platform::MB_OK | platform::MB_ICONINFORMATION);
}

// Runs once directly from OnInitDialog to fill the tree, then every 200 ms. Most of those calls
// find neither flag set and return at once.
void LCN_ImportDlg::OnTimer() {
    if (fillTree_) {
        fillTree_ = false;
        // Setting the check states would otherwise emit itemChanged and raise clicked_ as if the
        // user had ticked something.
        const QSignalBlocker block(tree_);
        tree_->clear();
        for (Transponder& t : transponders_) {
            t.item = new QTreeWidgetItem(tree_, {platform::FieldText(t.name)});
            t.item->setCheckState(0, Qt::Unchecked);
            t.notReadable = !Readable(t.cardType);
            if (!t.notReadable) tree_->SetItemBold(t.item, true);
        }
    }
    if (!clicked_) return;
    // Lowered before the loop, so that a timer call arriving while a message box is open returns
    // early instead of going through the ticks a second time.
    clicked_ = false;
    for (Transponder& t : transponders_) {
        if (!t.notReadable || !t.item || t.item->checkState(0) != Qt::Checked) continue;
        {
            // The tick goes before the message appears, and with signals blocked, so that taking
            // it back does not count as a new click.
            const QSignalBlocker block(tree_);
            t.item->setCheckState(0, Qt::Unchecked);
        }
        MessageBox(QStringLiteral("The plug-in card for this transponder does not\nsupport the reading of "
                                  "LCN-Informations!"),
                   QStringLiteral("Information"), platform::MB_OK | platform::MB_ICONINFORMATION);
    }
}

// The index follows the sorted list, and one out of range throws from at(). The tree must have
// been filled already, since item is used unchecked. Signals stay on, so a tick set here is
// checked by OnTimer like a click.
void LCN_ImportDlg::Tick(int index, bool checked) {
    Transponder& t = transponders_.at(size_t(index));
    tree_->setCurrentItem(t.item);
    t.item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

// Works through the ticked transponders in list order. One whose unit or slot cannot be found is
// passed over without a message.
void LCN_ImportDlg::OnRead() {
    bool any = false;
    for (const Transponder& t : transponders_) {
        if (!t.item || t.item->checkState(0) != Qt::Checked) continue;
        any = true;
        const int output = OutputIndex(t.outputCode);
        const int units = std::clamp(project::Header().unitCount, 0, project::kMaxUnits);
        // The transponder knows its unit by bus address alone; the first unit with that address is
        // taken, and -1 remains when there is none.
        int unit = -1;
        for (int u = 0; u < units && unit < 0; ++u)
            if (project::Header().busAddress[u] == t.busAddress) unit = u;
        // The low four bits count slots from 1, so a code such as 0x40 gives -1 and is skipped
        // below.
        const int slot = (t.outputCode & 0x0F) - 1;
        if (unit < 0 || slot < 0 || slot >= project::kSlotsPerUnit) continue;
        readingText_->setText(QStringLiteral("Reading LCN-Informations for"));
        nameText_->setText(platform::FieldText(t.name));
        placeText_->setText(QStringLiteral("(%1. Unit - %2. Card)").arg(unit + 1).arg(slot + 1));
        bus::WaitInterruptible(500);
        const int result = ReadServiceList(unit, slot, output, t);
        if (result == 0) break;   // no input signal: the read ends here
        if (result < 0) continue; // the card did not answer (the link said why): on to the next
        // A result of 1 also covers a read that ran out of time, so the count decides whether
        // there is anything to add.
        if (project::g_online.streamInfo[output].serviceCount > 0) AddServicesToGrid(output);
    }
    readingText_->clear();
    nameText_->clear();
    placeText_->clear();
    // Depends on the ticks and not on success: when ticked transponders were skipped or failed,
    // this message does not appear.
    if (!any)
        MessageBox(QStringLiteral("Please select one transponder!"), QStringLiteral("Information"),
                   platform::MB_OK | platform::MB_ICONINFORMATION);
}

// 1 done, 0 no input signal (ends the whole read), -1 a transfer failed.
int LCN_ImportDlg::ReadServiceList(int unit, int slot, int output, const Transponder& t) {
    // The transfers below get no pointer to this record; it is the global place where the list for
    // this output is expected after they return.
    project::OnlineStreamInfo& record = project::g_online.streamInfo[output];
    const QString title = QStringLiteral("Transponder \"%1\"").arg(platform::FieldText(t.name));
    const uint32_t start = platform::TickCount();
    const double budget = 5000 * platform::WaitScale();
    // Asks for the status and then the list, about once a second, until the list is complete or
    // the time is up. The time is checked after a full round, so at least one attempt is made even
    // when the link is slow.
    for (;;) {
        // Cleared in each round, so that services of an earlier transponder on the same output, or
        // of an unfinished round, are not taken for new ones.
        std::memset(&record, 0, sizeof record);
        const int status = t.cardType == 0xF2
                               ? bus::ReadCardStatus(unit, slot, false)
                               : bus::TransferTlvMessage(unit, slot, bus::kTlvRead, 2, 2, 0, 0);
        if (status != 0) return -1;
        // The status must be fetched first in the round, as this bit is read from the unit's
        // stored status bytes.
        if (project::status::StatusBytes(unit)[project::status::StatusByte(slot, output)] & 0x02) {
            std::memset(&record, 0, sizeof record);
            MessageBox(QStringLiteral("No input signal!"), title, platform::MB_OK | platform::MB_ICONWARNING);
            return 0;
        }
        const int list = ClassicList(t.cardType)
                             ? ReadServicesClassic(unit, slot, output)
                             : bus::TransferTlvMessage(unit, slot, bus::kTlvRead, 2, 65, 0, output + 1);
        if (list != 0) return -1;
        // Complete means flag 0x01 set, flag 0x02 clear, and a count other than the one above the
        // maximum, which marks a list too long for the record.
        if ((record.flags & 0x01) && !(record.flags & 0x02) &&
            record.serviceCount != uint32_t(project::kOnlineServices + 1))
            return 1;
        if (platform::TickCount() - start >= budget) {
            MessageBox(QStringLiteral("No LCN-Informations present!"), title,
                       platform::MB_OK | platform::MB_ICONINFORMATION);
            // Returns 1 and not 0, so that OnRead goes on with the next transponder.
            return 1;
        }
        bus::WaitInterruptible(1000);
    }
}

// 0 done (the record says whether it holds a list), 1 a telegram failed.
int LCN_ImportDlg::ReadServicesClassic(int unit, int slot, int output) {
    // The list starts with two bytes of length, one of flags, two each for TS-ID and ON-ID and one
    // for the number of services. From byte 8 on, each service has two bytes of id, its type, a
    // name length and the name. Numbers have the high byte first.
    project::OnlineStreamInfo& record = project::g_online.streamInfo[output];
    QByteArray list;
    int total = 0;
    // The first page is fetched unconditionally because it brings the length, which does not count
    // its own two bytes and the flags, hence the 3. A length of 250 gives 253 bytes, read at
    // offsets 0, 100 and 200.
    for (int offset = 0; offset == 0 || offset < total + 3; offset += 100) {
        // The card counts outputs from 1. The offset goes high byte first: 300 is sent as 0x01,
        // 0x2C.
        const uint8_t request[3] = {uint8_t(output + 1), uint8_t(offset >> 8), uint8_t(offset)};
        if (bus::ExchangeCardSubFrame(unit, slot, 0x50, request, 3) != bus::kResultOk) return 1;
        // Byte 0 of the answer tells how many data bytes follow from byte 2 on; it is held to the
        // page size of 100.
        const int count = std::min<int>(bus::CardSubFrame[0], 100);
        list.append(reinterpret_cast<const char*>(bus::CardSubFrame + 2), count);
        if (offset > 0) continue;
        // Without length and flags nothing can be decided, so this counts as a failed telegram.
        if (list.size() < 3) return 1;
        if (!(uint8_t(list[2]) & 0x01)) { // no list yet: asked again
            // The telegram itself succeeded, so the result is 0; the cleared flag makes
            // ReadServiceList ask again.
            record.flags &= uint8_t(~0x01);
            return 0;
        }
        // The length comes from the card: never more than a full list can hold.
        total = std::min((uint8_t(list[0]) << 8 | uint8_t(list[1])), kMaxClassicList - 3);
    }
    // Past the end it gives 0, so a list cut short leaves empty fields instead of reading outside
    // the buffer.
    const auto byte = [&](int at) { return at < list.size() ? uint8_t(list[at]) : uint8_t(0); };
    record.flags = 0x01;
    record.present = 1;
    record.tsId = uint16_t(byte(3) << 8 | byte(4));
    record.onId = uint16_t(byte(5) << 8 | byte(6));
    const int services = byte(7);
    // With room for 128 services, a list of 200 is recorded as 129, which ReadServiceList does not
    // accept as complete.
    record.serviceCount =
        uint32_t(services > project::kOnlineServices ? project::kOnlineServices + 1 : services);
    int at = 8;
    // Stops at the end of the data too, when fewer than the four fixed bytes of a service are
    // left.
    for (int k = 0; k < std::min(services, project::kOnlineServices) && at + 4 <= list.size(); ++k) {
        project::OnlineService& s = record.services[k];
        s.serviceId = uint16_t(byte(at) << 8 | byte(at + 1));
        s.serviceType = byte(at + 2);
        const int length = byte(at + 3);
        at += 4;
        int n = 0;
        for (int i = 0; i < length && at + i < list.size(); ++i) {
            const uint8_t b = byte(at + i);
            if (b < 0x20 || (b >= 0x80 && b <= 0x9F)) continue; // DVB control codes
            // Keeps the last byte free for the closing zero; further characters of a long name are
            // dropped.
            if (n < int(sizeof s.name) - 1) s.name[n++] = char(b);
        }
        s.name[n] = 0;
        project::ConvertCyrillicText(s.name, n);
        // Steps over the full length sent, even when characters were dropped. A name of 5 bytes in
        // the first service starts at 12, so the next service starts at 17; advancing by n instead
        // would lose the position.
        at += length;
    }
    return 0;
}

// Appends the services that are not in the grid yet. Services without a name or a recognised type
// are left out.
void LCN_ImportDlg::AddServicesToGrid(int output) {
    const project::OnlineStreamInfo& record = project::g_online.streamInfo[output];
    const bool hex = project::idFormatHex;
    // The count may be one above the maximum, so it is limited before indexing the array.
    const int services = std::min<int>(int(record.serviceCount), project::kOnlineServices);
    int added = 0;
    for (int k = 0; k < services; ++k) {
        const project::OnlineService& s = record.services[k];
        // The selection keeps names of up to 30 characters.
        const QString name = platform::FieldText(s.name).left(project::kLcnNameLength);
        if (name.isEmpty()) continue;
        const QStringList ids = {project::FormatLcnId(s.serviceId, hex),
                                 project::FormatLcnId(record.tsId, hex),
                                 project::FormatLcnId(record.onId, hex)};
        // The same service is one with equal name and equal three ids, compared as displayed and
        // so after the name was shortened. The type is not compared. Rows added earlier in this
        // loop are searched as well, so doubles within one list are also dropped.
        bool known = false;
        for (int row = kFirstRow; row < grid_->rowCount() && !known; ++row)
            known = grid_->item(row, 0)->text() == name && grid_->item(row, 2)->text() == ids[0] &&
                    grid_->item(row, 3)->text() == ids[1] && grid_->item(row, 4)->text() == ids[2];
        const QString type = TypeText(s);
        if (known || type.isEmpty()) continue;
        const int row = grid_->rowCount();
        grid_->setRowCount(row + 1);
        const QStringList texts = {name, type, ids[0], ids[1], ids[2]};
        const int values[3] = {s.serviceId, record.tsId, record.onId};
        for (int c = 0; c < 5; ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            // The colour changes per transponder and not per row, so the rows of one read stand
            // out as a block.
            item->setBackground(greyRows_ ? kGreyRow : QColor(Qt::white));
            if (c >= 2) item->setData(kIdRole, values[c - 2]);
            grid_->setItem(row, c, item);
        }
        ++added;
    }
    // Switched only after rows were added; otherwise an empty read would give two neighbouring
    // blocks the same colour.
    if (added > 0) greyRows_ = !greyRows_;
    UpdateGroupTitle();
}

void LCN_ImportDlg::UpdateGroupTitle() {
    gridGroup_->setTitle(
        QStringLiteral("Read in LCN-Informations (%1 Programs)").arg(grid_->rowCount() - kFirstRow));
}

// The second row tells the base of the ids, taken from the same setting that AddServicesToGrid
// formats them with.
void LCN_ImportDlg::SetHeaderRows() {
    const QString base = project::idFormatHex ? QStringLiteral("[hex]") : QStringLiteral("[dec]");
    const QStringList rows[2] = {{QStringLiteral("Program"), QStringLiteral("Type"),
                                  QStringLiteral("Serv-ID"), QStringLiteral("TS-ID"),
                                  QStringLiteral("ON-ID")},
                                 {QString(), QString(), base, base, base}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 5; ++c) {
            auto* item = new QTableWidgetItem(rows[r][c]);
            item->setBackground(QColor(Qt::lightGray));
            grid_->setItem(r, c, item);
        }
}

// Merges the grid into the selection in memory and writes no file. The base class's accept() is
// not called, so the dialog stays open and the rows remain; importing them again would find them
// all contained.
void LCN_ImportDlg::accept() {
    const int rows = grid_->rowCount() - kFirstRow;
    if (rows <= 0) {
        MessageBox(QStringLiteral("No LCN-Informations for import present!"), QStringLiteral("Information"),
                   platform::MB_OK | platform::MB_ICONINFORMATION);
        return;
    }
    std::vector<project::LcnService> none;
    // Without a selection the rows go into a local list that is gone on return; the messages
    // appear all the same.
    std::vector<project::LcnService>& target = selection ? *selection : none;
    const bool hex = project::idFormatHex;
    int contained = 0;
    for (int row = kFirstRow; row < grid_->rowCount(); ++row) {
        const QString name = grid_->item(row, 0)->text();
        const int type = project::LcnTypeFromText(grid_->item(row, 1)->text());
        // Uses the grid's own rule for equality, with the stored ids formatted in the current base
        // to match the displayed text.
        const auto found = std::find_if(target.begin(), target.end(), [&](const project::LcnService& s) {
            return s.name == name && project::FormatLcnId(s.serviceId, hex) == grid_->item(row, 2)->text() &&
                   project::FormatLcnId(s.tsid, hex) == grid_->item(row, 3)->text() &&
                   project::FormatLcnId(s.onid, hex) == grid_->item(row, 4)->text();
        });
        // A known service gets just its type renewed; its other fields keep their values.
        if (found != target.end()) {
            found->type = type;
            ++contained;
            continue;
        }
        project::LcnService s;
        s.name = name;
        s.type = type;
        // Takes the number stored with the item, because the text "1F" of a hexadecimal display
        // would not convert as a decimal number.
        s.serviceId = uint16_t(grid_->item(row, 2)->data(kIdRole).toInt());
        s.tsid = uint16_t(grid_->item(row, 3)->data(kIdRole).toInt());
        s.onid = uint16_t(grid_->item(row, 4)->data(kIdRole).toInt());
        target.push_back(s);
    }
    // Sorted once after all rows are in, as new services were simply appended at the end.
    project::SortLcnSelection(target);
    // With 12 rows of which 3 were found, 9 are reported as new.
    QString text = QStringLiteral("%1 new LCN-Informations were imported!").arg(rows - contained);
    if (contained == 1)
        text += QStringLiteral("\n\n%1 record was contained already in the database!").arg(contained);
    else if (contained > 1)
        text += QStringLiteral("\n\n%1 records were contained already in the database!").arg(contained);
    MessageBox(text, QStringLiteral("Information"), platform::MB_OK | platform::MB_ICONINFORMATION);
}
