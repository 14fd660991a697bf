/*
 * Moves the bus controller's configuration between three places: the project's record, the
 * controls of this dialog and the connected controller. The record is the hub:
 * ShowBusControllerRecord fills the controls from it, StoreModemFields writes them back, and the
 * telegrams read into it or send from it by way of scratch_. Reading and programming both ask for
 * the controller type and the version first, because these decide which telegrams follow.
 * Controller type 3, the ZL 4, exchanges project files instead of single settings. OnRead undoes a
 * failed read as a whole.
 */
#include "services/modem_config_dlg.h"

#include "link/bus_controller_transfer.h"
#include "link/send_telegram.h"
#include "link/tcp_session.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/messagebox.h"
#include "project/import_folder.h"
#include "project/project_file.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "services/modem_config_alarm_dlg.h"
#include "services/modem_config_zeit_pat_dlg.h"
#include "widgets/control_label.h"
#include "widgets/record_text_edit.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstring>

using namespace platform;
using project::BusController;
using project::BusControllerRecord;
using project::Header;

// Two BCD bytes from the answer to telegram 0x42, major part first: 0x01, 0x14 is version 01.14.
// Both zero means that no version is known yet, and none is displayed. The value outlives the
// dialog.
uint8_t busControllerVersion[2] = {};

namespace {

constexpr uint8_t kAddress = bus::kBusControllerAddress;

bool IsGsm() {
    return BusController().modemType == 1;
}
// Controller type 2 is the ZL 3; together with modem type 2 it counts as an IP gateway, which has
// a network address in place of a modem.
bool IsIpGateway() {
    return BusController().controllerType == 2 && BusController().modemType == 2;
}
// The version part after the point, as a BCD number.
uint8_t MinorVersion() {
    // BCD keeps the numeric order, so the result can be compared with hex constants: > 0x13 means
    // from .14 on.
    return busControllerVersion[1];
}

// Needs the type and the version from the controller, so it must be called after both were read. A
// ZL 2 with version .13 gives 4 entries, with .14 it gives 10; types 2 and 3 give 10 whatever
// their version.
int TimeEntryCountForRead() {
    const int type = BusController().controllerType;
    return (MinorVersion() > 0x13 || type == 2 || type == 3) ? 10 : 4;
}

// Title of the boxes that ask for a ZL 2 update; each half byte is one digit, so 0x01, 0x13 is
// shown as 01.13.
QString ZlCaption() {
    const uint8_t* v = busControllerVersion;
    return QStringLiteral("ZL 2 / Version %1%2.%3%4")
        .arg(v[0] >> 4)
        .arg(v[0] & 15)
        .arg(v[1] >> 4)
        .arg(v[1] & 15);
}

} // namespace

// Works in two steps, since the name of the project file is not known beforehand: the information
// file is fetched first, and it names the project file that is fetched next. The record is then
// cut out of that file's bytes.
bool ReadStoredControllerRecord() {
    using namespace project;
    constexpr int kImport = 0;
    constexpr int kProjectFolder = 2; // BC_Import/tmp
    // A true result of the transfer means failure, as with SendTelegram.
    if (bus::TransferFileWithBusController(kImport, kProjectFolder, QStringLiteral("zl4_fileinfo.dat"),
                                           false))
        return false;
    const QString folder = ImportFolderPath(QStringLiteral("tmp"));
    // The file is requested in lower case but looked up in mixed case, so the lookup has to ignore
    // case to work on file systems that distinguish it.
    const QString infoPath = ResolveCaseInsensitive(folder, QStringLiteral("ZL4_FileInfo.dat"));
    QByteArray infoBytes;
    ProjectFileInfo fetched;
    // FromBytes takes only a plain base name: the controller never picks a local path.
    if (ReadRegularFile(infoPath, kMaxSettingsFileSize, infoBytes) != FileRead::Ok ||
        !ProjectFileInfo::FromBytes(infoBytes.left(ProjectFileInfo::kSize), &fetched)) {
        MessageBox(QStringLiteral("File to be imported cannot be opened!\n\n (%1)")
                       .arg(QDir::toNativeSeparators(infoPath)),
                   QString(), MB_OK | MB_ICONWARNING);
        return false;
    }
    // The fetched information stays only when the record could be taken.
    const ProjectFileInfo before = projectFileInfo;
    projectFileInfo = fetched;
    // Each exit from here on must go through this lambda; a plain return would leave the fetched
    // information in place without its record.
    auto fail = [&] {
        projectFileInfo = before;
        return false;
    };
    if (bus::TransferFileWithBusController(kImport, kProjectFolder, fetched.projectFileName, false))
        return fail();
    const QString path = ResolveCaseInsensitive(folder, fetched.projectFileName);
    QByteArray data;
    if (ReadRegularFile(path, project::kMaxProjectFileSize, data) != FileRead::Ok) {
        MessageBox(QStringLiteral("File to be imported cannot be opened!\n\n (%1)")
                       .arg(QDir::toNativeSeparators(path)),
                   QString(), MB_OK | MB_ICONWARNING);
        return fail();
    }
    const QByteArray tag = "[Buscontroller]\r\n";
    const qsizetype at = data.indexOf(tag);
    // A whole record must follow the tag, or the copy below would read past the end of the data.
    // The tag has 17 bytes, so with the tag at 100 the record starts at 117.
    if (at < 0 || data.size() - (at + tag.size()) < qsizetype(sizeof(BusControllerRecord))) {
        MessageBox(
            QStringLiteral("The project \"%1\" on the bus controller holds no configuration of the bus "
                           "controller!")
                .arg(fetched.projectFileName),
            QString(), MB_OK | MB_ICONWARNING);
        return fail();
    }
    // Replaces the entire record byte for byte, including the controllerType that readSettings has
    // set just before.
    std::memcpy(&BusController(), data.constData() + at + tag.size(), sizeof(BusControllerRecord));
    return true;
}

