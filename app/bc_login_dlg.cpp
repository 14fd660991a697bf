/*
 * Asks for a bus controller's address and credentials and hands them back through the LoginMembers
 * that the caller passed by reference. Run() builds and executes the dialog, showEvent() copies
 * the members into the fields and picks where typing starts, and accept() checks the fields and
 * copies them back before closing. A 10 ms timer started by showEvent() carries the focus change
 * and the optional automatic confirmation, so both run from the event loop and not inside the show
 * event.
 */
#include "app/bc_login_dlg.h"

#include "platform/messagebox.h"
#include "project/project_record.h"
#include "widgets/control_label.h"
#include "widgets/ip_address_edit.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {
bool IpGateway() {
    return project::BusController().controllerType == 2 && project::BusController().modemType == 2;
}
} // namespace

BC_Login::BC_Login(bus::LoginMembers& members, QWidget* parent) : QDialog(parent), members_(members) {
    setObjectName(QStringLiteral("dialog244"));
    setWindowTitle(QStringLiteral("Buscontroller User-Login"));
    ip_ = Numbered(new IpAddressEdit(this), 1857);
    user_ = Numbered(new QLineEdit(this), 1855);
    user_->setMaxLength(15);
    password_ = Numbered(new QLineEdit(this), 1856);
    password_->setMaxLength(15);
    password_->setEchoMode(QLineEdit::Password);
    // A saved password stands in the field, hidden: whatever
    // way the field is entered, typing replaces it instead of adding to it.
    password_->installEventFilter(this);

    auto* form = new QFormLayout;
    form->addRow(LabelFor(QStringLiteral("IP-Address:"), ip_, this), ip_);
    ip_->NameFields();
    form->addRow(LabelFor(QStringLiteral("User name:"), user_, this), user_);
    passwordLabel_ = LabelFor(QStringLiteral("Password:"), password_, this);
    form->addRow(passwordLabel_, password_);

    auto* buttons = new QDialogButtonBox(this);
    Numbered(buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole), 1)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &BC_Login::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    timer106_ = new QTimer(this);
    timer106_->setObjectName(QStringLiteral("timer106"));
    timer106_->setInterval(10);
    connect(timer106_, &QTimer::timeout, this, &BC_Login::OnTimer);
}

void BC_Login::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, such as a restore after minimising;
    // refilling the fields then would overwrite what has been typed.
    if (event->spontaneous()) return;
    // OnInitDialog
    if (IpGateway()) {
        setWindowTitle(QStringLiteral("ZL 3 (IP-Gateway) Login"));
        // Once disabled, the user field is passed over as focus target, and accept() stores an
        // empty name.
        user_->setEnabled(false);
        passwordLabel_->setText(QStringLiteral("Ident.-Code:"));
        password_->setAccessibleName(QStringLiteral("Ident.-Code"));
    }
    user_->setText(members_.user.left(15));
    password_->setText(members_.password.left(15));
    if (!members_.ip.isEmpty()) ip_->SetAddress(members_.ip);
    // Only this branch starts the timer, so autoConfirm has no effect here while the address is
    // blank or 0.0.0.0.
    if (!ip_->IsBlank() && ip_->Address() != QLatin1String("0.0.0.0")) {
        // The first empty field, else the password: a known user is never
        // lengthened by the password typed into its field.
        focusTarget_ = user_->text().isEmpty() && user_->isEnabled() ? user_ : password_;
        timer106_->start();
    } else {
        // No address to reach: it is the field to fill, and typing replaces a zero shown.
        ip_->Field(0)->setFocus();
        ip_->Field(0)->selectAll();
    }
}

bool BC_Login::eventFilter(QObject* watched, QEvent* event) {
    if (watched == password_) {
        if (event->type() == QEvent::FocusIn) {
            // Focus gained by a mouse press arrives before the press itself, which would place the
            // cursor and drop a selection made here. The flag puts the selection off until the
            // release; a later click in the focused field finds it false and just places the
            // cursor.
            selectPasswordOnRelease_ = static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason;
            if (!selectPasswordOnRelease_) password_->selectAll();
        } else if (event->type() == QEvent::MouseButtonRelease && selectPasswordOnRelease_) {
            // After the press has placed the cursor.
            selectPasswordOnRelease_ = false;
            password_->selectAll();
        }
    }
    return QDialog::eventFilter(watched, event);
}

void BC_Login::OnTimer() {
    // QTimer repeats until stopped; this makes it fire once per showing.
    timer106_->stop();
    if (focusTarget_) {
        focusTarget_->setFocus();
        focusTarget_->selectAll(); // typing replaces what the field holds
    }
    if (members_.autoConfirm) {
        // Cleared in the caller's members before accept(), so that after a refused login the
        // dialog waits for the user.
        members_.autoConfirm = false;
        accept();
    }
}

void BC_Login::accept() {
    const QString address = ip_->Address();
    const bool zl4 = project::BusController().controllerType == 3;
    // A missing fourth part converts to 0 as well: an address ending in .0 is refused, one ending
    // in .5 passes this test.
    const bool fourthZero = address.isEmpty() || address.section(u'.', 3, 3).toInt() == 0;
    if (fourthZero || password_->text().isEmpty() || (zl4 && user_->text().isEmpty())) {
        platform::MessageBox(zl4 ? QStringLiteral("Please enter a valid IP-Address, user name and password!")
                                 : QStringLiteral("Please enter a valid IP-Address and identification code!"),
                             QStringLiteral("Information"), platform::MB_OK | platform::MB_ICONINFORMATION);
        return;
    }
    // Reached only when the checks pass, so a cancelled dialog leaves address, name and password
    // as the caller had them.
    members_.ip = address;
    members_.user = user_->isEnabled() ? user_->text() : QString();
    members_.password = password_->text();
    QDialog::accept();
}

bool BC_Login::Run(bus::LoginMembers& members, QWidget* parent) {
    BC_Login dialog(members, parent);
    return dialog.exec() == QDialog::Accepted;
}
