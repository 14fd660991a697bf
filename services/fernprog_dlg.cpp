/*
 * Runs a modem call from a window that stays usable meanwhile. OnCall checks the input and starts
 * a chain of one-shot timer steps, in which OnTimer sends the setup commands, dials, and has the
 * identification code checked by telegram. Once the code is accepted, a second timer watches for
 * idle time and ends the call through TerminateConnection. The call button dials, cancels or hangs
 * up, depending on dialStep_, connected_ and inModemCommand_. Because modem commands can wait
 * while events are handled, the window may be retired in the middle of one, so retired_ is tested
 * after such waits and Busy delays the deletion.
 */
#include "services/fernprog_dlg.h"

#include "link/send_telegram.h"
#include "link/transport.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/keys.h"
#include "platform/messagebox.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "widgets/control_label.h"
#include "widgets/record_text_edit.h"
#include "widgets/wait_cancel_button.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSerialPort>
#include <QTimer>
#include <QVBoxLayout>
#include <cstring>

using namespace platform;
using project::Header;

namespace {

const QString kCallText = QStringLiteral(">>> &Call Head-End! <<<");
const QString kDisconnectText = QStringLiteral(">>> &Disconnect Online connection! <<<");
constexpr int kIdleLimit = 28; // ticks of 10 s: the line is dropped after 280 s without a telegram

} // namespace

FernprogDlg::FernprogDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dialog152"));
    setWindowTitle(QStringLiteral("Remote programming"));
    setModal(false);

    port_ = Numbered(new QComboBox(this), 1322);
    number_ = Numbered(new QLineEdit(this), 1165);
    number_->setMaxLength(30);
    codeEdit_ = Numbered(new QLineEdit(this), 1166);
    LimitToRecordField(codeEdit_, sizeof code_);
    codeEdit_->setEchoMode(QLineEdit::Password);
    // One button serves for dialling and hanging up. Its caption follows the state and is changed
    // through setCallText, so that the accessible name changes with it.
    call_ = Numbered(new QPushButton(this), 4);
    setCallText(kCallText);
    status_ = Numbered(new QLabel(this), 1164);
    progress_ = Numbered(new QProgressBar(this), 1163);
    auto* close = Numbered(new QPushButton(QStringLiteral("&Close"), this), 1);
    close->setAccessibleName(AccessibleText(close->text()));

    auto* form = new QFormLayout;
    form->addRow(LabelFor(QStringLiteral("Modem Interface:"), port_, this), port_);
    form->addRow(LabelFor(QStringLiteral("Modem call number:"), number_, this), number_);
    form->addRow(LabelFor(QStringLiteral("Identification code:"), codeEdit_, this), codeEdit_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(call_);
    layout->addWidget(status_);
    layout->addWidget(progress_);
    layout->addWidget(close, 0, Qt::AlignRight);

    timer113_ = new QTimer(this);
    timer113_->setObjectName(QStringLiteral("timer113"));
    // Each dial step starts this timer again when it has succeeded, so a failed or cancelled step
    // ends the chain simply by not restarting it.
    timer113_->setSingleShot(true);
    timer102_ = new QTimer(this);
    timer102_->setObjectName(QStringLiteral("timer102"));
    connect(timer113_, &QTimer::timeout, this, [this] { OnTimer(113); });
    connect(timer102_, &QTimer::timeout, this, [this] { OnTimer(102); });
    connect(call_, &QPushButton::clicked, this, [this] {
        // While a modem command waits, a press only cancels that wait.
        callPushed_ = inModemCommand_;
        // inModemCommand_ is true while OnTimer works through a dial step. Calling OnCall then
        // would start a hang-up inside the command that is still waiting, so the press is only
        // recorded and the step acts on it afterwards.
        if (!inModemCommand_) OnCall();
    });
    connect(close, &QPushButton::clicked, this, &FernprogDlg::accept);
    // These two callbacks tie the modem link to callPushed_: one clears a recorded press, the
    // other reports it.
    callButton_.reset = [this] { callPushed_ = false; };
    callButton_.pushed = [this] { return callPushed_; };

    // OnInitDialog
    for (int n = 1; n <= 50; ++n)
        port_->addItem(QStringLiteral("COM %1").arg(n));
    // The project stores the port number from 1, the combo counts from 0. A stored 3 selects index
    // 2, "COM 3"; a value outside 1 to 50 falls back to "COM 1".
    const int port = Header().modemPort;
    port_->setCurrentIndex(port >= 1 && port <= 50 ? port - 1 : 0);
    move(500, 100);
    progress_->setRange(0, 100);
    progress_->setValue(0);
    if (Header().modemCallNumber[0]) {
        number_->setText(FieldText(Header().modemCallNumber));
        codeEdit_->setText(FieldText(Header().identificationCode));
    } else {
        status_->setText(QStringLiteral("Please enter the call number!"));
    }
}