ModemConfigDlg::ModemConfigDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dialog155"));
    setWindowTitle(QStringLiteral("Configuration of the bus controller"));

    rings_ = Numbered(new QComboBox(this), 1185);
    code_ = Numbered(new QLineEdit(this), 1180);
    // The temporary record serves sizeof alone; it is not evaluated.
    LimitToRecordField(code_, sizeof BusControllerRecord{}.identificationCode);
    code_->setEchoMode(QLineEdit::Password);
    pin_ = Numbered(new QLineEdit(this), 1181);
    LimitToRecordField(pin_, sizeof BusControllerRecord{}.simPin);
    pin_->setEchoMode(QLineEdit::Password);
    progress_ = Numbered(new QProgressBar(this), 1182);
    progress_->setRange(0, 100);
    progress_->setValue(0);
    controllerType_ = Numbered(new QLabel(this), 1674);
    modemType_ = Numbered(new QLabel(this), 1675);
    modemCaption_ = Numbered(new QLabel(QStringLiteral("Type of modem:"), this), 1858);
    version_ = Numbered(new QLabel(this), 1628);

    program_ = Numbered(new QPushButton(QStringLiteral("&Program bus controller"), this), 3);
    read_ = Numbered(new QPushButton(QStringLiteral("&Read bus controller"), this), 4);
    transmit_ = Numbered(new QPushButton(QStringLiteral("Transmit project on ZL 4"), this), 7);
    alarm_ = Numbered(new QPushButton(QStringLiteral(">> Define &alarm parameters"), this), 5);
    time_ = Numbered(new QPushButton(QStringLiteral(" >> Define &time parameters"), this), 6);
    auto* close = Numbered(new QPushButton(QStringLiteral("&Close"), this), 1);
    for (QPushButton* b : {program_, read_, transmit_, alarm_, time_, close})
        b->setAccessibleName(AccessibleText(b->text()));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Bus controller:"), controllerType_);
    form->addRow(modemCaption_, modemType_);
    form->addRow(QString(), version_);
    form->addRow(LabelFor(QStringLiteral("Answer after:"), rings_, this), rings_);
    form->addRow(LabelFor(QStringLiteral("Identification code:"), code_, this), code_);
    form->addRow(LabelFor(QStringLiteral("PIN-Code of the SIM Card:"), pin_, this), pin_);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {program_, read_, transmit_})
        buttons->addWidget(b);
    auto* more = new QHBoxLayout;
    more->addWidget(alarm_);
    more->addWidget(time_);
    more->addStretch();
    more->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(progress_);
    layout->addLayout(buttons);
    layout->addLayout(more);

    connect(program_, &QPushButton::clicked, this, &ModemConfigDlg::OnProgram);
    connect(read_, &QPushButton::clicked, this, &ModemConfigDlg::OnRead);
    connect(transmit_, &QPushButton::clicked, this, &ModemConfigDlg::OnTransmitProject);
    connect(alarm_, &QPushButton::clicked, this, &ModemConfigDlg::OnAlarm);
    connect(time_, &QPushButton::clicked, this, &ModemConfigDlg::OnTimeParameters);
    connect(close, &QPushButton::clicked, this, &ModemConfigDlg::accept);

    // OnInitDialog
    rings_->addItem(QStringLiteral("1. Call sign"));
    // Indexes 0 to 8 stand for 1 to 9 call signs, and it is the index that the record holds.
    for (int n = 2; n <= 9; ++n)
        rings_->addItem(QStringLiteral("%1. Call signs").arg(n));
    ShowBusControllerRecord();
}

