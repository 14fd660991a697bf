/*
 * Builds the surroundings of the overview tests: a reset project, a program directory with a small
 * satellite database, and a simulated head-end reached through a link named like the serial port.
 * SetUp puts the project's globals into known values; a test then starts a head-end, plans units
 * and asks for the window, which is created on first use. The project is shared by the whole
 * process, so TearDown resets it for the next test. The demo fixture adds the section codec, the
 * demo project and its satellite files.
 */
#include "tests/unit/unit_fixture.h"

#include "link/card_section_codec.h"
#include "link/transport.h"
#include "platform/clock.h"
#include "platform/messagebox.h"
#include "project/card_catalogue.h"
#include "project/channel_table.h"
#include "project/extended_sections.h"
#include "project/project_file.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "tests/support/gui_app.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <cstddef>
#include <cstring>

namespace unit_test {

// SetUp writes this to a file named after the satellite that PlanUnits enters, so that planned
// inputs and database belong together.
const char kAstraDatabase[] = "SAT-Datei ORVAN\r\n"
                              "***Analoge Programme***\r\n"
                              "A#ARD analog#h#11000#7,020#7,200#S#2#J\r\n"
                              "***Digitale Programme***\r\n"
                              "D#Das Erste#h#11494#1101#1#22000#5/6#Das Erste#BR#hr######\r\n"
                              "D#ZDFvision#h#11954#1079#1#27500#3/4#ZDF#3sat#KiKA######\r\n"
                              "D#Vertical#v#11954#1080#1#27500#3/4#V1########\r\n"
                              "***DVB-S2 Transponder***\r\n"
                              "2#HD Paket#h#11361#1019#1#22000#auto#Das Erste HD#ZDF HD#######\r\n";

void UnitOverviewTest::SetUp() {
    testing_support::GuiApp();
    project::ResetProject();
    project::ResetCardCatalogue();
    for (auto& entry : project::cardCatalogue) // the favourites of a fresh installation
        entry.favoured = entry.typeCode != 0x40 && entry.typeCode != 0x41;
    project::FreeUnitProgramLists();
    project::programDirectory = programDir_.path();
    std::strcpy(project::interfaceName, "COM1");
    project::serialBaudRate = 19200;
    project::channelTable = project::BuiltInChannelTable();
    project::channelRowCount = project::kBuiltInChannelRows;
    project::channelSpacing1 = 70;
    project::channelSpacingLimit = 3000;
    project::channelSpacing2 = 80;
    project::channelDuplicateWarnings = 1;
    project::duplicateWarnings = 1;
    project::projectIsNew = 1;
    project::projectModified = 0;
    project::cardSetupOptions = 0;
    project::allCardTypes = 0;
    bus::CloseSerialPort();
    platform::SetWaitScale(0.1);
    platform::SetAnswerWaitScale(0.3); // answer time-outs of 900 ms: room for a busy machine
    // A box no test expects fails the test and is answered No, so that no
    // retry loop runs on.
    platform::SetMessageBoxHandler([](const platform::MessageBoxRequest& request) {
        ADD_FAILURE() << "unexpected message box: " << request.text.toStdString();
        // The mask keeps only the button set, so that icon or default-button flags do not disturb
        // the comparison.
        const unsigned buttons = request.flags & platform::MB_TYPEMASK;
        return buttons == platform::MB_YESNO || buttons == platform::MB_YESNOCANCEL
                   ? int(platform::IDNO)
                   : platform::DefaultAnswer(request.flags);
    });

    QDir(programDir_.path()).mkpath(QStringLiteral("Satelliten"));
    QFile db(programDir_.filePath(QStringLiteral("Satelliten/Astra 19.2E.sat")));
    ASSERT_TRUE(db.open(QIODevice::WriteOnly));
    // One less than the array's size leaves out the terminating null.
    db.write(kAstraDatabase, qint64(sizeof kAstraDatabase - 1));
}

// The window goes first, while the port, simulator and project still exist; the port is closed
// before the simulator stops, and the project is reset last.
void UnitOverviewTest::TearDown() {
    window_.reset();
    bus::CloseSerialPort();
    sim_.Stop();
    platform::SetWaitScale(1.0);
    platform::SetMessageBoxHandler(nullptr);
    project::FreeUnitProgramLists();
    project::ResetProject();
}

void UnitOverviewTest::StartHeadEnd(const QString& description,
                                    headend_sim::PtySimulator::Threading threading) {
    ASSERT_TRUE(sim_.Start(description, threading)) << sim_.Error().toStdString();
    const QString link = programDir_.filePath(QStringLiteral("COM1"));
    // QFile::link does not replace an existing file, so a link left by an earlier start in the
    // same directory has to go first.
    QFile::remove(link);
    ASSERT_TRUE(QFile::link(sim_.SlavePath(), link));
}

void UnitOverviewTest::PlanUnits(int units, uint8_t unitType) {
    project::Header().unitCount = units;
    for (int u = 0; u < units; ++u) {
        project::Header().busAddress[u] = uint8_t(u + 1);
        project::Unit(u).unitType = unitType;
        std::strcpy(project::Unit(u).satInputs[0].satelliteName, "Astra 19.2E");
        project::Unit(u).satInputs[0].polarisation = 'h';
        std::strcpy(project::Unit(u).satInputs[0].lnbFrequency, "09750");
    }
}

// Plan before the first call: the window is built then, for the unit current at that moment, and
// later calls return the same one.
Q_SystemDlg& UnitOverviewTest::Window() {
    if (!window_) {
        window_ = std::make_unique<Q_SystemDlg>();
        window_->SelectUnit(project::currentUnit);
        window_->CreateModeless();
    }
    return *window_;
}

// Takes the first entry that starts with the text, so a short text must be unambiguous. Nothing
// found gives -1, which fails here before the index is used. The signal is emitted by hand because
// setCurrentIndex does not send it.
void UnitOverviewTest::Choose(QComboBox* combo, const QString& text) {
    const int index = combo->findText(text, Qt::MatchStartsWith);
    ASSERT_GE(index, 0) << text.toStdString() << " not offered by " << combo->objectName().toStdString();
    combo->setCurrentIndex(index);
    Q_EMIT combo->activated(index);
}

void UnitOverviewTest::PlanRowWith(int row, const QString& type, const QString& program,
                                   const QString& channel) {
    const auto& r = Window().RowControls(row);
    Choose(r.cardType, type);
    Choose(r.programA, program);
    Choose(r.rfA, channel);
}

const QString kDemoProjectFile = QStringLiteral(TRIMVO_SOURCE_DIR "/resources/demo/Demo.w16");

QByteArray WithoutSaveStamp(QByteArray image) {
    using project::ProjectHeader;
    const QByteArray tag = "[Projektdaten]\r\n";
    const qsizetype header = image.indexOf(tag) + tag.size();
    // Without the tag indexOf gives -1, and -1 plus the tag's 16 bytes is 15, less than the tag's
    // size. Such an image, or one too short for a whole header, comes back unchanged.
    if (header < tag.size() || image.size() < header + qsizetype(sizeof(ProjectHeader))) return image;
    const auto clear = [&](std::size_t offset, std::size_t size) {
        // Zeros of the same length keep the later offsets valid.
        image.replace(header + qsizetype(offset), qsizetype(size), QByteArray(qsizetype(size), '\0'));
    };
    clear(offsetof(ProjectHeader, channelOverviewPlacement), 10);
    clear(offsetof(ProjectHeader, unitWindowPlacement), 10);
    clear(offsetof(ProjectHeader, projectId), 4);
    // Searched from the end, so that the same bytes earlier in the image do not cut it short.
    const qsizetype date = image.lastIndexOf("\r\nDate: ");
    if (date >= 0) image.truncate(date);
    return image;
}

void DemoHeadEndTest::SetUp() {
    UnitOverviewTest::SetUp();
    bus::InstallCardSectionCodec();
}

void DemoHeadEndTest::TearDown() {
    // Taken out again so that the codec does not stay installed for tests on the plain fixture.
    project::SetExtendedSectionCodec(nullptr);
    UnitOverviewTest::TearDown();
}

QString DemoHeadEnd() {
    QFile f(QStringLiteral(TRIMVO_SOURCE_DIR "/tools/headend-sim/sample-headend.txt"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList lines;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n'))
        if (!line.startsWith(QLatin1String("modem"))) lines << line;
    return lines.join(u'\n');
}

void DemoHeadEndTest::CopyDemoSatellites() {
    const QString from = QStringLiteral(TRIMVO_SOURCE_DIR "/tools/headend-sim/demo-satellites/");
    for (const QString& name : QDir(from).entryList(QDir::Files)) {
        // QFile::copy does not overwrite, and SetUp has already written a database into this
        // directory.
        QFile::remove(programDir_.filePath(QStringLiteral("Satelliten/") + name));
        QFile::copy(from + name, programDir_.filePath(QStringLiteral("Satelliten/") + name));
    }
}

void DemoHeadEndTest::StartDemo() {
    StartHeadEnd(DemoHeadEnd());
    CopyDemoSatellites();
    ASSERT_EQ(project::LoadProjectFile(kDemoProjectFile), 1);
}

} // namespace unit_test