FernprogDlg::~FernprogDlg() = default;

// Counts the modem waits in progress for as long as an instance lives. The instances nest, for
// example when a dial step in OnTimer ends in TerminateConnection, and only the outermost one
// brings the count to 0. If the window was retired in the meantime, that is the moment its
// deletion is scheduled, so code further down the stack never works on a deleted dialog.
class FernprogDlg::Busy {
public:
    explicit Busy(FernprogDlg* dialog) : dialog_(dialog) { ++dialog_->busy_; }
    ~Busy() {
        if (--dialog_->busy_ == 0 && dialog_->retired_) dialog_->deleteLater(); // after the wait's caller
    }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    FernprogDlg* dialog_;
};

void FernprogDlg::Retire() {
    retired_ = true;
    // The pointer is dropped first because a running wait may still end in setOnline(0), which
    // would otherwise write to a flag the owner may no longer keep.
    onlineFlag_ = nullptr;
    timer113_->stop();
    timer102_->stop();
    hide();
    // With a wait in progress the deletion is left to the last Busy instance.
    if (busy_ == 0) deleteLater();
}

// The dialog's own state, the owner's flag and the project-wide flag are changed together, and the
// signal comes last so that a receiver reads the new values.
void FernprogDlg::setOnline(int value) {
    connected_ = value;
    if (onlineFlag_) *onlineFlag_ = value;
    project::modemOnline = value;
    Q_EMIT onlineChanged();
}