ModemConfigDlg::~ModemConfigDlg() = default;

// Later blocks deliberately override earlier ones, so their order matters: first the modem, then
// the address and the special states of the ZL 4 and the IP gateway.
void ModemConfigDlg::ShowBusControllerRecord() {
    const BusControllerRecord& r = BusController();
    static const char* const kTypes[] = {"ZL 1", "ZL 2", "ZL 3", "ZL 4"};
    if (Header().busControllerPresent) {
        if (IsIpGateway())
            controllerType_->setText(QStringLiteral("ZL 3 (IP-Gateway)"));
        else if (r.controllerType <= 3)
            controllerType_->setText(QString::fromLatin1(kTypes[r.controllerType]));
        else
            controllerType_->clear();
        modemType_->setText(IsGsm() ? QStringLiteral("GSM Modem") : QStringLiteral("analog Modem"));
        modemCaption_->setText(QStringLiteral("Type of modem:"));
    } else {
        controllerType_->setText(QStringLiteral("Kein Bussystem"));
        modemType_->clear();
    }
    // Before the first contact with a controller both bytes are 0 and the label stays as it is.
    if (busControllerVersion[0] || busControllerVersion[1]) version_->setText(versionText());
    const bool zl4 = r.controllerType == 3;
    // These two have no modem to show, so the modem row is reused for the IP address. It must
    // follow the block above, which has just put the modem text there.
    if (Header().busControllerPresent && (zl4 || IsIpGateway())) {
        modemCaption_->setText(QStringLiteral("TCP/IP-Address:"));
        modemType_->setText(FieldText(Header().controllerIp));
    }
    // A ZL 4 is given the whole project, so the transmit button takes the place of the program and
    // read buttons.
    transmit_->setVisible(zl4);
    program_->setVisible(!zl4);
    read_->setVisible(!zl4);
    if (!zl4) {
        // An index outside the nine choices falls back to the first one.
        rings_->setCurrentIndex(r.ringsIndex < 9 ? r.ringsIndex : 0);
        code_->setText(FieldText(r.identificationCode));
        pin_->setText(FieldText(r.simPin));
    }
    rings_->setEnabled(true);
    time_->setEnabled(r.controllerType != 0);
    // With a GSM modem the choice is fixed to the first entry, and the next StoreModemFields
    // writes that 0 into the record. PIN and alarm settings are open for this modem type alone.
    if (IsGsm()) {
        rings_->setEnabled(false);
        rings_->setCurrentIndex(0);
        pin_->setEnabled(true);
        alarm_->setEnabled(true);
    } else {
        rings_->setEnabled(true);
        pin_->setEnabled(false);
        alarm_->setEnabled(false);
    }
    code_->setEnabled(!zl4);
    // Has the last word: a record with controller type 3 and modem type 1 passes the GSM branch
    // first and gets its PIN and alarm controls disabled again here.
    if (zl4 || IsIpGateway()) {
        pin_->setEnabled(false);
        rings_->setEnabled(false);
        time_->setEnabled(true);
        alarm_->setEnabled(false);
    }
}

QString ModemConfigDlg::versionText() const {
    const uint8_t* v = busControllerVersion;
    return QStringLiteral("Version %1%2.%3%4").arg(v[0] >> 4).arg(v[0] & 15).arg(v[1] >> 4).arg(v[1] & 15);
}

// Called before programming, before each sub-dialog and on closing, so that the record holds what
// was typed before other code uses it.
int ModemConfigDlg::StoreModemFields() {
    BusControllerRecord& r = BusController();
    // A combo box without a selection reports -1, which must not be stored as 255.
    if (rings_->currentIndex() >= 0) r.ringsIndex = uint8_t(rings_->currentIndex());
    SetFieldText(r.identificationCode, code_->text());
    SetFieldText(r.simPin, pin_->text());
    return 1;
}

