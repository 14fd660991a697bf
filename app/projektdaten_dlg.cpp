/*
 * Edits the project-wide settings: showing the dialog copies the global project header and bus
 * controller record into the controls, and accepting it copies the controls back. Controller type,
 * modem type, TV norm and a lowered unit count do not wait for that. Their handlers act as soon as
 * the user picks, so leaving without accepting does not undo them. The enabling rules read
 * controller and modem type from the record, not from the combo boxes, so a handler has to store
 * its choice first and call ApplyEnablingRules afterwards. The rest of the program is reached
 * through hooks that may be empty.
 */
#include "app/projektdaten_dlg.h"

#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "project/controller_password.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "widgets/control_label.h"
#include "widgets/ip_address_edit.h"
#include "widgets/record_text_edit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

using namespace project;

namespace {

// Stands in when no runningTvNorm hook is set, and is the first entry of the norm list, so that
// list is never empty.
const QString kDefaultNorm = QStringLiteral("Norm B,G");

// An edit of a header text field of `fieldSize` bytes.
QLineEdit* TextEdit(int id, std::size_t fieldSize, QWidget* parent) {
    // The limit is the byte size of the record field the text is later copied to. Callers pass
    // sizeof of the member itself, so a resized field needs no change here.
    auto* edit = Numbered(new QLineEdit(parent), id);
    LimitToRecordField(edit, fieldSize);
    return edit;
}

// "s 3 and 4", "s 2, 3, 4 and 5" or " 4".
QString UnitList(int first, int last) {
    // The result is appended directly to the word "Base-unit" in the deletion question, so it has
    // to bring either the plural s or the leading blank.
    if (first == last) return QStringLiteral(" %1").arg(first);
    QStringList numbers;
    // The loop stops before last, which is added after "and": 2 to 5 joins "2, 3, 4" and then
    // appends 5.
    for (int n = first; n < last; ++n)
        numbers << QString::number(n);
    return QStringLiteral("s %1 and %2").arg(numbers.join(QStringLiteral(", "))).arg(last);
}

} // namespace

// One instance shared by all dialogs and created on first use. Its functions start out empty, so
// each caller here tests a hook before calling it.
ProjektdatenDlg::Hooks& ProjektdatenDlg::hooks() {
    static Hooks hooks;
    return hooks;
}

