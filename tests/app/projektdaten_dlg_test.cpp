/*
 * Opens the project data dialog on the global project record, works its widgets as a user would
 * and checks what arrives in the record, the key store and the hooks. Tests fill the record and
 * the hooks first, then build and show the dialog, since it takes its contents from them. Choices
 * in combo boxes act at once, while typed texts are checked after the dialog is closed by its
 * button. The record, the program directory, the key store backend and the hooks are shared by the
 * whole process, so the fixture sets them up before each test and resets all but the directory
 * afterwards.
 */
#include "app/projektdaten_dlg.h"

#include "platform/codepage.h"
#include "platform/keystore.h"
#include "project/project_file.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "tests/support/message_boxes.h"
#include "tests/support/qt_app_fixture.h"
#include "widgets/ip_address_edit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QResizeEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

using namespace project;

namespace {

// The backend lambdas capture this fixture, so TearDown must put the previous backend back before
// the fixture and its store_ are gone.
class ProjektdatenDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::EnsureQApplication();
        ASSERT_TRUE(dir_.isValid());
        // An empty folder of its own, so that the list of TV norms holds just the files a test
        // puts there.
        programDirectory = dir_.path();
        ResetProject();
        previousStore_ = platform::SetKeyStoreBackend({
            [this](const QString& key, QString* secret) {
                // False tells a missing entry from a stored empty password.
                if (!store_.contains(key)) return false;
                *secret = store_[key];
                return true;
            },
            [this](const QString& key, const QString& secret) {
                store_[key] = secret;
                return true;
            },
            [this](const QString& key) { return store_.remove(key) > 0; },
        });
        // The hooks are static and would otherwise carry lambdas with dead references from one
        // test into the next.
        ProjektdatenDlg::hooks() = {};
    }
    void TearDown() override {
        platform::SetKeyStoreBackend(previousStore_);
        ProjektdatenDlg::hooks() = {};
        ResetProject();
    }

    // The object name of a widget is its control id in decimal. A wrong id or widget type is
    // recorded with the id, and null is returned.
    template <typename W> W* Find(ProjektdatenDlg& dlg, int id) {
        auto* w = dlg.findChild<W*>(QString::number(id));
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    // Qt emits activated only for a choice by the user, not for setCurrentIndex, so the signal is
    // sent by hand to reach the dialog's handler.
    static void Choose(QComboBox* combo, int index) {
        combo->setCurrentIndex(index);
        Q_EMIT combo->activated(index);
    }
    // Button 1 accepts the dialog, and this is the step that writes the typed texts to the record.
    void Close(ProjektdatenDlg& dlg) { Find<QPushButton>(dlg, 1)->click(); }

    QTemporaryDir dir_;
    QMap<QString, QString> store_;
    platform::KeyStoreBackend previousStore_;
};

TEST_F(ProjektdatenDlgTest, ShowsAndStoresTheCustomerAndCounts) {
    platform::SetFieldText(Header().customerName1, "Hotel Seeblick");
    platform::SetFieldText(Header().customerCity, QString::fromUtf8("M\xC3\xBCnchen"));
    Header().unitCount = 3;
    Header().splitterCount = 2;
    ProjektdatenDlg dlg;
    dlg.show();
    EXPECT_EQ(Find<QLineEdit>(dlg, 1169)->text(), "Hotel Seeblick");
    EXPECT_EQ(Find<QLineEdit>(dlg, 1168)->text(), QString::fromUtf8("M\xC3\xBCnchen"));
    EXPECT_EQ(Find<QComboBox>(dlg, 1173)->currentText(), "3");
    EXPECT_EQ(Find<QComboBox>(dlg, 1176)->currentText(), "2");
    // The limits are one below the size of the record fields, which leaves room for the closing
    // zero.
    EXPECT_EQ(Find<QLineEdit>(dlg, 1167)->maxLength(), 30);
    EXPECT_EQ(Find<QLineEdit>(dlg, 1175)->maxLength(), 8);
    EXPECT_EQ(Find<QLineEdit>(dlg, 1169)->accessibleName(), "Name 1");

    Find<QLineEdit>(dlg, 1170)->setText("Anbau Nord");
    // The index is the count itself, so index 5 stores 5 units. No activated signal is sent here,
    // which shows that closing reads the combo box again.
    Find<QComboBox>(dlg, 1173)->setCurrentIndex(5);
    Close(dlg);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(platform::FieldText(Header().customerName2), "Anbau Nord");
    EXPECT_EQ(platform::FieldText(Header().customerCity), QString::fromUtf8("M\xC3\xBCnchen"));
    EXPECT_EQ(Header().unitCount, 5);
    EXPECT_EQ(Header().splitterCount, 2);
}