void ModemConfigDlg::accept() {
    // Closing stores without asking; Escape ends in reject() and leaves the record alone.
    StoreModemFields();
    QDialog::accept();
}

void ModemConfigDlg::setProgress(int value) {
    progress_->setValue(value);
}

// Writes straight into the record while it reads and stops at the first failed telegram, so the
// caller must keep a copy to go back to. OnRead does.
bool ModemConfigDlg::readSettings() {
    BusControllerRecord& r = BusController();
    uint8_t* s = scratch_;
    if (bus::SendTelegram(0x40, 0, 0, s, kAddress)) return false;
    // The answer is a big-endian number counted from 0x1001: the bytes 0x10, 0x03 give 2, the ZL
    // 3.
    r.controllerType = uint8_t(((s[0] << 8) | s[1]) - 0x1001);
    setProgress(25);
    if (bus::SendTelegram(0x42, 0, 0, s, kAddress)) return false;
    busControllerVersion[0] = s[0];
    busControllerVersion[1] = s[1];
    version_->setText(versionText());
    setProgress(50);
    const int entries = TimeEntryCountForRead();
    // The ZL 4 takes its record from the project file stored on it, so the telegrams for single
    // settings are skipped.
    if (r.controllerType == 3) {
        if (!ReadStoredControllerRecord()) return false;
        setProgress(100);
        return true;
    }

    // Clears what the two earlier answers left behind, so that it cannot be taken for settings.
    std::memset(s, 0, sizeof scratch_);
    if (bus::SendTelegram(0x90, 0, 0, s, kAddress)) return false;
    std::memset(r.identificationCode, 0, sizeof r.identificationCode);
    std::memcpy(r.identificationCode, s, 8);
    // Reverses the coding in OnProgram: index 3 is sent as 2 * 4 - 1 = 7, and 7 / 2 gives 3 again.
    r.ringsIndex = uint8_t(s[8] / 2);
    // Drops the top bit, which OnProgram adds to the modem type when sending.
    r.modemType = s[9] & 0x7F;
    // Anything but a digit becomes 0 and so ends the PIN text early; the seventh byte ends a PIN
    // of full length.
    for (int i = 0; i < 6; ++i)
        r.simPin[i] = (s[10 + i] >= '0' && s[10 + i] <= '9') ? char(s[10 + i]) : 0;
    r.simPin[6] = 0;
    // Takes four bytes starting at alarmFlags, so it depends on the order of the fields in the
    // record. OnProgram sends the same four bytes at the same offset.
    std::memcpy(&r.alarmFlags, s + 16, 4);
    setProgress(70);

    // A ZL 1 is not asked for time entries. For the others there is one telegram per entry, with
    // its number as the third argument.
    if (r.controllerType != 0)
        for (int n = 0; n < entries; ++n)
            if (bus::SendTelegram(0x98, 0, n, nullptr, kAddress)) return false;
    if (IsGsm()) {
        // Clearing before the requests keeps old numbers of the project from surviving the read.
        std::memset(r.smsNumbers, 0, sizeof r.smsNumbers);
        for (int k = 0; k < 3; ++k)
            if (bus::SendTelegram(0xE2, 0, k, nullptr, kAddress)) return false;
        if (bus::SendTelegram(0xE4, 0, 0, nullptr, kAddress)) return false;
    }
    setProgress(85);
    // Matches the limit in OnProgram: a ZL 2 with version .15 is not asked for e-mail data and
    // info text, one with .16 is.
    if (MinorVersion() > 0x15 || r.controllerType == 2) {
        std::memset(r.emailNumber, 0, sizeof r.emailNumber);
        std::memset(r.emailAddresses, 0, sizeof r.emailAddresses);
        if (bus::SendTelegram(0x9C, 0, 0, nullptr, kAddress)) return false;
        for (int k = 0; k < 3; ++k)
            if (bus::SendTelegram(0x9E, 0, k, nullptr, kAddress)) return false;
        for (int k = 0; k < 2; ++k)
            if (bus::SendTelegram(0x9A, 0, k, nullptr, kAddress)) return false;
    }
    setProgress(100);
    return true;
}