// Does one of three things: cancels a dial sequence in progress, hangs up an existing connection,
// or checks the input and starts dialling. Apart from the button it is also called by OnTimer to
// cancel a step, which works because dialStep_ still holds that step's number.
void FernprogDlg::OnCall() {
    if (dialStep_ >= 1 && dialStep_ <= 4) {
        // The pending step must not fire while the modem is being hung up.
        timer113_->stop();
        TerminateConnection();
        return;
    }
    if (connected_) {
        TerminateConnection();
        return;
    }
    // A combo without a selection gives -1, so the sum is 0 and the clamp turns it into port 1.
    const uint8_t port = uint8_t(std::clamp(port_->currentIndex() + 1, 1, 50));
    Header().modemPort = port;
    std::snprintf(project::modemPortName, sizeof project::modemPortName, "COM%u", unsigned(port));
    const QByteArray number = ToCp1252(number_->text());
    // The limit applies to the converted bytes and is tighter than the 30 characters the field
    // takes in. At most 15 bytes reach callNumber_, which has been zeroed and therefore stays
    // terminated.
    if (number.size() >= 16) {
        MessageBox(QStringLiteral("The call number is invalid!"), QStringLiteral("Error!"),
                   MB_OK | MB_ICONWARNING);
        return;
    }
    std::memset(callNumber_, 0, sizeof callNumber_);
    std::memcpy(callNumber_, number.constData(), size_t(number.size()));
    if (number.isEmpty())
        MessageBox(QStringLiteral("Please enter the call number!"), QStringLiteral("Data missing!"),
                   MB_OK | MB_ICONWARNING);
    SetFieldText(code_, codeEdit_->text());
    if (!code_[0]) {
        MessageBox(QStringLiteral("Please enter the identification code!"), QStringLiteral("Information"),
                   MB_OK | MB_ICONWARNING);
        codeEdit_->setFocus();
        return;
    }
    // CheckModemPort: the port must open before the sequence starts.
    const QString name = QString::fromLatin1(project::modemPortName);
    // Opened only as a test and closed again at once. When the test fails, dialStep_ stays 0 and
    // the timer is not started, so the next press begins from the start.
    QSerialPort probe(bus::SerialDevicePath(project::modemPortName));
    if (!probe.open(QIODevice::ReadWrite)) {
        MessageBox(name + QStringLiteral(" cannot be opened!"), QStringLiteral("Interface Error!"),
                   MB_OK | MB_ICONWARNING);
        status_->clear();
    } else {
        probe.close();
        setCallText(kDisconnectText);
        status_->setText(QStringLiteral("Modem initialisation..."));
        dialStep_ = 1;
        // The wait scales with WaitScale(); the lower bound of 1 ms keeps a very small scale from
        // giving a zero interval.
        timer113_->start(std::max(1, int(1000 * WaitScale())));
    }
    progress_->setValue(0);
    call_->setEnabled(true);
    bus::CloseModemPort();
}

void FernprogDlg::setCallText(const QString& text) {
    call_->setText(text);
    call_->setAccessibleName(AccessibleText(text)); // what a screen reader says is what the button shows
}

// Puts the window back to idle after a failed or finished attempt. It leaves connected_ alone, so
// once the line is online setOnline(0) has to run before it.
void FernprogDlg::resetCall() {
    setCallText(kCallText);
    call_->setEnabled(true);
    progress_->setValue(0);
    status_->clear();
    bus::CloseModemPort();
    dialStep_ = 0;
    timer113_->stop();
}

