#include "app/program.h"
#include "app/main_frame.h"
#include "app/start_style.h"
#include "cards/card_dialogs.h"
#include "link/card_section_codec.h"
#include "platform/files.h"
#include "platform/keys.h"
#include "services/logbuch_dlg.h"
#include "unit/ersatzkartenschaltung.h"
#include "widgets/messagebox_qt.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <clocale>
#include <fontconfig/fontconfig.h>
#include <thread>

// The resource macro declares a function of the global namespace.
static void initResources() {
    Q_INIT_RESOURCE(resources);
}

namespace app {
namespace {

StartupMarkReceiver markReceiver = nullptr;

// The folder the program's own files live in: the data folder the start
// script prepared, or the start directory.
QString programOwnDirectory() {
    const QByteArray configured = qgetenv("TRIMVO_DATA_DIR");
    if (!configured.isEmpty()) return QDir(QString::fromLocal8Bit(configured)).absolutePath();
    const QString standard = QDir::homePath() + QStringLiteral("/.local/share/trimvo");
    if (QDir(standard).exists()) return standard;
    return QDir::currentPath();
}

} // namespace

void SetStartupMarkReceiver(StartupMarkReceiver receiver) {
    markReceiver = receiver;
}

void StartupMark(const char* phase) {
    if (markReceiver) markReceiver(phase);
}

int RunProgram(int argc, char* argv[]) {
    // Reading the font configuration (a few dozen small files) takes a few
    // milliseconds that the first text measured would wait for; it is done
    // while the application object connects to the display.
    std::thread fontConfiguration([] { FcInit(); });
    QApplication application(argc, argv);
    fontConfiguration.join();
    QApplication::setStyle(new StartStyle);
    // The menu bar stays in the frame, so no desktop menu service is asked for one.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    // Qt took the locale from the environment; numbers are always written the C way.
    std::setlocale(LC_NUMERIC, "C");
    initResources();
    QApplication::setApplicationName(QStringLiteral("Trimvo Software"));
    platform::InstallKeyStateFilter(&application);
    gui::InstallQtMessageBoxes();
    bus::InstallCardSectionCodec();
    cards::SetLogBookOpener([](QWidget* parent) {
        LogbuchDlg dialog(parent);
        dialog.exec();
    });
    cards::SetReplacedCardTransmitter(&::TransmitToReplacedCard);
    StartupMark("application");

    CMainFrame::Options options;
    // File names are bytes: a project named with bytes that are not UTF-8
    // must still open (Qt has taken its own options out of argv).
    for (int i = 1; i < argc; ++i)
        options.arguments << platform::DecodeFileName(QByteArray(argv[i]));
    options.programOwnDirectory = programOwnDirectory();
    options.showAtStart = true;
    auto* frame = new CMainFrame(options);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    StartupMark("frame");
    return application.exec();
}

} // namespace app