TEST_F(ProjektdatenDlgTest, NoUnitsAndNoSplittersLeaveOneUnit) {
    Header().unitCount = 0;
    // With no splitters counted, splitter 3 lies beyond the count: closing clears its bus address
    // but leaves its configuration bytes alone.
    g_project.splitters[3].busAddress = 34;
    g_project.splitters[3].configuration[0] = 7;
    ProjektdatenDlg dlg;
    dlg.show();
    Close(dlg);
    EXPECT_EQ(Header().unitCount, 1);
    EXPECT_EQ(g_project.splitters[3].busAddress, 0);
    EXPECT_EQ(g_project.splitters[3].configuration[0], 7);
}

TEST_F(ProjektdatenDlgTest, EnablingRulesFollowControllerModemAndChecks) {
    // Each digit of enabled stands for one widget, in the order of ids below. "1000011110" for
    // type 3 with TCP/IP means that 1357, 1172, 1726, 1177 and 1179 are enabled, while the
    // password field 1178 waits for the save check. The last row shows that a missing bus
    // controller disables the type choice 1357 but not the TCP/IP fields.
    struct Case {
        bool bus;
        uint8_t type, modem;
        bool tcp, save;
        // 1357 1358 1175 1321 1174 1172 1726 1177 1179 1178
        const char* enabled;
    } cases[] = {
        {false, 1, 0, false, false, "0000000000"},
        {true, 1, 0, false, false, "1111100000"},
        {true, 3, 0, false, false, "1000010000"},
        {true, 3, 0, true, false, "1000011110"},
        {true, 3, 0, true, true, "1000011111"},
        {true, 2, 2, true, true, "1110011000"}, // IP gateway: no login fields
        {false, 3, 0, true, true, "0000011111"},
    };
    const int ids[] = {1357, 1358, 1175, 1321, 1174, 1172, 1726, 1177, 1179, 1178};
    for (const auto& c : cases) {
        ResetProject();
        Header().busControllerPresent = c.bus;
        BusController().controllerType = c.type;
        BusController().modemType = c.modem;
        Header().controlByTcpIp = c.tcp;
        Header().savePassword = c.save;
        ProjektdatenDlg dlg;
        dlg.show();
        QString got;
        for (int id : ids)
            got += Find<QWidget>(dlg, id)->isEnabled() ? '1' : '0';
        // The int casts matter: a uint8_t would be streamed as a character and not as a number.
        EXPECT_EQ(got.toStdString(), c.enabled) << c.bus << " " << int(c.type) << " " << int(c.modem);
    }
}

// The identification code shows as dots, as the login password does; what
// is typed is still what the project keeps.
TEST_F(ProjektdatenDlgTest, IdentificationCodeIsNotShownInClear) {
    // The code field is enabled for controller type 1 with a bus controller present; a disabled
    // field would ignore the keystrokes below.
    Header().busControllerPresent = 1;
    BusController().controllerType = 1;
    platform::SetFieldText(Header().identificationCode, "12345678");
    ProjektdatenDlg dlg;
    dlg.show();
    auto* code = Find<QLineEdit>(dlg, 1175);
    ASSERT_TRUE(code->isEnabled());
    EXPECT_FALSE(code->displayText().contains(QStringLiteral("1234"))) << code->displayText().toStdString();
    // The field already holds its full 8 characters, so without the selection the new ones would
    // be refused instead of replacing them.
    code->selectAll();
    QTest::keyClicks(code, QStringLiteral("87654321"));
    EXPECT_FALSE(code->displayText().contains(QStringLiteral("8765")));
    Close(dlg);
    EXPECT_EQ(platform::FieldText(Header().identificationCode), QStringLiteral("87654321"));
}