// Serves both timers: 102 is the idle watch of an established connection, 113 carries out the next
// dial step.
void FernprogDlg::OnTimer(int id) {
    if (id == 102) {
        // Every tick sets the watch flag to 1, and finding it at 0 means there was traffic since.
        // The flag also starts at 1, so without any telegram the first tick already counts 1 and
        // the 28th reaches the limit, after 280 s at a scale of 1.
        if (project::modemIdleWatch == 0) {
            idleCount_ = 0; // a telegram went out since the last tick
        } else if (++idleCount_ >= kIdleLimit) {
            showNormal();
            TerminateConnection();
            // The window may have been let go while the modem was hanging up, and then no message
            // should appear for it.
            if (retired_) return;
            MessageBox(
                QStringLiteral("The Online connection was terminated!\n\n(No transmission in the last 5 "
                               "minutes.)"),
                QStringLiteral("Information!"), MB_OK | MB_ICONWARNING);
            return;
        }
        project::modemIdleWatch = 1;
        return;
    }
    if (id != 113) return;
    timer113_->stop();
    // Covers the whole step including the dialling, so a Retire() during any of its waits cannot
    // delete the dialog under this function.
    const Busy busy(this);
    callPushed_ = false;
    inModemCommand_ = true;
    // The step has many exits, and a flag left at true would make the call button ineffective from
    // then on.
    const auto done = qScopeGuard([this] { inModemCommand_ = false; });
    const int interval = std::max(1, int(1000 * WaitScale()));
    QByteArray none;
    // The call button's press is let through the command's waits: it ends
    // the wait it falls in, and the sequence stops there.
    auto command = [&](int code) {
        const InputPassThrough callButton(PressesOf(call_));
        // A press or a Retire() can arrive during a command that still succeeds, so the result
        // code alone is not enough to go on.
        return bus::SendModemCommand(&callButton_, code, none) == bus::kResultOk && !callPushed_ && !retired_;
    };
    // A step that failed resets the window; one the user stopped hangs up; a
    // window let go in the wait only lets the line go.
    auto stop = [this] {
        if (retired_) return bus::CloseModemPort();
        // After a press OnCall finds dialStep_ between 1 and 4 and therefore hangs up rather than
        // dialling anew.
        callPushed_ ? OnCall() : resetCall();
    };
    // Steps 1 to 3 each send their setup commands, move the progress bar on by 15 and schedule the
    // next step. Step 4 leaves the switch and dials; any other value means that no sequence is
    // running.
    switch (dialStep_) {
    case 1:
        progress_->setValue(15);
        if (!command(bus::kModemEchoOn) || !command(bus::kModemResultCodesOn)) return stop();
        dialStep_ = 2;
        timer113_->start(interval);
        return;
    case 2:
        progress_->setValue(30);
        if (!command(bus::kModemIgnoreDtr)) return stop();
        dialStep_ = 3;
        timer113_->start(interval);
        return;
    case 3:
        progress_->setValue(45);
        if (!command(bus::kModemExtendedResults)) return stop();
        dialStep_ = 4;
        timer113_->start(interval);
        return;
    case 4:
        break;
    default:
        return;
    }
    // From here on there is no step left to cancel, so the button is locked until the dialling has
    // either failed or brought up the line.
    call_->setEnabled(false);
    dialStep_ = 0;
    status_->setText(QStringLiteral("Head-End is calling..."));
    progress_->setValue(60);
    // Carries the number into the command and the modem's answer out of it.
    QByteArray line(callNumber_);
    if (bus::SendModemCommand(&callButton_, bus::kModemDial, line) != bus::kResultOk) return resetCall();
    if (retired_) return bus::CloseModemPort();
    // The answer replaces the number. That does no harm to a later call, since OnCall fills the
    // buffer from the input field each time. At most 50 bytes are copied, which leaves the
    // terminating zero in place.
    std::memset(callNumber_, 0, sizeof callNumber_);
    std::memcpy(callNumber_, line.constData(),
                size_t(std::min<qsizetype>(line.size(), sizeof callNumber_ - 1)));
    // Only the first seven characters are compared, without regard to case, so an answer with a
    // speed appended such as "CONNECT 9600" counts as well. "busy" has to be the whole answer
    // apart from surrounding blanks.
    if (line.left(7).compare("connect", Qt::CaseInsensitive) != 0) {
        if (line.trimmed().compare("busy", Qt::CaseInsensitive) == 0)
            MessageBox(QStringLiteral("The remote subscriber is busy!"), QStringLiteral("Information!"),
                       MB_OK | MB_ICONWARNING);
        else
            MessageBox(QStringLiteral("The online connection could not established!"),
                       QStringLiteral("Error!"), MB_OK | MB_ICONWARNING);
        return resetCall();
    }
    // The connection counts as online before the code has been checked. Every failure after this
    // point must therefore end in hangUpAfterWrongCode or TerminateConnection, which take the
    // state back; resetCall alone would leave it at 1.
    setOnline(1);
    status_->setText(QStringLiteral("*** Online connection! ***"));
    progress_->setValue(100);
    setCallText(kDisconnectText);
    call_->setEnabled(true);

    uint8_t data[8] = {};
    // The telegram takes eight bytes, one less than code_ holds.
    std::memcpy(data, code_, 8);
    int result;
    {
        // A wrong code is refused (0xE0) and told below as such.
        const bus::RefusalIsAnswer wrongCode;
        result = bus::SendTelegram(0x92, 0, 0, data, bus::kBusControllerAddress);
    }
    // The line is up by now, so a retired window must hang up properly and not just close the
    // port.
    if (retired_) return TerminateConnection();
    if (result == bus::kResultOk) {
        // The idle watch starts afresh, as the previous call may have left a count behind.
        idleCount_ = 0;
        project::modemIdleWatch = 1;
        timer102_->start(std::max(1, int(10000 * WaitScale())));
        showMinimized();
        return;
    }
    // Only a controller that accepted the code keeps the line: a time-out or a
    // garbled answer proves nothing.
    hangUpAfterWrongCode(result == 0xE0
                             ? QStringLiteral("The entered identification code is invalid!\n\nThe "
                                              "online connection was disconnected!")
                             : QStringLiteral("The identification code could not be checked!\n\nThe "
                                              "online connection was disconnected!"));
}