ProjektdatenDlg::ProjektdatenDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dialog153"));
    setWindowTitle(QStringLiteral("Project parameters"));

    // Customer
    auto* customer = new QGroupBox(QStringLiteral("Customer"), this);
    auto* customerForm = new QFormLayout(customer);
    name1_ = TextEdit(1169, sizeof ProjectHeader::customerName1, customer);
    name2_ = TextEdit(1170, sizeof ProjectHeader::customerName2, customer);
    street_ = TextEdit(1167, sizeof ProjectHeader::customerStreet, customer);
    city_ = TextEdit(1168, sizeof ProjectHeader::customerCity, customer);
    customerForm->addRow(LabelFor(QStringLiteral("Name 1:"), name1_, customer), name1_);
    customerForm->addRow(LabelFor(QStringLiteral("Name 2:"), name2_, customer), name2_);
    customerForm->addRow(LabelFor(QStringLiteral("Street:"), street_, customer), street_);
    customerForm->addRow(LabelFor(QStringLiteral("City:"), city_, customer), city_);

    // Head-end
    auto* headEnd = new QGroupBox(QStringLiteral("Head-end"), this);
    auto* headEndForm = new QFormLayout(headEnd);
    unitCount_ = Numbered(new QComboBox(headEnd), 1173);
    splitterCount_ = Numbered(new QComboBox(headEnd), 1176);
    tvNorm_ = Numbered(new QComboBox(headEnd), 1359);
    tvNorm_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    headEndForm->addRow(LabelFor(QStringLiteral("Number of base-units:"), unitCount_, headEnd), unitCount_);
    headEndForm->addRow(LabelFor(QStringLiteral("Number of SAT IF splitter:"), splitterCount_, headEnd),
                        splitterCount_);
    headEndForm->addRow(LabelFor(QStringLiteral("Channel spacing:"), tvNorm_, headEnd), tvNorm_);

    // Bus controller and modem
    auto* bus = new QGroupBox(QStringLiteral("Bus controller"), this);
    auto* busForm = new QFormLayout(bus);
    busController_ = Numbered(new QCheckBox(QStringLiteral("bus controller / bus system"), bus), 1171);
    busController_->setAccessibleName(AccessibleText(busController_->text()));
    controllerType_ = Numbered(new QComboBox(bus), 1357);
    modemType_ = Numbered(new QComboBox(bus), 1358);
    modemPort_ = Numbered(new QComboBox(bus), 1321);
    callNumber_ = TextEdit(1174, sizeof ProjectHeader::modemCallNumber, bus);
    identCode_ = TextEdit(1175, sizeof ProjectHeader::identificationCode, bus);
    identCode_->setEchoMode(QLineEdit::Password);
    busForm->addRow(busController_);
    busForm->addRow(LabelFor(QStringLiteral("Bus controller:"), controllerType_, bus), controllerType_);
    busForm->addRow(LabelFor(QStringLiteral("Type of modem:"), modemType_, bus), modemType_);
    busForm->addRow(LabelFor(QStringLiteral("Modem interface:"), modemPort_, bus), modemPort_);
    busForm->addRow(LabelFor(QStringLiteral("Modem call number:"), callNumber_, bus), callNumber_);
    busForm->addRow(LabelFor(QStringLiteral("Identification code:"), identCode_, bus), identCode_);

    // TCP/IP
    auto* tcp = new QGroupBox(QStringLiteral("TCP/IP"), this);
    auto* tcpForm = new QFormLayout(tcp);
    tcpIp_ = Numbered(new QCheckBox(QStringLiteral("Control by TCP/IP"), tcp), 1172);
    tcpIp_->setAccessibleName(AccessibleText(tcpIp_->text()));
    ip_ = Numbered(new IpAddressEdit(tcp), 1726);
    user_ = TextEdit(1177, sizeof ProjectHeader::controllerUser, tcp);
    password_ = TextEdit(1178, sizeof ProjectHeader::controllerPasswordSaved, tcp);
    password_->setEchoMode(QLineEdit::Password);
    savePassword_ = Numbered(new QCheckBox(QStringLiteral("Save password in project file"), tcp), 1179);
    savePassword_->setAccessibleName(AccessibleText(savePassword_->text()));
    tcpForm->addRow(tcpIp_);
    tcpForm->addRow(LabelFor(QStringLiteral("IP-Address:"), ip_, tcp), ip_);
    ip_->NameFields();
    tcpForm->addRow(LabelFor(QStringLiteral("Username:"), user_, tcp), user_);
    tcpForm->addRow(LabelFor(QStringLiteral("Password:"), password_, tcp), password_);
    tcpForm->addRow(savePassword_);

    auto* buttons = new QDialogButtonBox(this);
    // Close has the accept role and so runs accept(), which stores the fields. Escape goes to
    // QDialog::reject() instead and stores nothing more.
    Numbered(buttons->addButton(QStringLiteral("&Close"), QDialogButtonBox::AcceptRole), 1)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* grid = new QGridLayout();
    grid->addWidget(customer, 0, 0);
    grid->addWidget(headEnd, 1, 0);
    grid->addWidget(bus, 0, 1);
    grid->addWidget(tcp, 1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);

    // clicked and activated are emitted for user actions, not for setChecked or setCurrentIndex.
    // That is why OnInitDialog can fill the controls, and handlers can correct a combo box,
    // without starting these handlers.
    connect(busController_, &QCheckBox::clicked, this, &ProjektdatenDlg::OnBusControllerClicked);
    connect(tcpIp_, &QCheckBox::clicked, this, &ProjektdatenDlg::OnTcpIpClicked);
    connect(savePassword_, &QCheckBox::clicked, this, &ProjektdatenDlg::OnSavePasswordClicked);
    connect(controllerType_, &QComboBox::activated, this, &ProjektdatenDlg::OnControllerTypeChanged);
    connect(modemType_, &QComboBox::activated, this, &ProjektdatenDlg::OnModemTypeChanged);
    connect(tvNorm_, &QComboBox::activated, this, &ProjektdatenDlg::OnTvNormChanged);
    connect(unitCount_, &QComboBox::activated, this, &ProjektdatenDlg::OnUnitCountChosen);
    // The index alone cannot tell a chosen COM 1 from the entry a freshly filled list starts with,
    // so the choice itself is remembered for accept().
    connect(modemPort_, &QComboBox::activated, this, [this] { modemPortChosen_ = true; });
}

// Filled before the window is shown: looking up a stored password runs an
// event loop, and run from the show event that loop lets the window system's
// first, default geometry of the new window replace the dialog's laid-out size.
void ProjektdatenDlg::setVisible(bool visible) {
    // Filling happens on the change from hidden to visible. A further show of an open dialog must
    // not overwrite what the user has typed.
    if (visible && !isVisible()) OnInitDialog();
    QDialog::setVisible(visible);
}