void ModemConfigDlg::OnRead() {
    // A read that fails half-way must not leave the project mixed from two sources.
    const BusControllerRecord before = BusController();
    uint8_t versionBefore[2] = {busControllerVersion[0], busControllerVersion[1]};
    const bool ok = readSettings();
    if (!ok) {
        BusController() = before;
        std::memcpy(busControllerVersion, versionBefore, 2);
    } else {
        // The record now differs from the saved project.
        project::projectModified = 1;
    }
    setProgress(0);
    // Needed after a failure too, since readSettings may already have shown the new version.
    ShowBusControllerRecord();
}

// Sends the configuration in a fixed order: compare the type, check the input, store the controls,
// read the version, then transmit. The first failed telegram ends it with a message; settings sent
// up to then are not taken back.
void ModemConfigDlg::OnProgram() {
    BusControllerRecord& r = BusController();
    uint8_t* s = scratch_;
    auto failed = [this] {
        MessageBox(QStringLiteral("The configuration of the bus controller failed!"),
                   QStringLiteral("Error!"), MB_OK | MB_ICONWARNING);
        setProgress(0);
    };
    if (bus::SendTelegram(0x40, 0, 0, s, kAddress)) return failed();
    // Compared as a full int, without cutting it to a byte: an answer of 0x1101 gives 256 and
    // cannot pass for type 0.
    if (r.controllerType != ((s[0] << 8) | s[1]) - 0x1001) {
        MessageBox(
            QStringLiteral("The selected bus controller and the\nconnected bus controller are not equal!"),
            QStringLiteral("Information"), MB_OK | MB_ICONWARNING);
        return;
    }
    setProgress(10);
    if (r.controllerType != 3 && code_->text().isEmpty()) {
        MessageBox(QStringLiteral("Please enter the identification code!"), QStringLiteral("Information"),
                   MB_OK | MB_ICONWARNING);
        code_->setFocus();
        return;
    }
    // Comes after the checks, so a wrong controller or a missing code leaves the record unchanged.
    StoreModemFields();
    if (bus::SendTelegram(0x42, 0, 0, s, kAddress)) return failed();
    busControllerVersion[0] = s[0];
    busControllerVersion[1] = s[1];
    version_->setText(versionText());
    setProgress(20);

    const bool zl4 = r.controllerType == 3;
    if (zl4) {
        // A nonzero result means failure. The telegram blocks below are skipped for the ZL 4.
        if (SendProjectToBusController()) return failed();
    } else {
        // Layout of the 0x91 data: identification code in bytes 0 to 7, call signs in 8, modem
        // type in 9, PIN in 10 to 15 and four bytes from alarmFlags on in 16 to 19. readSettings
        // takes the answer to 0x90 apart in the same way.
        std::memset(s, 0, sizeof scratch_);
        std::memcpy(s, r.identificationCode, 8);
        // Index 0 becomes 1 and index 8 becomes 17, odd values that halve back to the index.
        s[8] = uint8_t(2 * (r.ringsIndex + 1) - 1);
        s[9] = uint8_t(r.modemType + 0x80);
        // For other modem types the six PIN bytes stay 0 from the clearing above.
        if (IsGsm()) std::memcpy(s + 10, r.simPin, 6);
        std::memcpy(s + 16, &r.alarmFlags, 4);
        if (bus::SendTelegram(0x91, 0, 0, s, kAddress)) return failed();
        setProgress(50);
    }
    // Also true for type 0, but the block below excludes that type, so in effect it means a ZL 2.
    const bool oldZl2 = r.controllerType <= 1;
    if (!zl4 && r.controllerType != 0) {
        if (bus::SendTelegram(0xE1, 0, 0, nullptr, kAddress)) return failed();
        setProgress(60);
        for (int k = 0; k < 3; ++k) {
            // Cleared for each telegram, so that no rest of the previous text follows a shorter
            // one.
            std::memset(s, 0, sizeof scratch_);
            std::memcpy(s, r.smsNumbers[k], sizeof r.smsNumbers[k]);
            if (bus::SendTelegram(0xE3, 0, k, s, kAddress)) return failed();
        }
        std::memset(s, 0, sizeof scratch_);
        std::memcpy(s, r.infoText1, sizeof r.infoText1);
        if (bus::SendTelegram(0xE5, 0, 0, s, kAddress)) return failed();
        setProgress(70);
        int entries = project::kTimeSharedEntries;
        // A ZL 2 below .14 takes four entries. The hint appears just when the fifth entry, index
        // 4, is in use; programming goes on either way with the first four.
        if (MinorVersion() < 0x14 && oldZl2) {
            entries = 4;
            if (r.timeShared[4][0][0])
                MessageBox(QStringLiteral("This version of ZL 2 supports only\n4 time controlled "
                                          "switchings.\n\nPlease execute a ZL 2 update!"),
                           ZlCaption(), MB_OK | MB_ICONWARNING);
        }
        for (int n = 0; n < entries; ++n) {
            if (bus::SendTelegram(0x99, 0, n, nullptr, kAddress)) return failed();
            setProgress(90);
        }
        // Below .16 a ZL 2 gets neither the e-mail data nor the second half of the info text; the
        // first half has already gone out with 0xE5. The run still counts as successful.
        if (MinorVersion() < 0x16 && oldZl2) {
            MessageBox(
                QStringLiteral("This version of ZL 2 does not\nsupport the eMail alarm by SMS!\n\nPlease "
                               "execute a ZL 2 update!"),
                ZlCaption(), MB_OK | MB_ICONWARNING);
        } else {
            if (bus::SendTelegram(0xE9, 0, 0, nullptr, kAddress)) return failed();
            std::memset(s, 0, sizeof scratch_);
            std::memcpy(s, r.emailNumber, sizeof r.emailNumber);
            if (bus::SendTelegram(0x9D, 0, 0, s, kAddress)) return failed();
            for (int k = 0; k < 3; ++k) {
                std::memset(s, 0, sizeof scratch_);
                std::memcpy(s, r.emailAddresses[k], sizeof r.emailAddresses[k]);
                if (bus::SendTelegram(0x9F, 0, k, s, kAddress)) return failed();
            }
            for (int k = 0; k < 2; ++k) {
                std::memset(s, 0, sizeof scratch_);
                // 30 bytes is the length at which ModemConfigAlarmDlg splits the info text.
                std::memcpy(s, k == 0 ? r.infoText1 : r.infoText2, 30);
                if (bus::SendTelegram(0x9B, 0, k, s, kAddress)) return failed();
            }
        }
    }
    setProgress(100);
    QString text = QStringLiteral("The bus controller was programmed successful!");
    if (zl4) {
        text +=
            QStringLiteral("\n\nThe bus controller starts first after \"Logout\" with the new configuration!"
                           "\n\nDo \"Logout\" now?");
        // Yes just sets a request flag; the session is not closed in this method.
        if (MessageBox(text, QStringLiteral("Information!"), MB_YESNO | MB_ICONINFORMATION) == IDYES)
            bus::sessionCloseRequest = 1;
    } else {
        if (IsGsm())
            text += QStringLiteral("\n\nPlease check the configuration of the GSM-Modem!\n(see Online-Help)");
        MessageBox(text, QStringLiteral("Information!"), MB_OK | MB_ICONINFORMATION);
    }
    // The message box is modal, so the bar stays at 100 until the user has answered it.
    setProgress(0);
}