TEST_F(ProjektdatenDlgTest, ChoicesTakeEffectAtOnceAndReapplyTheRules) {
    Header().busControllerPresent = 1;
    ProjektdatenDlg dlg;
    dlg.show();
    auto* tcp = Find<QCheckBox>(dlg, 1172);
    EXPECT_FALSE(tcp->isEnabled());
    // Type 3 makes the TCP/IP check available and locks the modem choice; going back to type 0
    // below reverses both, with the dialog still open.
    Choose(Find<QComboBox>(dlg, 1357), 3);
    EXPECT_EQ(BusController().controllerType, 3);
    EXPECT_TRUE(tcp->isEnabled());
    EXPECT_FALSE(Find<QComboBox>(dlg, 1358)->isEnabled());
    tcp->click();
    EXPECT_TRUE(Find<IpAddressEdit>(dlg, 1726)->isEnabled());
    Choose(Find<QComboBox>(dlg, 1357), 0);
    Choose(Find<QComboBox>(dlg, 1358), 1);
    EXPECT_EQ(BusController().controllerType, 0);
    EXPECT_EQ(BusController().modemType, 1);
    EXPECT_FALSE(tcp->isEnabled());
    dlg.reject(); // Escape keeps what was chosen at once
    EXPECT_EQ(BusController().modemType, 1);
}

TEST_F(ProjektdatenDlgTest, FewerUnitsAskBeforeClearingTheirRecords) {
    // The box counts units from 1 and the record from 0: going from 4 to 2 names base-units 3 and
    // 4 and clears Unit(2) and Unit(3). The three cases cover the wording for one, two and more
    // units.
    struct Case {
        int from, to;
        const char* names;
    } cases[] = {
        {4, 2, "Base-units 3 and 4 will"},
        {4, 3, "Base-unit 4 will"},
        {5, 1, "Base-units 2, 3, 4 and 5 will"},
    };
    for (const auto& c : cases) {
        ResetProject();
        Header().unitCount = c.from;
        for (int u = 0; u < c.from; ++u)
            Card(u, 0).cardType = 0x60;
        // Cleared after the set-up, so that the 1 checked below can only come from the dialog.
        projectModified = 0;
        ProjektdatenDlg dlg;
        dlg.show();
        testing_support::ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("The configuration data of the ") + c.names +
                         " be deleted!\n\nDo continue?",
                     platform::IDYES, "Possible loss of data!");
        // The records are cleared as soon as the box is answered with yes; this test never closes
        // the dialog.
        Choose(Find<QComboBox>(dlg, 1173), c.to);
        boxes.Verify();
        EXPECT_EQ(Header().unitCount, c.to);
        EXPECT_EQ(projectModified, 1);
        for (int u = 0; u < c.from; ++u) {
            EXPECT_EQ(Card(u, 0).cardType, u < c.to ? 0x60 : 0) << u;
            EXPECT_EQ(Unit(u).unitType, u < c.to ? kUnitTypeQ8 : 0) << u;
        }
        EXPECT_EQ(Unit(c.from).unitType, kUnitTypeQ8); // beyond the old count: untouched
    }
}

TEST_F(ProjektdatenDlgTest, DecliningKeepsTheUnits) {
    Header().unitCount = 4;
    Card(3, 0).cardType = 0x60;
    ProjektdatenDlg dlg;
    dlg.show();
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect("Base-units 2, 3 and 4", platform::IDNO);
    auto* units = Find<QComboBox>(dlg, 1173);
    Choose(units, 1);
    // The combo box has to return to 4, because closing stores what it shows: left at 1, it would
    // drop the units the user has just refused to give up.
    EXPECT_EQ(units->currentIndex(), 4);
    EXPECT_EQ(Card(3, 0).cardType, 0x60);
    Choose(units, 6); // more units: no question
    Close(dlg);
    EXPECT_EQ(Header().unitCount, 6);
}