// Modem type 2 has no entry in the modem list, which offers 0 and 1. The dialog can therefore keep
// this state but not create it, and choosing a modem ends it.
bool ProjektdatenDlg::IpGateway() const {
    return BusController().controllerType == 2 && BusController().modemType == 2;
}

// Type 3 is the list entry "ZL 4". Both tests read the record, so the answer changes as soon as a
// type handler has stored a new value.
bool ProjektdatenDlg::TcpCapable() const {
    return BusController().controllerType == 3 || IpGateway();
}

void ProjektdatenDlg::OnInitDialog() {
    filling_ = true;
    const ProjectHeader& header = Header();
    const BusControllerRecord& controller = BusController();

    // 1. Lists
    modemPort_->clear();
    // The entry index is one less than the stored port: port 3 is "COM 3" at index 2. Reading
    // subtracts 1 and accept() adds it again.
    for (int p = 1; p <= 50; ++p)
        modemPort_->addItem(QStringLiteral("COM %1").arg(p));
    unitCount_->clear();
    splitterCount_->clear();
    for (int n = 0; n <= kMaxUnits; ++n) {
        unitCount_->addItem(QString::number(n));
        splitterCount_->addItem(QString::number(n));
    }
    controllerType_->clear();
    controllerType_->addItems({"ZL 1", "ZL 2", "ZL 3", "ZL 4"});
    // A preset that remains when the stored type is above 3 and so has no entry. accept() then
    // stores this index.
    controllerType_->setCurrentIndex(1);
    modemType_->clear();
    modemType_->addItems({"analog Modem", "GSM Modem"});
    modemType_->setCurrentIndex(0);

    // 2. Norms
    FillTvNorms();

    // 3. Fields
    unitCount_->setCurrentIndex(std::clamp<int>(header.unitCount, 0, kMaxUnits));
    splitterCount_->setCurrentIndex(std::min<int>(header.splitterCount, kMaxSplitters));
    name1_->setText(platform::FieldText(header.customerName1));
    name2_->setText(platform::FieldText(header.customerName2));
    street_->setText(platform::FieldText(header.customerStreet));
    city_->setText(platform::FieldText(header.customerCity));
    busController_->setChecked(header.busControllerPresent != 0);
    // The combo shows the stored model also while the check box is off, so
    // that what the rules below test is what the user sees.
    if (controller.controllerType <= 3) controllerType_->setCurrentIndex(controller.controllerType);
    callNumber_->setText(QString()); // also takes back the modified marks
    identCode_->setText(QString());
    modemPortChosen_ = false;
    // Decides whether accept() may write the modem fields back unconditionally. With controller
    // type 1 and a bus controller present they are shown; with type 3, the gateway or no bus
    // controller they stay blank, and storing those blanks would erase the record's values.
    modemShown_ = header.busControllerPresent && controller.controllerType != 3 && !IpGateway();
    if (modemShown_) {
        if (controller.modemType <= 1) modemType_->setCurrentIndex(controller.modemType);
        if (header.modemPort >= 1 && header.modemPort <= 50)
            modemPort_->setCurrentIndex(header.modemPort - 1);
        callNumber_->setText(platform::FieldText(header.modemCallNumber));
        identCode_->setText(platform::FieldText(header.identificationCode));
    }
    if (IpGateway()) modemType_->setCurrentIndex(-1); // the gateway has no modem of its own
    tcpIp_->setChecked(header.controlByTcpIp != 0);
    ip_->SetAddress(platform::FieldText(header.controllerIp));
    user_->setText(platform::FieldText(header.controllerUser));
    savePassword_->setChecked(header.savePassword != 0);
    password_->clear();
    // The address and user name must already be in their edits, since together they are the key
    // for looking up the stored password. The record's own password field takes precedence when it
    // is not empty.
    if (header.savePassword) {
        QString password = platform::FieldText(header.controllerPasswordSaved); // older project files
        if (password.isEmpty()) LoadControllerPassword(ip_->Address(), user_->text(), &password);
        // Cut to 15 characters because accept() hands over a password only when it is shorter than
        // 16.
        password_->setText(password.left(15));
    }
    filling_ = false;

    // 4.
    ApplyEnablingRules();
}