// Each step can stop the ones after it: TCP/IP control must be enabled, the user must agree and
// the project must be saved before OnProgram starts.
void ModemConfigDlg::OnTransmitProject() {
    if (!Header().controlByTcpIp) {
        MessageBox(QStringLiteral("Please enable 'Control by TCP/IP' in the dialog 'Project data'!"),
                   QStringLiteral("Information"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (MessageBox(QStringLiteral("Save current data and transmit project on ZL 4?"),
                   QStringLiteral("Programming of ZL 4!"), MB_YESNO) != IDYES)
        return;
    if (project::untitled) {
        // The callback is optional. A project that is still untitled afterwards has no file to
        // save to, so nothing is transmitted.
        if (askSaveProjectPath) askSaveProjectPath();
        if (project::untitled) return;
    } else if (project::SaveToCurrentPath() != 1) {
        // Any result but 1 counts as not saved.
        return;
    }
    project::projectModified = 0;
    OnProgram();
}

void ModemConfigDlg::OnAlarm() {
    if (BusController().controllerType == 3) {
        MessageBox(QStringLiteral("Modul noch nicht integriert!"), QStringLiteral("Information!"));
        return;
    }
    // The sub-dialog works on the same record, so what was typed here is put there first.
    StoreModemFields();
    ModemConfigAlarmDlg dialog(this);
    dialog.exec();
}

void ModemConfigDlg::OnTimeParameters() {
    // Unlike the alarm dialog, this one opens for a ZL 4 as well.
    StoreModemFields();
    ModemConfigZeitPatDlg dialog(this);
    dialog.exec();
}