TEST_F(ProjektdatenDlgTest, SessionClosesWhenTheControllerChanges) {
    // The session must end once if the address changes or the type no longer uses TCP/IP, and stay
    // open if both remain the same.
    struct Case {
        uint8_t type;
        const char* newIp;
        bool closed;
    } cases[] = {
        {3, "192.168.0.10", false},
        {3, "192.168.0.11", true},
        {1, "192.168.0.10", true}, // no longer reached over TCP/IP
    };
    for (const auto& c : cases) {
        ResetProject();
        Header().busControllerPresent = 1;
        Header().controlByTcpIp = 1;
        BusController().controllerType = 3;
        platform::SetFieldText(Header().controllerIp, "192.168.0.10");
        int closes = 0;
        ProjektdatenDlg::hooks().controllerSessionOpen = [] { return true; };
        // Counted rather than flagged, so that closing the session twice would fail too.
        ProjektdatenDlg::hooks().closeControllerSession = [&] { ++closes; };
        ProjektdatenDlg dlg;
        dlg.show();
        EXPECT_EQ(Find<IpAddressEdit>(dlg, 1726)->Address(), "192.168.0.10");
        Choose(Find<QComboBox>(dlg, 1357), c.type);
        Find<IpAddressEdit>(dlg, 1726)->SetAddress(c.newIp);
        Close(dlg);
        EXPECT_EQ(closes, c.closed ? 1 : 0) << c.newIp << " " << int(c.type);
        // The address is stored even for type 1, whereas the TCP/IP flag is cleared along with the
        // type that needed it.
        EXPECT_EQ(platform::FieldText(Header().controllerIp), c.newIp);
        EXPECT_EQ(Header().controlByTcpIp, c.type == 3 ? 1 : 0);
    }
}

TEST_F(ProjektdatenDlgTest, GatewayKeepsItsModemType) {
    Header().busControllerPresent = 1;
    BusController().controllerType = 2;
    // Modem type 2 beside controller type 2 is the gateway pair of the enabling table. Opening and
    // closing without a choice must write both back unchanged.
    BusController().modemType = 2;
    ProjektdatenDlg dlg;
    dlg.show();
    Close(dlg);
    EXPECT_EQ(BusController().controllerType, 2);
    EXPECT_EQ(BusController().modemType, 2);
}

TEST_F(ProjektdatenDlgTest, PasswordGoesToTheKeyStoreNotTheProject) {
    Header().busControllerPresent = 1;
    BusController().controllerType = 3;
    Header().controlByTcpIp = 1;
    ProjektdatenDlg dlg;
    dlg.show();
    Find<IpAddressEdit>(dlg, 1726)->SetAddress("10.0.0.5");
    Find<QLineEdit>(dlg, 1177)->setText("service");
    // The save check comes before the password, whose field is disabled until it is set.
    Find<QCheckBox>(dlg, 1179)->click();
    auto* password = Find<QLineEdit>(dlg, 1178);
    ASSERT_TRUE(password->isEnabled());
    password->setText("geheim");
    Close(dlg);
    EXPECT_EQ(Header().savePassword, 1);
    EXPECT_EQ(platform::FieldLength(Header().controllerPasswordSaved, 16), 0u);
    // The key is made of the address and the user, so the same user on another controller has an
    // entry of its own.
    EXPECT_EQ(store_.value("controller/10.0.0.5/service"), "geheim");

    // Shown again from the key store; unchecking forgets it.
    ProjektdatenDlg again;
    again.show();
    EXPECT_EQ(Find<QLineEdit>(again, 1178)->text(), "geheim");
    // Unchecking empties the field at once; that the entry has left the store is checked after
    // closing.
    Find<QCheckBox>(again, 1179)->click();
    EXPECT_TRUE(Find<QLineEdit>(again, 1178)->text().isEmpty());
    Find<QPushButton>(again, 1)->click();
    EXPECT_EQ(Header().savePassword, 0);
    EXPECT_TRUE(store_.isEmpty());
}