void ProjektdatenDlg::FillTvNorms() {
    // Kept apart from the combo box because the norm in effect need not be among the files found.
    // accept() stores this string, not the text shown.
    normInEffect_ = hooks().runningTvNorm ? hooks().runningTvNorm() : kDefaultNorm;
    tvNorm_->clear();
    tvNorm_->addItem(kDefaultNorm);
    tvNorm_->setEnabled(false);
    QDir dir(programDirectory);
    const QStringList files =
        dir.entryList({QStringLiteral("*.tvn")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    bool first = true;
    for (const QString& file : files) {
        if (!file.endsWith(QStringLiteral(".tvn"), Qt::CaseInsensitive)) continue;
        // The name ends at the first dot, so "abc.x.tvn" gives "abc". Two files can thus give the
        // same name, which is why the list is searched before adding.
        const QString base = file.section('.', 0, 0);
        const bool qualifies = base.size() >= 2 && base.size() <= 20;
        if (first && qualifies) tvNorm_->setEnabled(true);
        first = false;
        if (qualifies && tvNorm_->findText(base, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0)
            tvNorm_->addItem(base);
    }
    // Compared exactly, including case. If the norm is not listed, the box stays on the default
    // entry while normInEffect_ keeps the real name.
    const int running = tvNorm_->findText(normInEffect_, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (running >= 0) tvNorm_->setCurrentIndex(running);
}

void ProjektdatenDlg::ApplyEnablingRules() {
    const bool bus = busController_->isChecked();
    // Taken from the record, which holds the user's latest choice because OnControllerTypeChanged
    // stores it before calling this.
    const int type = BusController().controllerType;
    const bool gateway = IpGateway();
    const bool tcpCapable = TcpCapable();

    controllerType_->setEnabled(bus);
    // Stays enabled for the gateway, so that the user can switch from it to a modem.
    modemType_->setEnabled(bus && type != 3);
    identCode_->setEnabled(bus && type != 3);
    modemPort_->setEnabled(bus && type != 3 && !gateway);
    callNumber_->setEnabled(bus && type != 3 && !gateway);
    tcpIp_->setEnabled(tcpCapable);
    // Has to be set before the login fields below, which take over its enabled state.
    ip_->setEnabled(tcpCapable && tcpIp_->isChecked());
    // The gateway is reached by address without a login, so these three stay off even when TCP/IP
    // control is ticked.
    if (gateway) {
        user_->setEnabled(false);
        password_->setEnabled(false);
        savePassword_->setEnabled(false);
    } else {
        user_->setEnabled(ip_->isEnabled());
        savePassword_->setEnabled(ip_->isEnabled());
        // A password can be typed only if it is to be saved. With TCP/IP ticked but saving off,
        // user name and check box are enabled and the password is not.
        password_->setEnabled(ip_->isEnabled() && savePassword_->isChecked());
    }
}

void ProjektdatenDlg::OnBusControllerClicked() {
    ApplyEnablingRules();
}
void ProjektdatenDlg::OnTcpIpClicked() {
    ApplyEnablingRules();
}

void ProjektdatenDlg::OnSavePasswordClicked() {
    // The field is about to be disabled, so a password left in it could no longer be removed by
    // the user.
    if (!savePassword_->isChecked()) password_->clear();
    ApplyEnablingRules();
}

void ProjektdatenDlg::OnControllerTypeChanged(int index) {
    // Stored at once because IpGateway and TcpCapable read the record. Picking "ZL 4" stores 3,
    // which turns the modem fields off and the TCP/IP box on.
    if (index >= 0 && index <= 3) BusController().controllerType = uint8_t(index);
    ApplyEnablingRules();
}

void ProjektdatenDlg::OnModemTypeChanged(int index) {
    // An index outside the two entries is ignored, so a stored gateway value of 2 is not
    // overwritten by the empty selection of -1.
    if (index >= 0 && index <= 1) BusController().modemType = uint8_t(index);
    ApplyEnablingRules();
}

void ProjektdatenDlg::OnTvNormChanged(int index) {
    if (index < 0) return;
    const QString chosen = tvNorm_->itemText(index);
    // The hook may answer with a different norm than the one asked for. Its answer is what counts,
    // and the box is set to it below.
    normInEffect_ = hooks().chooseTvNorm ? hooks().chooseTvNorm(chosen) : chosen;
    const int shown = tvNorm_->findText(normInEffect_, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (shown >= 0) tvNorm_->setCurrentIndex(shown);
}

void ProjektdatenDlg::OnUnitCountChosen(int index) {
    ProjectHeader& header = Header();
    // The record still holds the count from before the choice, while the combo box already shows
    // the new one.
    const int count = std::clamp<int>(header.unitCount, 0, kMaxUnits);
    // The index equals the chosen count. An unchanged or higher count deletes nothing and is
    // stored later by accept().
    if (index < 0 || index >= count) return;
    // Units are numbered from 1 for the user: going from 5 to 2 asks about units 3, 4 and 5.
    const QString text = QStringLiteral("The configuration data of the Base-unit") +
                         UnitList(index + 1, count) + QStringLiteral(" will be deleted!\n\nDo continue?");
    if (platform::MessageBox(text, QStringLiteral("Possible loss of data!"),
                             platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES) {
        // Anything but Yes puts the old count back, as accept() would otherwise store the lower
        // one without the units having been cleared.
        unitCount_->setCurrentIndex(count);
        return;
    }
    // Records are indexed from 0, so going from 5 to 2 clears the records 2, 3 and 4.
    for (int u = index; u < count; ++u)
        std::memset(&Unit(u), 0, sizeof(BaseUnitRecord));
    projectModified = 1;
    // Stored right away, so that the count matches the cleared records and a second reduction
    // starts from the new value.
    header.unitCount = index;
}

// The order matters: the controller and modem types are stored before TcpCapable() is asked, and
// the old address and user are read before they are overwritten.
void ProjektdatenDlg::accept() {
    ProjectHeader& header = Header();
    BusControllerRecord& controller = BusController();

    // 1. Customer and counts
    platform::SetFieldText(header.customerName1, name1_->text());
    platform::SetFieldText(header.customerName2, name2_->text());
    platform::SetFieldText(header.customerStreet, street_->text());
    platform::SetFieldText(header.customerCity, city_->text());
    // No selection gives -1, which counts as 0.
    header.unitCount = std::max(unitCount_->currentIndex(), 0);
    header.splitterCount = uint8_t(std::max(splitterCount_->currentIndex(), 0));
    if (header.splitterCount == 0)
        for (auto& splitter : g_project.splitters)
            splitter.busAddress = 0;
    // A project keeps at least one device: with neither units nor splitters it gets one base unit.
    if (header.unitCount == 0 && header.splitterCount == 0) header.unitCount = 1;

    // 2. Bus controller and modem
    header.busControllerPresent = busController_->isChecked() ? 1 : 0;
    autoBusAddresses = header.busControllerPresent;
    if (controllerType_->currentIndex() >= 0)
        controller.controllerType = uint8_t(controllerType_->currentIndex());
    // Modem fields the dialog did not show (a ZL 4, the gateway, no bus
    // system) keep the record's values unless the user set them: a modem type
    // chosen was stored at once, a port chosen or a text typed is stored now.
    if (modemShown_ && modemType_->currentIndex() >= 0)
        controller.modemType = uint8_t(modemType_->currentIndex());
    if (modemShown_ || modemPortChosen_)
        header.modemPort = uint8_t(std::max(modemPort_->currentIndex(), 0) + 1);
    if (modemShown_ || callNumber_->isModified())
        platform::SetFieldText(header.modemCallNumber, callNumber_->text());
    if (modemShown_ || identCode_->isModified())
        platform::SetFieldText(header.identificationCode, identCode_->text());

    // 3. Address; a session with another controller, or one no longer
    // reached over TCP/IP, ends now.
    const QString oldIp = platform::FieldText(header.controllerIp);
    // The session is closed while the record still holds the old address; the new one is written
    // afterwards.
    const QString newIp = ip_->Address();
    if ((newIp != oldIp || !TcpCapable()) && hooks().controllerSessionOpen &&
        hooks().controllerSessionOpen() && hooks().closeControllerSession)
        hooks().closeControllerSession();
    // Needed below to forget the password stored under the previous login.
    const QString oldUser = platform::FieldText(header.controllerUser);
    platform::SetFieldText(header.controllerIp, newIp);

    // 4.
    header.controlByTcpIp = TcpCapable() && tcpIp_->isChecked() ? 1 : 0;

    // 5. Login. The password goes to the user's key store, never into the
    // project file.
    if (user_->text().size() < 16) platform::SetFieldText(header.controllerUser, user_->text());
    // Read back from the record, because a name of 16 or more characters was not taken over and
    // the previous one still applies. The password is filed under the name the record really
    // holds.
    const QString user = platform::FieldText(header.controllerUser);
    header.savePassword = savePassword_->isChecked() ? 1 : 0;
    // A password that an older project file brought along is wiped here. OnInitDialog has put it
    // in the edit, so with saving ticked it moves to the key store.
    std::memset(header.controllerPasswordSaved, 0, sizeof header.controllerPasswordSaved);
    if (!header.savePassword) {
        // Both logins are forgotten, since address or user may have been changed in the same visit
        // and either pair may have an entry.
        ForgetControllerPassword(oldIp, oldUser);
        ForgetControllerPassword(newIp, user);
    } else if (password_->text().size() < 16) {
        StoreControllerPassword(newIp, user, password_->text());
    }

    // 6.
    platform::SetFieldText(header.tvNormName, normInEffect_);
    QDialog::accept();
}