// Ends a call whose code was not accepted. The results of the escape and hang-up commands are
// ignored on purpose: the window goes offline whatever the modem answers. In contrast,
// TerminateConnection stays connected when the escape fails.
void FernprogDlg::hangUpAfterWrongCode(const QString& text) {
    const Busy busy(this);
    bus::WaitInterruptible(2000);
    progress_->setValue(35);
    status_->setText(QStringLiteral("Online connection is disconnected..."));
    QByteArray none;
    bus::SendModemCommand(&callButton_, bus::kModemEscape, none);
    progress_->setValue(70);
    bus::SendModemCommand(&callButton_, bus::kModemHangUp, none);
    setCallText(kCallText);
    setOnline(0);
    status_->setText(QStringLiteral("*** Wrong idendification code! ***"));
    progress_->setValue(100);
    // Shown before resetCall, which clears the status text and the progress bar, so both remain
    // visible behind the message.
    if (!retired_) MessageBox(text, QStringLiteral("Information!"), MB_OK | MB_ICONWARNING);
    resetCall();
}

// Ends an established call as well as a dial sequence that was broken off. It waits for the modem,
// so callers have to check retired_ before they use the window any further.
void FernprogDlg::TerminateConnection() {
    const Busy busy(this);
    timer102_->stop();
    call_->setEnabled(false);
    status_->setText(QStringLiteral("Online connection is terminated..."));
    progress_->setValue(35);
    QByteArray none;
    // A Hayes modem on line takes commands only after the escape has brought it out of data mode,
    // so the hang-up has to come second. If the escape fails, connected_ and dialStep_ keep their
    // values, and the next press of the button leads here again.
    if (bus::SendModemCommand(&callButton_, bus::kModemEscape, none) != bus::kResultOk) {
        bus::CloseModemPort();
        if (retired_) return;
        MessageBox(QStringLiteral("Error by termination of the Online connection!"), QStringLiteral("Error!"),
                   MB_OK | MB_ICONWARNING);
        call_->setEnabled(true);
        return;
    }
    progress_->setValue(70);
    bus::SendModemCommand(&callButton_, bus::kModemHangUp, none);
    setCallText(kCallText);
    dialStep_ = 0;
    setOnline(0);
    status_->setText(QStringLiteral("No Online connection!"));
    progress_->setValue(0);
    call_->setEnabled(true);
    bus::CloseModemPort();
}

// Does not call the base class, so the dialog's own finished signal is not sent; the owner learns
// of the closing through closed(). The entered code is kept in code_, which reject() does not do.
void FernprogDlg::accept() {
    if (connected_) {
        MessageBox(QStringLiteral("Please terminate the online connection first!"),
                   QStringLiteral("Information!"), MB_OK | MB_ICONWARNING);
        return;
    }
    SetFieldText(code_, codeEdit_->text());
    hide();
    Q_EMIT closed();
}

void FernprogDlg::reject() {
    // Escape and the window's close box arrive here, so they too are refused while the line is up.
    if (connected_) {
        MessageBox(QStringLiteral("Please terminate the Online connection first!"),
                   QStringLiteral("Information!"), MB_OK | MB_ICONWARNING);
        return;
    }
    timer102_->stop();
    hide();
    Q_EMIT closed();
}