TEST_F(ProjektdatenDlgTest, OlderProjectPasswordMovesToTheKeyStore) {
    Header().busControllerPresent = 1;
    BusController().controllerType = 3;
    Header().controlByTcpIp = 1;
    // Without this flag the old password would be dropped instead of moved.
    Header().savePassword = 1;
    platform::SetFieldText(Header().controllerIp, "10.0.0.5");
    platform::SetFieldText(Header().controllerUser, "admin");
    platform::SetFieldText(Header().controllerPasswordSaved, "alt123");
    ProjektdatenDlg dlg;
    dlg.show();
    EXPECT_EQ(Find<QLineEdit>(dlg, 1178)->text(), "alt123");
    Close(dlg);
    EXPECT_EQ(platform::FieldLength(Header().controllerPasswordSaved, 16), 0u);
    EXPECT_EQ(store_.value("controller/10.0.0.5/admin"), "alt123");
}

TEST_F(ProjektdatenDlgTest, OffersTheNormsBesideTheProgram) {
    // The extension counts in either case. Names of one character ("X") and of 21
    // ("ZZ_ueberlanger_Name_X") stay out of the list, as does another extension.
    for (const char* name :
         {"Norm_L.TVN", "Kabel-Ost.tvn", "X.tvn", "ZZ_ueberlanger_Name_X.tvn", "readme.txt"}) {
        QFile f(dir_.filePath(name));
        // Opening for writing creates an empty file, which is enough because the list goes by file
        // names.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QString chosen;
    ProjektdatenDlg::hooks().runningTvNorm = [] { return QStringLiteral("Norm_L"); };
    // The hook returns the norm that is in force after the choice, and the dialog shows and stores
    // that one.
    ProjektdatenDlg::hooks().chooseTvNorm = [&](const QString& name) {
        chosen = name;
        return name;
    };
    ProjektdatenDlg dlg;
    dlg.show();
    auto* norms = Find<QComboBox>(dlg, 1359);
    QStringList items;
    for (int i = 0; i < norms->count(); ++i)
        items << norms->itemText(i);
    // The built-in norm comes first, then the files by name and not in the order they were
    // created.
    EXPECT_EQ(items, (QStringList{"Norm B,G", "Kabel-Ost", "Norm_L"}));
    EXPECT_TRUE(norms->isEnabled()); // the first file found qualifies
    EXPECT_EQ(norms->currentText(), "Norm_L");
    Choose(norms, 1);
    EXPECT_EQ(chosen, "Kabel-Ost");
    Close(dlg);
    EXPECT_EQ(platform::FieldText(Header().tvNormName), "Kabel-Ost");
}

TEST_F(ProjektdatenDlgTest, NormFallsBackWhenTheNormFileIsMissing) {
    QFile f(dir_.filePath("Kabel-Ost.tvn"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // The answer differs from the name asked for, as when a norm cannot be loaded. The combo box
    // and the record must follow the answer, not the click.
    ProjektdatenDlg::hooks().chooseTvNorm = [](const QString&) { return QStringLiteral("Norm B,G"); };
    ProjektdatenDlg dlg;
    dlg.show();
    auto* norms = Find<QComboBox>(dlg, 1359);
    Choose(norms, 1);
    EXPECT_EQ(norms->currentText(), "Norm B,G");
    Close(dlg);
    EXPECT_EQ(platform::FieldText(Header().tvNormName), "Norm B,G");
}

// A project saved with a TCP/IP controller and a stored login: its password
// is looked up in the key store while the dialog opens. The desktop's key
// store answers through an event loop, in which an X server delivers the size
// it holds for every native window: for one created but not yet mapped, its
// creation size, not the laid-out one. This store does the same.
TEST_F(ProjektdatenDlgTest, OpensAtItsLaidOutSizeWhileTheKeyStoreAnswers) {
    // Replaces the fixture's store for this test. The returned backend can be dropped, since
    // TearDown puts back the one saved in SetUp.
    platform::SetKeyStoreBackend({
        [](const QString&, QString*) {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (QWindow* native = w->windowHandle()) {
                    QResizeEvent configured(native->size(), native->size());
                    QCoreApplication::sendEvent(native, &configured);
                }
            QEventLoop loop;
            // A timer of zero ends the loop once the events already waiting have been handled.
            QTimer::singleShot(0, &loop, &QEventLoop::quit);
            loop.exec(QEventLoop::ExcludeUserInputEvents);
            // No password is found, and the dialog must still open with the user name filled in.
            return false;
        },
        [](const QString&, const QString&) { return false; },
        [](const QString&) { return false; },
    });
    FileHooks() = {}; // a frame of another test may have left its own behind
    ASSERT_EQ(LoadProjectFile(QStringLiteral(
                  TRIMVO_SOURCE_DIR "/tests/app/fixtures/tcp-controller-saved-login-long-texts.w16")),
              1);
    ASSERT_EQ(Header().savePassword, 1);
    QWidget frame;
    ProjektdatenDlg dlg(&frame);
    dlg.show();
    const QSize laidOut = dlg.minimumSizeHint();
    // At least the size its layout needs: a dialog shrunk by the early resize event would fall
    // below it.
    EXPECT_GE(dlg.width(), laidOut.width());
    EXPECT_GE(dlg.height(), laidOut.height());
    EXPECT_EQ(Find<QLineEdit>(dlg, 1177)->text(), platform::FieldText(Header().controllerUser));
}

// Typing and pasting into the text fields: what Windows-1252 cannot hold is
// refused as it comes, and no field takes more than its record field stores.
TEST_F(ProjektdatenDlgTest, TextFieldsTakeOnlyWhatTheRecordStores) {
    ProjektdatenDlg dlg;
    dlg.show();
    const struct {
        int id;
        std::size_t fieldSize;
    } fields[] = {
        {1169, sizeof ProjectHeader::customerName1},   {1170, sizeof ProjectHeader::customerName2},
        {1167, sizeof ProjectHeader::customerStreet},  {1168, sizeof ProjectHeader::customerCity},
        {1174, sizeof ProjectHeader::modemCallNumber}, {1175, sizeof ProjectHeader::identificationCode},
        {1177, sizeof ProjectHeader::controllerUser},  {1178, sizeof ProjectHeader::controllerPasswordSaved},
    };
    for (const auto& f : fields) {
        auto* edit = Find<QLineEdit>(dlg, f.id);
        EXPECT_EQ(edit->maxLength(), int(f.fieldSize - 1)) << f.id;
        // Some of these fields are disabled for an empty project and would ignore key events.
        edit->setEnabled(true);
        edit->clear();
        for (const QString& key :
             {QStringLiteral("M"), QString::fromUtf8("\xE4\xB8\xAD"), QStringLiteral("\u00FC"),
              QStringLiteral("\u20AC"), QString::fromUtf8("\xF0\x9F\x98\x80")}) {
            // Key code 0 with a text delivers the character itself, so no keyboard layout has to
            // offer it.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, key);
            QCoreApplication::sendEvent(edit, &press);
        }
        EXPECT_EQ(edit->text(), QStringLiteral("M\u00FC\u20AC")) << f.id; // the Chinese and the emoji refused
        // One character outside Windows-1252 refuses the whole paste; its Latin part is not
        // inserted either.
        edit->insert(QString::fromUtf8("\xE5\x8C\x97\xE4\xBA\xAC Z\xC3\xBCrich")); // a paste with Chinese
        EXPECT_EQ(edit->text(), QStringLiteral("M\u00FC\u20AC")) << f.id;
        // A text that is merely too long is cut instead: field 1175 holds 3 characters of at most
        // 8, so 5 of the 40 are taken.
        edit->insert(QString(40, u'x'));
        EXPECT_EQ(edit->text().size(), int(f.fieldSize - 1)) << f.id;
    }
}

} // namespace
