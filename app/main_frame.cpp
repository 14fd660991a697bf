/*
 * Builds and runs the main window: the constructor reads settings and command line, creates menus,
 * toolbar and status panes, and connects other modules through hooks. Commands are QActions stored
 * by id, and updateCommandUi sets their state from shared project variables. A one-second timer
 * does the deferred work, such as remote start, project switches, USB state and closing the
 * controller session. New, open and import pass CloseProjectCheck first, which asks before it
 * tears the old project down. Tool windows are created on demand, and changes made in them or in
 * dialogs come back through RefreshUnitWindow and OnProjectChanged.
 */
#include "app/main_frame.h"
#include "services/fernprog_dlg.h"
#include "services/kopfstellenstatus_dlg.h"
#include "services/modem_config_dlg.h"
#include "services/print_job.h"

#include "app/bc_login_dlg.h"
#include "app/command_rules.h"
#include "app/frame_icons.h"
#include "app/help_window.h"
#include "app/kartenauswahl_dlg.h"
#include "app/passwortschutz_kxp_dlg.h"
#include "app/program.h"
#include "app/projektdaten_dlg.h"
#include "app/projektuebersicht.h"
#include "app/seri_portdlg.h"
#include "databases/about_dlg.h"
#include "databases/ftp_download_dlg.h"
#include "databases/netzwerk_dlg.h"
#include "databases/sat_prog_analog_dlg.h"
#include "databases/sat_prog_digital_dlg.h"
#include "link/bus_controller_transfer.h"
#include "link/bus_trace.h"
#include "link/modem.h"
#include "link/send_telegram.h"
#include "link/tcp_session.h"
#include "link/transport.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/messagebox.h"
#include "platform/numbers.h"
#include "platform/usb_hid.h"
#include "project/card_catalogue.h"
#include "project/card_settings.h"
#include "project/channel_list_export.h"
#include "project/channel_table.h"
#include "project/command_line.h"
#include "project/controller_password.h"
#include "project/import_folder.h"
#include "project/pc_settings.h"
#include "project/project_archive.h"
#include "project/project_document.h"
#include "project/project_file.h"
#include "project/project_file_info.h"
#include "project/project_record.h"
#include "project/project_state.h"
#include "project/replacements.h"
#include "project/unit_program_list.h"
#include "unit/busadressen_dlg.h"
#include "unit/ersatzkartenschaltung.h"
#include "unit/p911_konfiguration_dlg.h"
#include "unit/q_kanal_prog_tab_dlg.h"
#include "unit/q_system_dlg.h"
#include "widgets/window_geometry.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWhatsThis>
#include <QWindow>
#include <algorithm>
#include <cstring>

using namespace project;
using platform::MessageBox;

namespace {
// Set first in the constructor and cleared by the destructor if it still names that frame, so
// MainFrame() gives null before a frame exists and after it is gone.
CMainFrame* g_frame = nullptr;

constexpr unsigned kAdapterVendorId = 0x03EB;
constexpr unsigned kAdapterProductId = 0x2013;

// "Version 7.10  (05 Dec 2014)" from the compiler's build date.
QString versionPaneText() {
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QString date = QStringLiteral(__DATE__); // "Mmm dd yyyy"
    int month = 0;
    for (int i = 0; i < 12; ++i)
        if (date.startsWith(QLatin1String(months[i]))) month = i;
    // __DATE__ pads a one-digit day with a space, as in "Dec  5 2014"; trimming the two characters
    // gives 5, which the format prints as 05.
    const int day = date.mid(4, 2).trimmed().toInt();
    const int year = date.mid(7, 4).toInt();
    return QString::asprintf("  %s  (%02d %s %d)", "Version 7.10", day, months[month], year);
}

// Bridges the library's plain callback to the frame. The window pointer has to be the CMainFrame
// that the constructor registered, because it is cast back without a type check; a null pointer
// drops the event.
void hidNotify(void* window, unsigned event, uintptr_t data) {
    if (auto* frame = static_cast<CMainFrame*>(window)) frame->OnDeviceChange(event, data);
}
} // namespace

CMainFrame* MainFrame() {
    return g_frame;
}

// ---------------------------------------------------------------- CChildView

CChildView::CChildView(QWidget* parent) : QWidget(parent) {
    // Qt fills the widget with the Base colour before each paint, so lines of an earlier, longer
    // list do not stay on the screen.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
}

// The three lists run in parallel by index. They are compared first because drawFrameTexts hands
// over a complete list on timer ticks and trace changes, and an unchanged one should cause no
// repaint.
void CChildView::setLines(QStringList lines, QList<QColor> colours, QList<QPoint> positions) {
    if (lines == lines_ && colours == colours_ && positions == positions_) return;
    lines_ = std::move(lines);
    colours_ = std::move(colours);
    positions_ = std::move(positions);
    update();
}

void CChildView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Positions give the top of a line but drawText wants its baseline, hence the ascent: a top of
    // 40 with an ascent of 12 is drawn at 52.
    const int ascent = painter.fontMetrics().ascent();
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        // value() supplies black for a missing colour and, below, (0, 0) for a missing position,
        // so a shorter list is not read past its end.
        painter.setPen(colours_.value(i, Qt::black));
        const QPoint at = positions_.value(i);
        painter.drawText(at.x(), at.y() + ascent, lines_[i]);
    }
}

// ---------------------------------------------------------------- CMainFrame

CMainFrame::CMainFrame(const Options& options, QWidget* parent) : QMainWindow(parent) {
    // Set before anything else, so that code called during construction can already reach the
    // frame through MainFrame().
    g_frame = this;
    setObjectName(QStringLiteral("mainFrame"));

    // Defaults before anything is read.
    platform::SetFieldText(interfaceName, "COM1");
    platform::SetFieldText(interfaceName2, "COM1");
    // The same rate is put back when the modem port or the serial port is closed, so that a rate
    // used on one connection does not carry over to the next.
    serialBaudRate = 19200;
    connectionPaneText = QStringLiteral("             OFFLINE");

    // Whole, however long: a path cut short would send every file the
    // program writes beside it into another folder.
    programDirectory = QDir::currentPath();
    projectPath.clear();
    projectDirectory.clear();
    exportPath.clear();
    for (auto& entry : recentProjects)
        entry.clear();

    ResetProject();

    // Parsed after the defaults because it overwrites some of them: interfaceName when a port is
    // chosen, and projectPath, which is loaded near the end of the constructor.
    const CommandLineResult commandLine =
        ParseCommandLine(options.arguments, options.programOwnDirectory, QDir::currentPath());
    // The start file is read now, but the import it asks for waits for the first timer tick, when
    // the windows exist.
    if (remoteStartPending) ReadRemoteStartFile(commandLine.remoteStartFile, options.programOwnDirectory);
    // A fetch or an archive import cut short leaves BC_Import whole again
    // before anything is read from there.
    RecoverImportFolder();

    interfaceText_ = QStringLiteral("   Interface: ");
    if (commandLine.interfaceChosen) {
        // The port on the command line wins, but the recent projects are still
        // read: the settings file is written back at the end of start-up and
        // would otherwise lose them.
        char chosen[sizeof interfaceName];
        std::memcpy(chosen, interfaceName, sizeof chosen);
        ReadPcSettings();
        std::memcpy(interfaceName, chosen, sizeof chosen);
        std::memcpy(interfaceName2, chosen, sizeof chosen);
        // A first letter 'U' marks the USB adapter wherever the frame looks at interfaceName;
        // otherwise the name is "COM" followed by the port number, which OnSelectInterface reads
        // from the fourth character on.
        if (interfaceName[0] == 'U')
            interfaceText_ += QStringLiteral("USB  ");
        else
            interfaceText_ += QStringLiteral("COM ") + commandLine.portNumberText;
    } else if (ReadPcSettings() == 1) {
        // A result of 1 means the stored name can be shown; with another result the number from
        // the command-line parser is shown instead.
        interfaceText_ += platform::FieldText(interfaceName);
    } else {
        interfaceText_ += QStringLiteral("COM ") + commandLine.portNumberText;
    }

    // Set after ReadPcSettings, so these switches start at 1 whatever that call left in them.
    channelOverviewAutoOpen = 1;
    fmSpacingWarnings = 1;
    frequencyCheckPending = 1;
    duplicateWarnings = 1;
    channelDuplicateWarnings = 1;
    rfLevelInfoEnabled = 1;
    projectDirectory.clear();

    ReadCardSettings();
    LoadChannelTable(true);
    SortCardCatalogue();
    app::StartupMark("settings");

    // The project dialog calls back through these functions. They capture nothing, so unlike the
    // file hooks below they need no clearing when the frame goes.
    ProjektdatenDlg::Hooks& projectDialog = ProjektdatenDlg::hooks();
    projectDialog.runningTvNorm = [] { return platform::FieldText(tvNormRunning); };
    projectDialog.chooseTvNorm = [](const QString& name) {
        // The norm is read back after the choice, so the dialog learns which one is really running
        // and not merely which one it asked for.
        ChooseTvNorm(name);
        return platform::FieldText(tvNormRunning);
    };
    projectDialog.controllerSessionOpen = [] { return bus::SessionOpen(); };
    // This only asks for the close. OnTimer carries it out in its step 8, once the session is not
    // waiting for an answer.
    projectDialog.closeControllerSession = [] { bus::sessionCloseRequest = 1; };

    bus::InstallTcpTransport();
    // The login function captures the frame, which is why the destructor sets it back to null.
    bus::SetLoginDialog([this](bus::LoginMembers& members) { return BC_Login::Run(members, this); });

    ProjectFileHooks& fileHooks = FileHooks();
    fileHooks.applyTvNorm = [](const QString& name) {
        // The name goes in before the load, because the channel table depends on the norm that is
        // running.
        platform::SetFieldText(tvNormRunning, name);
        LoadChannelTable(false);
    };
    // This hook, projectLoaded, projectSaved and saveAs capture the frame. A further hook that
    // does so has to be cleared in the destructor as well, or it would be called on a frame that
    // is gone.
    fileHooks.updateInterfacePane = [this] { UpdateInterfacePane(); };
    fileHooks.revertReplacements = [] { RevertReplacements(); };
    fileHooks.applyReplaceStatusFile = [] { ApplyReplaceStatusFile(); };
    // Title and windows are brought up to date here after a load, so the commands that load a
    // project do not have to do it themselves.
    fileHooks.projectLoaded = [this] {
        MoveLegacyControllerPassword();
        updateTitle();
        ShowWindowsForProject();
    };
    fileHooks.projectSaved = [this] {
        updateTitle();
        RefreshProjectOverview();
    };
    fileHooks.saveAs = [this] { return OnFileSaveAs(); };

    // The folder of the executable, as opposed to programDirectory, which is the working directory
    // at start; the two can differ.
    measuringAddOnDirectory_ = QCoreApplication::applicationDirPath();

    // The timer's duties towards the unit overview; the project overview
    // hands over its open request below.
    overviewHooks_.redisplayCurrentUnit = [this] {
        // Hides, selects and creates the window again as ShowUnitWindow does, but leaves
        // displayFlags and the channel overview alone. A closed window stays closed.
        if (!UnitWindowOpen()) return;
        unitWindow_->hide();
        unitWindow_->SelectUnit(currentUnit);
        unitWindow_->CreateModeless();
    };
    overviewHooks_.readUnit = [this](int unit) {
        ShowUnitWindow(unit);
        // ShowUnitWindow opens nothing for a project without units, so the window is tested again
        // before the read.
        if (unitWindow_ && UnitWindowOpen()) unitWindow_->ReadUnit();
    };
    overviewHooks_.showUnitWindow = [this](int unit) { ShowUnitWindow(unit); };

    // A failed load does not end construction. It leaves usbLibraryOk_ false, and the first timer
    // tick then closes the program.
    loadUsbLibrary(options.hidModuleName.isEmpty() ? platform::hid::DefaultModuleName()
                                                   : options.hidModuleName);
    app::StartupMark("usb library");

    // Window creation.
    setWindowTitle(QStringLiteral("Trimvo Software"));
    setWindowIcon(frame_icons::WindowIcon());
    view_ = new CChildView(this);
    view_->setObjectName(QStringLiteral("childView"));
    setCentralWidget(view_);
    // These calls depend on their order: the toolbar looks up actions that the menus created, and
    // both bars connect to their items in the View menu. The status bar also needs the finished
    // interfaceText_.
    createActions();
    createMenus();
    createToolBar();
    createStatusBar();
    // Taken before a project adds its name, so that updateTitle and NewProject can start from the
    // bare title.
    baseTitle_ = windowTitle().left(59);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        RestoreGeometry(this, QRect(area.x(), area.y(), area.width(), area.height() - 80));
    }
    // The tool windows are owned by the frame, and a window manager keeps
    // them above it only when it has taken the frame before them.
    if (options.showAtStart) showMaximized();

    // The project overview is built when it is first shown.
    overviewHooks_.takeProjectOpenRequest = [this] {
        // An empty string stands for no request; OnTimer ignores it.
        return projectOverview_ ? projectOverview_->TakeOpenRequest() : QString();
    };
    if (openOverviewAtStart) {
        // Cleared before the window is built, so the request is used up by this one start.
        openOverviewAtStart = 0;
        projectOverview_ = new Projektuebersicht(this);
        // The flag is set before show(), because changing window flags hides a widget that is
        // already visible.
        projectOverview_->setWindowFlag(Qt::Window);
        projectOverview_->Refill();
        projectOverview_->show();
    }

    // A project named on the command line; one that does not load leaves no name behind.
    if (!projectPath.isEmpty() && !LoadProjectFile()) projectPath.clear();

    // OnTimer writes to the panes, the view and the actions, so the timer starts only after these
    // have been created.
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("timer103"));
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, &CMainFrame::OnTimer);
    timer_->start();

    if (usbLibraryOk_) {
        // The callback is in place before the registration, so an event that follows at once finds
        // its receiver.
        platform::hid::SetNotifyCallback(&hidNotify);
        if (auto reg = platform::hid::Entries().hidRegisterDeviceNotification) reg(this);
        // An adapter plugged in before the start brings no arrival event to compare a removal
        // with. The flag lets OnDeviceChange accept a removal for it all the same.
        if (FindUsbAdapter()) startupAdapterFound_ = true;
    }

    // Redraws as soon as the trace changes, so telegrams appear during an exchange and not just at
    // the next tick.
    connect(&bus::BusTrace::Instance(), &bus::BusTrace::changed, this, &CMainFrame::drawFrameTexts);

    // F1 and Shift+F1 from every window of the program, and the keys of help mode.
    qApp->installEventFilter(this);

    // Also completes the File menu, which has no Exit item until this call.
    RebuildRecentMenu();
    updateCommandUi();
}

CMainFrame::~CMainFrame() {
    // Both windows are deleted here and not left to Qt's parent ownership: the base class would
    // delete them after the CMainFrame members that their signals lead to are gone.
    delete unitWindow_;
    delete channelOverview_;
    // The remote-programming window may be inside one of its modem waits:
    // it goes once that wait has ended, and writes nothing into the frame.
    if (remote_) {
        remote_->disconnect(this);
        remote_->Retire();
    }
    // The session is closed while the login function is still set; after that nothing may call
    // into the frame.
    bus::CloseSession();
    bus::SetLoginDialog(nullptr);
    // The project file outlives the frame: drop the hooks that point back at it.
    ProjectFileHooks& fileHooks = FileHooks();
    fileHooks.updateInterfacePane = nullptr;
    fileHooks.projectLoaded = nullptr;
    fileHooks.projectSaved = nullptr;
    fileHooks.saveAs = nullptr;
    // Undoes the constructor's steps in reverse: registration first, then the callback, and after
    // both the module itself.
    if (usbLibraryOk_) {
        if (auto unreg = platform::hid::Entries().hidUnregisterDeviceNotification) unreg(this);
        platform::hid::SetNotifyCallback(nullptr);
    }
    // Runs whatever usbLibraryOk_ says, because a module may have been loaded although its entries
    // could not be found, which leaves the flag false.
    platform::hid::UnloadModule(hidModule_);
    if (g_frame == this) g_frame = nullptr;
}

// Tries the load in two stages, first the module and then its entries, and names the file without
// its folder when either fails. It closes nothing itself: usbLibraryOk_ carries the failure to
// OnTimer, and the constructor skips the adapter setup.
void CMainFrame::loadUsbLibrary(const QString& name) {
    usbLibraryOk_ = true;
    usbAdapterPresent = 0;
    startupAdapterFound_ = false;
    const QString shownName = QFileInfo(name).fileName();
    hidModule_ = platform::hid::LoadModule(name);
    if (!hidModule_) {
        MessageBox(QStringLiteral(
                       "The following program module is not present:\n\n%1\n\nThe program will be closed!")
                       .arg(shownName),
                   QString(), platform::MB_OK | platform::MB_ICONERROR);
        usbLibraryOk_ = false;
    } else if (!platform::hid::LoadUsbHidEntries(hidModule_)) {
        MessageBox(
            QStringLiteral(
                "The following program module could not be loaded:\n\n%1\n\nThe program will be closed!")
                .arg(shownName),
            QString(), platform::MB_OK | platform::MB_ICONERROR);
        usbLibraryOk_ = false;
    }
}

// Searches anew and stores the answer in usbAdapterPresent as 0 or 1, so a call also corrects a
// flag that was set on suspicion. A module without the search entry counts as no adapter.
int CMainFrame::FindUsbAdapter() {
    const auto find = platform::hid::Entries().findHidDevice;
    usbAdapterPresent = (find && find(kAdapterVendorId, kAdapterProductId)) ? 1 : 0;
    return usbAdapterPresent;
}

// Gives one QAction per id. The first call creates it; a later call with the same id returns the
// existing action and ignores text and built, so menus, toolbar and shortcuts share one state. A
// null menu creates the command without showing it anywhere.
QAction* CMainFrame::addCommand(QMenu* menu, int id, const QString& text, bool built) {
    QAction* action = actions_.value(id);
    if (!action) {
        action = new QAction(text, this);
        action->setObjectName(QString::number(id));
        action->setData(id);
        // Commands whose windows are not part of this program yet stay disabled.
        action->setProperty("built", built);
        action->setEnabled(built);
        actions_.insert(id, action);
    }
    if (menu) menu->addAction(action);
    return action;
}

void CMainFrame::createActions() {
    // Created with the menus; the handlers of the commands that work are bound here.
}

void CMainFrame::createMenus() {
    QMenuBar* bar = menuBar();

    fileMenu_ = bar->addMenu(QStringLiteral("&File"));
    fileMenu_->setObjectName(QStringLiteral("menuFile"));
    QAction* fileNew = addCommand(fileMenu_, cmd::FileNew, QStringLiteral("&New..."), true);
    fileNew->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    connect(fileNew, &QAction::triggered, this, [this] { NewProject(true); });
    QAction* fileOpen = addCommand(fileMenu_, cmd::FileOpen, QStringLiteral("&Open..."), true);
    fileOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(fileOpen, &QAction::triggered, this, &CMainFrame::OnFileOpen);
    QAction* fileSave = addCommand(fileMenu_, cmd::FileSave, QStringLiteral("&Save"), true);
    fileSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(fileSave, &QAction::triggered, this, &CMainFrame::OnFileSave);
    QAction* fileSaveAs = addCommand(fileMenu_, cmd::FileSaveAs, QStringLiteral("Save &as..."), true);
    fileSaveAs->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S));
    connect(fileSaveAs, &QAction::triggered, this, &CMainFrame::OnFileSaveAs);
    fileMenu_->addSeparator();
    connect(addCommand(fileMenu_, cmd::ArchiveProject, QStringLiteral("Archive project"), true),
            &QAction::triggered, this, &CMainFrame::OnArchiveProject);
    connect(addCommand(fileMenu_, cmd::ImportArchive, QStringLiteral("Import project archive"), true),
            &QAction::triggered, this, &CMainFrame::OnImportProjectArchive);
    // Bound to its id only; no menu, toolbar or accelerator offers it.
    QAction* exportBes =
        addCommand(nullptr, cmd::ExportCardChannels, QStringLiteral("Export channel list"), true);
    addAction(exportBes);
    connect(exportBes, &QAction::triggered, this, &CMainFrame::OnExportCardChannelList);
    QAction* exportFms =
        addCommand(nullptr, cmd::ExportTvChannels, QStringLiteral("Export TV channel list"), true);
    addAction(exportFms);
    connect(exportFms, &QAction::triggered, this, &CMainFrame::OnExportTvChannelList);
    QAction* addOn = addCommand(nullptr, cmd::MeasuringAddOn, QStringLiteral("Measuring add-on"), true);
    addAction(addOn);
    connect(addOn, &QAction::triggered, this, &CMainFrame::OnStartMeasuringAddOn);
    fileMenu_->addSeparator();
    QAction* print = addCommand(fileMenu_, cmd::Print, QStringLiteral("&Print..."), true);
    print->setStatusTip(QStringLiteral("Print the channel lists and the system configuration"));
    connect(print, &QAction::triggered, this, [this] { printout::RunPrintJob(this); });
    // Recent items and Exit are appended by RebuildRecentMenu.
    QAction* exit = addCommand(nullptr, cmd::Exit, QStringLiteral("&Exit"), true);
    connect(exit, &QAction::triggered, this, &QWidget::close);

    QMenu* design = bar->addMenu(QStringLiteral("&Design"));
    connect(addCommand(design, cmd::ProjectData, QStringLiteral("&Project data"), true), &QAction::triggered,
            this, [this] { EditProjectData(false); });
    design->addSeparator();
    QMenu* busAddresses = design->addMenu(QStringLiteral("&Edit the bus addresses"));
    // The bus-address dialog needs something to edit, so a count of 0 for the chosen kind is
    // raised to 1 before it opens.
    const auto editBusAddresses = [this](int splitterMode) {
        if (splitterMode && Header().splitterCount == 0) Header().splitterCount = 1;
        if (!splitterMode && Header().unitCount == 0) Header().unitCount = 1;
        OpenBusAddressDialog(splitterMode);
    };
    connect(addCommand(busAddresses, cmd::BusAddressUnits,
                       QStringLiteral("Base-units (Q-5 Serie / Q-8 / W16)"), true),
            &QAction::triggered, this, [editBusAddresses] { editBusAddresses(0); });
    connect(
        addCommand(busAddresses, cmd::BusAddressSplitters, QStringLiteral("SAT IF Splitter (P9xx)"), true),
        &QAction::triggered, this, [editBusAddresses] { editBusAddresses(1); });
    design->addSeparator();
    connect(addCommand(design, cmd::Network, QStringLiteral("&Network  (NIT)"), true), &QAction::triggered,
            this, [this] {
                NetzwerkDLG dialog(this);
                dialog.askSaveProjectPath = [this] { OnFileSaveAs(); };
                dialog.exec();
            });
    design->addSeparator();
    // Menu numbers start at 1 and unit indexes at 0: item 3 uses kUnitDisplay[2] and opens unit 2.
    // Items up to 9 have their digit as mnemonic; a two-digit number gets none.
    for (int n = 1; n <= 20; ++n) {
        const QString text = n < 10 ? QStringLiteral("Displays &%1. Base-unit").arg(n)
                                    : QStringLiteral("Displays %1. Base-unit").arg(n);
        QAction* a = addCommand(design, cmd::kUnitDisplay[n - 1], text, true);
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, n] {
            // Only the first item offers the project data when the project has no units yet;
            // cancelling that dialog opens nothing.
            if (n == 1 && Header().unitCount == 0 && !EditProjectData(true)) return;
            ShowUnitWindow(n - 1);
        });
        // The digit key codes follow one another, so Key_0 + 3 is the key for 3. Shortcuts exist
        // for the first six units.
        if (n <= 6) a->setShortcut(QKeySequence(Qt::CTRL | (Qt::Key_0 + n)));
    }

    QMenu* controller = bar->addMenu(QStringLiteral("&Bus controller"));
    connect(addCommand(controller, cmd::ControllerConfig, QStringLiteral("&Configuration"), true),
            &QAction::triggered, this, [this] {
                ModemConfigDlg dialog(this);
                dialog.askSaveProjectPath = [this] { OnFileSaveAs(); };
                dialog.exec();
            });
    controller->addSeparator();
    connect(addCommand(controller, cmd::TransmitProject, QStringLiteral("&Transmit project on ZL 4"), true),
            &QAction::triggered, this, &CMainFrame::TransmitProject);
    controller->addSeparator();
    connect(addCommand(controller, cmd::ImportUnknown,
                       QStringLiteral("&Import unknown project (incl. satellite databases) of ZL 4"), true),
            &QAction::triggered, this, &CMainFrame::ImportUnknownProject);
    controller->addSeparator();
    connect(addCommand(controller, cmd::Login, QStringLiteral("ZL 4 Log&in"), true), &QAction::triggered,
            this, &CMainFrame::OnControllerLogin);
    connect(addCommand(controller, cmd::Logout, QStringLiteral("ZL 4 Logout"), true), &QAction::triggered,
            this, &CMainFrame::OnControllerLogout);

    // This command stands on the menu bar itself, without a menu. In help mode eventFilter has to
    // catch the click on such an item separately.
    QAction* splitter = addCommand(nullptr, cmd::Splitter, QStringLiteral("SAT &IF Splitter"), true);
    connect(splitter, &QAction::triggered, this, [this] {
        P911_KonfigurationDlg dialog(this);
        dialog.exec();
    });
    bar->addAction(splitter);

    QMenu* databases = bar->addMenu(QStringLiteral("&Satellite databases"));
    // The satellite program editors, on the local (0) or the imported (1) folder.
    // The digital editor reloads every unit's lists, the analog one the current unit's.
    const auto editor = [this](auto* dialog, int imported, bool everyUnit) {
        // The working directory belongs to the whole process, so it is set again right before the
        // editor runs.
        QDir::setCurrent(programDirectory);
        dialog->imported = imported;
        dialog->exec();
        // The helper owns the dialog it is given and removes it before the program lists are
        // loaded again.
        delete dialog;
        AfterSatelliteEditing(everyUnit);
    };
    connect(addCommand(databases, cmd::EditAnalog, QStringLiteral("Edit &analog satellite programs"), true),
            &QAction::triggered, this, [this, editor] { editor(new SAT_ProgAnalogDlg(this), 0, false); });
    connect(addCommand(databases, cmd::EditDigital, QStringLiteral("Edit &digital satellite programs"), true),
            &QAction::triggered, this, [this, editor] { editor(new SAT_ProgDigitalDlg(this), 0, true); });
    databases->addSeparator();
    connect(addCommand(databases, cmd::FtpDownload, QStringLiteral("&FTP-Download"), true),
            &QAction::triggered, this, [this] {
                FTP_DownloadDlg dialog(this);
                dialog.exec();
            });
    databases->addSeparator();
    connect(addCommand(databases, cmd::EditImportedAnalog,
                       QStringLiteral("Edit imported analog satellite programs"), true),
            &QAction::triggered, this, [this, editor] { editor(new SAT_ProgAnalogDlg(this), 1, false); });
    connect(addCommand(databases, cmd::EditImportedDigital,
                       QStringLiteral("Edit imported digital sateliite programs"), true),
            &QAction::triggered, this, [this, editor] { editor(new SAT_ProgDigitalDlg(this), 1, true); });
    databases->addSeparator();
    connect(addCommand(databases, cmd::Activation, QStringLiteral("Aktivierung"), true), &QAction::triggered,
            this, &CMainFrame::OnToggleSatelliteDatabase);

    QMenu* remote = bar->addMenu(QStringLiteral("&Remote programming"));
    QAction* remoteAction =
        addCommand(remote, cmd::RemoteProgramming, QStringLiteral("&Online connection via Modem"), true);
    remoteAction->setCheckable(true);
    connect(remoteAction, &QAction::triggered, this, &CMainFrame::OnToggleRemoteWindow);

    QAction* spare = addCommand(nullptr, cmd::SpareEquipment, QStringLiteral("&Spare equipment"), true);
    connect(spare, &QAction::triggered, this, [this] {
        Ersatzkartenschaltung dialog(this);
        dialog.exec();
        RefreshUnitWindow();
        if (dialog.projectChanged) OnProjectChanged();
    });
    bar->addAction(spare);
    QAction* status = addCommand(nullptr, cmd::HeadEndStatus, QStringLiteral("&Head-End status"), true);
    bar->addAction(status);
    connect(status, &QAction::triggered, this, [this] {
        KopfstellenstatusDlg dialog(this);
        dialog.exec();
        RefreshUnitWindow();
    });

    QMenu* optionsMenu = bar->addMenu(QStringLiteral("&Options"));
    connect(addCommand(optionsMenu, cmd::FavoredCards, QStringLiteral("&Favored plug-in cards"), true),
            &QAction::triggered, this, [this] {
                KartenauswahlDlg dialog(this);
                dialog.exec();
                // The card-type lists of the open unit window follow the choice.
                RefreshUnitWindow();
            });
    optionsMenu->addSeparator();
    connect(addCommand(optionsMenu, cmd::KxpPassword, QStringLiteral("&Password for KXP-Function"), true),
            &QAction::triggered, this, [this] {
                PasswortschutzKXPDlg dialog(this);
                dialog.exec();
                if (dialog.HeaderChanged()) OnProjectChanged();
            });
    optionsMenu->addSeparator();
    connect(addCommand(optionsMenu, cmd::Synchronize,
                       QStringLiteral("&Synchronize the program data with the satellite database"), true),
            &QAction::triggered, this, [this] {
                SynchronizeProgramData();
                RefreshUnitWindow();
            });
    optionsMenu->addSeparator();
    connect(addCommand(optionsMenu, cmd::SelectInterface, QStringLiteral("Select &Interface"), true),
            &QAction::triggered, this, &CMainFrame::OnSelectInterface);

    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    QAction* channelOverviewItem =
        addCommand(view, cmd::ChannelOverview, QStringLiteral("&Channel- / Frequency overview"), true);
    channelOverviewItem->setCheckable(true);
    connect(channelOverviewItem, &QAction::triggered, this, &CMainFrame::OnToggleChannelOverview);
    QAction* toolBarItem = addCommand(view, cmd::ToolBar, QStringLiteral("&Symbol bar"), true);
    toolBarItem->setCheckable(true);
    // The bars start visible, so both items start checked; their toggled signals are connected
    // later, when the bars exist.
    toolBarItem->setChecked(true);
    QAction* statusBarItem = addCommand(view, cmd::StatusBar, QStringLiteral("S&tatus bar"), true);
    statusBarItem->setCheckable(true);
    statusBarItem->setChecked(true);
    view->addSeparator();
    connect(addCommand(view, cmd::PlaceWindows, QStringLiteral("&Place windows automatically"), true),
            &QAction::triggered, this, &CMainFrame::OnPlaceWindows);

    QMenu* help = bar->addMenu(QStringLiteral("&?"));
    QAction* helpItem = addCommand(help, cmd::Help, QStringLiteral("Help"), true);
    helpItem->setShortcut(QKeySequence(Qt::Key_F1));
    connect(helpItem, &QAction::triggered, this, [this] { WinHelp(); });
    help->addSeparator();
    connect(addCommand(help, cmd::About, QStringLiteral("Program inf&ormation"), true), &QAction::triggered,
            this, [this] {
                CAboutDlg dialog(this);
                dialog.exec();
            });

    // Commands of the keyboard only.
    QAction* traceOn = addCommand(nullptr, cmd::TraceOn, QStringLiteral("Trace on"), true);
    traceOn->setShortcut(QKeySequence(Qt::Key_F5));
    connect(traceOn, &QAction::triggered, this, [] { traceEnabled = 1; });
    QAction* traceOff = addCommand(nullptr, cmd::TraceOff, QStringLiteral("Trace off"), true);
    traceOff->setShortcut(QKeySequence(Qt::Key_F6));
    connect(traceOff, &QAction::triggered, this, [this] {
        // The recorded telegrams are dropped together with the flags, so a trace switched on later
        // starts empty. The redraw takes the text away at once.
        bus::BusTrace::Instance().Clear();
        traceEnabled = 0;
        debugInfoEnabled = 0;
        drawFrameTexts();
    });
    QAction* debugOn = addCommand(nullptr, cmd::DebugInfoOn, QStringLiteral("Debug information on"), true);
    debugOn->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F7));
    // Takes visible effect only together with the trace: drawFrameTexts looks at this flag for the
    // heading while traceEnabled is set.
    connect(debugOn, &QAction::triggered, this, [] { debugInfoEnabled = 1; });
    QAction* endurance = addCommand(nullptr, cmd::EnduranceTest, QStringLiteral("Endurance test"), true);
    connect(endurance, &QAction::triggered, this, [this] {
        // The trace follows the test in both directions, so ending the endurance test also ends a
        // trace that was switched on with F5.
        enduranceTestEnabled = 1 - enduranceTestEnabled;
        traceEnabled = enduranceTestEnabled;
        drawFrameTexts();
    });
    QAction* replacement =
        addCommand(nullptr, cmd::ReplacementTest, QStringLiteral("Replacement test"), true);
    connect(replacement, &QAction::triggered, this, [] {
        replacementTestEnabled = 1;
        MessageBox(QStringLiteral("Replacement Testfunktion aktiviert!"), platform::ApplicationTitle(),
                   platform::MB_OK);
    });
    QAction* convert = addCommand(nullptr, cmd::ConvertCardType75, QStringLiteral("Convert card type"), true);
    connect(convert, &QAction::triggered, this, &CMainFrame::OnConvertCardType75);
    QAction* contextHelp = addCommand(nullptr, cmd::ContextHelp, QStringLiteral("Context help"), true);
    contextHelp->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F1));
    connect(contextHelp, &QAction::triggered, this, &CMainFrame::OnContextHelp);
    QAction* previousPane = addCommand(nullptr, cmd::PreviousPane, QStringLiteral("Previous pane"), true);
    previousPane->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6));
    // From the tool windows too, so that the key walks round all of them.
    previousPane->setShortcutContext(Qt::ApplicationShortcut);
    connect(previousPane, &QAction::triggered, this, &CMainFrame::OnPreviousPane);
    // A shortcut works only if its action belongs to a widget. These actions are in no menu, so
    // they are added to the frame itself.
    addActions({traceOn, traceOff, debugOn, contextHelp, previousPane});

    // The recursive search finds submenus too. Refreshing just before a menu opens shows the
    // current state without waiting for the next tick.
    for (QMenu* menu : bar->findChildren<QMenu*>())
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::updateCommandUi);
}

void CMainFrame::createToolBar() {
    toolBar_ = addToolBar(QStringLiteral("Symbolleiste"));
    toolBar_->setObjectName(QStringLiteral("toolBar"));
    toolBar_->setIconSize(QSize(24, 24));
    action(cmd::FileNew)->setIcon(frame_icons::ToolbarIcon(frame_icons::kNew));
    action(cmd::FileOpen)->setIcon(frame_icons::ToolbarIcon(frame_icons::kOpen));
    action(cmd::FileSave)->setIcon(frame_icons::ToolbarIcon(frame_icons::kSave));
    action(cmd::Print)->setIcon(frame_icons::ToolbarIcon(frame_icons::kPrint));
    action(cmd::RemoteProgramming)->setIcon(frame_icons::ToolbarIcon(frame_icons::kRemote));
    action(cmd::ChannelOverview)->setIcon(frame_icons::ToolbarIcon(frame_icons::kChannels));
    QAction* readTypes = addCommand(nullptr, cmd::ReadCardTypes, QStringLiteral("Read card types"), true);
    readTypes->setIcon(frame_icons::ToolbarIcon(frame_icons::kCardTypes));
    connect(readTypes, &QAction::triggered, this, [this] { unitWindowForCommand().OnReadCardTypes(); });
    QAction* programUnit = addCommand(nullptr, cmd::ProgramUnit, QStringLiteral("Program base-unit"), true);
    connect(programUnit, &QAction::triggered, this, [this] {
        // ShowUnitWindow makes no window for a project without units, so the project data are
        // asked for first; cancelling them ends the command.
        if (Header().unitCount == 0 && !EditProjectData(true)) return;
        unitWindowForCommand().ProgramUnit();
    });
    programUnit->setIcon(frame_icons::ToolbarIcon(frame_icons::kProgramUnit));
    programUnit->setStatusTip(QStringLiteral("Programming of the actual base-unit."));
    QAction* readUnit = addCommand(nullptr, cmd::ReadUnit, QStringLiteral("Read base-unit"), true);
    readUnit->setIcon(frame_icons::ToolbarIcon(frame_icons::kReadUnit));
    connect(readUnit, &QAction::triggered, this, [this] {
        if (Header().unitCount == 0 && !EditProjectData(true)) return;
        unitWindowForCommand().ReadUnit();
    });

    // A 0 stands for a separator; the other entries must be ids for which an action exists by now.
    const int order[] = {cmd::FileNew,
                         cmd::FileOpen,
                         cmd::FileSave,
                         0,
                         cmd::Print,
                         0,
                         cmd::RemoteProgramming,
                         0,
                         cmd::ChannelOverview,
                         0,
                         cmd::ReadCardTypes,
                         cmd::ProgramUnit,
                         cmd::ReadUnit,
                         0};
    for (int id : order) {
        if (id == 0)
            toolBar_->addSeparator();
        else
            toolBar_->addAction(action(id));
    }
    for (int n = 1; n <= 20; ++n) {
        QAction* a = action(cmd::kUnitDisplay[n - 1]);
        // Relies on the 20 unit icons being numbered without gaps from kUnit1: n = 1 gives kUnit1
        // itself, n = 20 gives kUnit1 + 19.
        a->setIcon(frame_icons::ToolbarIcon(frame_icons::kUnit1 + n - 1));
        toolBar_->addAction(a);
    }
    // The '&' marks the mnemonic in menu texts and would appear as a character in a tool tip, so
    // "&Save" becomes "Save".
    for (QAction* a : toolBar_->actions())
        if (!a->isSeparator()) a->setToolTip(QString(a->text()).remove(u'&'));
    // A screen reader toggles a checkable tool button without clicking it: the
    // button and its command change state, but the command is not run. A
    // toggle that no run of the command follows runs it; the states that
    // updateCommandUi sets run nothing.
    for (QAction* a : toolBar_->actions()) {
        auto* button = qobject_cast<QToolButton*>(toolBar_->widgetForAction(a));
        if (!button) continue;
        connect(a, &QAction::triggered, a, [a] { a->setProperty("runs", a->property("runs").toInt() + 1); });
        connect(button, &QToolButton::toggled, a, [this, a] {
            if (updatingCommands_ || !a->isCheckable()) return;
            // A normal click toggles the action first and triggers it afterwards. Say the count is
            // 4 here: the trigger makes it 5 before the queued call runs, and that call does
            // nothing. Without a trigger it is still 4, and the queued call emits triggered
            // itself.
            const int runs = a->property("runs").toInt();
            QMetaObject::invokeMethod(
                a,
                [a, runs] {
                    // The command may have been disabled between the toggle and the queued call,
                    // so its state is tested again.
                    if (a->property("runs").toInt() == runs && a->isEnabled())
                        Q_EMIT a->triggered(a->isChecked());
                },
                Qt::QueuedConnection);
        });
    }

    connect(action(cmd::ToolBar), &QAction::toggled, toolBar_, &QToolBar::setVisible);
}

void CMainFrame::createStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("statusBar"));
    const struct {
        int id;
        QString text;
    } panes[] = {
        {129, QStringLiteral("     ORVAN     ")},
        {130, versionPaneText()},
        {61228, connectionPaneText},
        {131, interfaceText_},
    };
    panes_[0] = nullptr; // the message pane is the bar's own message area
    // The labels get indexes 1 to 4 in table order: 3 is the connection and 4 the interface. Other
    // methods write to these two by number, so the order of the table must stay.
    int index = 1;
    for (const auto& p : panes) {
        auto* label = new QLabel(p.text, bar);
        label->setObjectName(QString::number(p.id));
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setAccessibleName(QStringLiteral("Status pane %1").arg(index));
        bar->addPermanentWidget(label);
        panes_[index++] = label;
    }
    connect(action(cmd::StatusBar), &QAction::toggled, bar, &QStatusBar::setVisible);
}

// Index 0, the message area, has no label and gives null, as does an index outside 1 to 4.
QLabel* CMainFrame::pane(int index) const {
    return index >= 1 && index <= 4 ? panes_[index] : nullptr;
}

// Takes one snapshot of the state and applies the rule of each ruled command to its action. It
// runs after changes, before a menu opens and on timer ticks, so a rule needs no notification of
// its own.
void CMainFrame::updateCommandUi() {
    const CommandState state = CommandState::Current(remoteWindowShown, channelOverviewShown);
    for (int id : RuledCommands()) {
        QAction* a = action(id);
        // A rule may name a command that has not been created; it is passed over.
        if (!a) continue;
        const CommandUi ui = CommandUiFor(id, state);
        // A command whose window is not there yet stays disabled whatever its rule says.
        a->setEnabled(ui.enabled && a->property("built").toBool());
        // setChecked makes the toolbar button emit toggled. The flag tells the handler in
        // createToolBar that this is no user action, so the command is not run.
        updatingCommands_ = true;
        if (ui.checked) a->setChecked(*ui.checked);
        updatingCommands_ = false;
        if (!ui.text.isEmpty()) a->setText(ui.text);
    }
}

// Chooses between the network text and the local interface: the network text needs controller type
// 3 as well as control by TCP/IP. It is called when the project data or the connection change.
void CMainFrame::UpdateInterfacePane() {
    if (BusController().controllerType == 3 && Header().controlByTcpIp) {
        panes_[4]->setText(QStringLiteral("    Interface: LAN"));
    } else {
        // The local case also clears interfaceChecked, so a call does more than redraw the pane.
        interfaceChecked = 0;
        panes_[4]->setText(interfaceText_);
    }
}

void CMainFrame::RebuildRecentMenu() {
    // The settings are written first, so calling this after a change to the recent projects also
    // saves that change.
    WritePcSettings(true);
    // Everything behind the first nine items (New ... Print) is rebuilt.
    const QList<QAction*> items = fileMenu_->actions();
    // The nine kept entries count separators too: New, Open, Save, Save as, separator, Archive,
    // Import, separator, Print. An entry added above Print has to raise this number, or it would
    // be removed here.
    for (qsizetype i = 9; i < items.size(); ++i) {
        fileMenu_->removeAction(items[i]);
        // Separators are made anew on each rebuild and are deleted. The recent-project actions and
        // Exit stay in actions_ and are put back below.
        if (items[i]->isSeparator() || items[i]->data().toInt() == 0) items[i]->deleteLater();
    }
    if (!recentProjects[0].isEmpty()) fileMenu_->addSeparator();
    for (int i = 0; i < kRecentProjects; ++i) {
        if (recentProjects[i].isEmpty()) continue;
        QAction* item = actions_.value(cmd::RecentFirst + i);
        if (!item) {
            // Created once for each place in the list and used again later. The handlers capture
            // the place and not the path, so they follow the list when its entries move.
            item = addCommand(nullptr, cmd::RecentFirst + i, QString(), true);
            connect(item, &QAction::triggered, this, [this, i] { OpenRecentProject(i); });
            connect(item, &QAction::hovered, this, [this, i] {
                statusBar()->showMessage(QStringLiteral("Open the project: %1").arg(recentProjects[i]));
            });
        }
        item->setText(RecentMenuText(i, recentProjects[i]));
        fileMenu_->addAction(item);
    }
    fileMenu_->addSeparator();
    fileMenu_->addAction(action(cmd::Exit));
}

// Returns 1 when the current project may be replaced, and by then its session, program lists and
// modem line are already closed. On 0 the user wants to keep the project, and the caller has to
// stop.
int CMainFrame::CloseProjectCheck() {
    if (!AskCloseQuestions(false)) return 0;
    TakeProjectDown();
    return 1;
}

// Asks all that has to be settled before a project goes, and returns 0 as soon as a cancel or a
// failed save means it must stay. With refusalFollows set the close will be refused anyway, so the
// modem connection and the controller session are left alone and only the save question remains.
int CMainFrame::AskCloseQuestions(bool refusalFollows) {
    using namespace platform;
    // 1. An open modem connection is ended first. A close that will be
    // refused leaves the line to the operation that runs on it, and so does
    // not announce its end.
    if (modemConnectionUp && !refusalFollows) {
        if (MessageBox(QStringLiteral("The Online connection is terminated!"), QStringLiteral("Information!"),
                       MB_OKCANCEL | MB_ICONINFORMATION) == IDCANCEL)
            return 0;
        // With the remote window open, the window ends the call and then goes itself. Otherwise
        // the line is ended directly, and the flags are cleared only when that call reports
        // success with a nonzero result.
        if (remote_) {
            remote_->TerminateConnection();
            DestroyRemoteWindow();
        } else if (bus::TerminateModemConnection(nullptr)) {
            modemConnectionUp = 0;
            modemOnline = 0;
        }
    }
    // 2. Unsaved changes.
    if (projectModified) {
        const int answer =
            MessageBox(QStringLiteral("Save current data?"), QStringLiteral("Possible loss of data!"),
                       MB_YESNOCANCEL | MB_ICONQUESTION);
        // Cancel keeps the project. No falls through to the end and lets the changes go.
        if (answer == IDCANCEL) return 0;
        if (answer == IDYES) {
            // A save that failed or was cancelled keeps the project, whatever
            // the controller session does to the modified flag below.
            if (!OnFileSave()) return 0;
            // Sent beside a running read, the project would take the line
            // from it: the refused close leaves the session, and the project
            // still to be sent to the controller, as they are.
            if (refusalFollows) return 1;
            if (BusController().controllerType == 3 && Header().busControllerPresent) {
                const int update = MessageBox(QStringLiteral("Update project on ZL 4?"),
                                              QStringLiteral("ZL 4"), MB_YESNOCANCEL);
                if (update == IDCANCEL) return 0;
                if (update == IDYES) {
                    // A nonzero result is a failure here, and it stops the close so that the user
                    // can try again.
                    if (SendProjectToBusController()) {
                        MessageBox(QStringLiteral("The project was not transferred to the ZL4!"),
                                   QStringLiteral("Error!"), MB_OK | MB_ICONWARNING);
                        return 0;
                    }
                    MessageBox(QStringLiteral("The project on the ZL 4 was updated successfully !"),
                               QStringLiteral("Information!"), MB_OK | MB_ICONINFORMATION);
                }
                if (bus::SessionOpen()) projectModified = 0;
            }
            // A project that is still marked as modified after the save stays open; with an open
            // session the line above has just cleared the mark.
            if (projectModified) return 0;
        }
    }
    return 1;
}

// Asks nothing and cannot be refused, so it may run only after AskCloseQuestions has returned 1.
// The step numbers continue those of that method.
void CMainFrame::TakeProjectDown() {
    // 3. The controller session.
    if (bus::SessionOpen()) bus::CloseSession();
    // 4. The satellite program lists.
    FreeUnitProgramLists();
    // 5. The modem line.
    if (bus::ModemPort()) {
        bus::CloseModemPort();
        serialBaudRate = 19200;
    }
    // 6.
    RebuildRecentMenu();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // Ignored at first and accepted only in the last line, so each early return leaves the window
    // open.
    event->ignore();
    // A command of the unit overview (its device exchanges, questions and
    // dialogs) is still running: it has to end before the program can. The
    // save question comes first; the refused close changes nothing else.
    const bool busy = unitWindow_ && unitWindow_->m_busy;
    if (!AskCloseQuestions(busy)) return;
    if (busy) {
        platform::MessageBox(QStringLiteral("Please terminate the interface operations first!"),
                             QStringLiteral("Information!"), platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    TakeProjectDown(); // the modem line goes with it
    CloseChannelOverview();
    if (projectOverview_) projectOverview_->close();
    // The remote-programming window has no owner: left open it would keep
    // the program running once the frame is gone.
    DestroyRemoteWindow();
    closing_ = true;
    // A further tick would run the timer's steps on a project that has been taken down and on
    // windows about to close.
    timer_->stop();
    // Closed as its Close button closes it, so that the unit overview keeps
    // its row texts and lets go of the serial port before the frame goes.
    if (UnitWindowOpen()) unitWindow_->close();
    event->accept();
}

// Runs once a second and does the work that callbacks only request through flags. Flags that lead
// to a question are cleared before it is shown, so it is asked once. The order counts: device
// events come before the USB text, and a closed session before the pane update in step 9.
void CMainFrame::OnTimer() {
    // 1. Without the USB library the program ends here.
    if (!usbLibraryOk_) {
        // The close check still gives a chance to save. The frame is removed with deleteLater
        // because it is executing this very method.
        timer_->stop();
        CloseProjectCheck();
        closing_ = true;
        hide();
        deleteLater();
        QCoreApplication::quit();
        return;
    }
    // Polled before step 4, so that an adapter that comes or goes is shown in the same tick.
    platform::hid::PollDeviceNotifications();

    // 2. Remote start: the controller's project, with the login of the start file.
    if (remoteStartPending) {
        // Cleared before the import, which shows a login and may take long, so the remote start
        // happens once.
        remoteStartPending = 0;
        bus::LoginMembers& login = bus::LoginDialogMembers();
        login.ip = platform::FieldText(controllerIp);
        login.user = platform::FieldText(controllerUser);
        login.password = platform::FieldText(controllerPassword);
        login.autoConfirm = loginAutoConfirm != 0;
        std::memset(controllerPassword, 0, sizeof controllerPassword); // the dialog's members hold it now
        ImportUnknownProject();
    }

    // 3. A project chosen in the project overview replaces the current one.
    if (overviewHooks_.takeProjectOpenRequest) {
        const QString path = overviewHooks_.takeProjectOpenRequest();
        // Each part runs only if the one before it succeeded: cancelling the close check keeps the
        // current project, and a project that does not open leaves the menu as it was.
        if (!path.isEmpty() && CloseProjectCheck() && OpenProject(path)) RebuildRecentMenu();
    }

    // 4. USB state.
    if (usbAdapterPresent != shownUsbState && interfaceName[0] == 'U') {
        // Remembers what the pane shows, so the text is rebuilt only on a change.
        // OnSelectInterface stores 2 here to force that once.
        shownUsbState = usbAdapterPresent;
        interfaceText_ = QStringLiteral("   Interface: USB") +
                         (usbAdapterPresent ? QStringLiteral(" (active)") : QString());
        panes_[4]->setText(interfaceText_);
    }

    // 5. The controller's replacements.
    if (webReplacementsActive && !replacementsApplied) {
        ApplyReplaceStatusFile();
        // The cards have just changed in the project, so an open unit window is built again to
        // show them.
        if (overviewHooks_.redisplayCurrentUnit) overviewHooks_.redisplayCurrentUnit();
    }

    // 6. A project without all device parameters offers to read them.
    if (deviceParamsPromptPending && ++deviceParamsPromptTicks >= 2) {
        // The counter in the condition holds the question back until its second tick. Clearing the
        // flag before asking means that a No is not followed by the same question.
        deviceParamsPromptPending = 0;
        if (MessageBox(
                QStringLiteral("In this project file, yet all device parameters of the\nheadend are not "
                               "stored. (incl.  RF-level and frequency offset)\n\nTherefor the device "
                               "parameter of all base units has\nto be read!\n\nThat can take several "
                               "minutes!\n\nDo synchronisation now?"),
                QStringLiteral("Important information!"),
                platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES) {
            // The reads move currentUnit along, so the user's unit is noted here and restored
            // after the loop, whether it ended normally or by cancel.
            const int remembered = currentUnit;
            const bus::UserRun run; // the user's Cancel ends the synchronisation
            if (overviewHooks_.readUnit) {
                // The count comes from the project and is limited by kMaxUnits as well, so a
                // larger number cannot run past the unit tables. A cancel takes effect between two
                // units.
                for (int i = 0; i < Header().unitCount && i < kMaxUnits && !run.Cancelled(); ++i) {
                    currentUnit = i;
                    repaint();
                    overviewHooks_.readUnit(i);
                    // Marked after each unit, because the values already read stay in the project
                    // even if the run is cancelled at the next unit.
                    projectModified = 1;
                }
            }
            currentUnit = remembered;
            if (overviewHooks_.showUnitWindow) overviewHooks_.showUnitWindow(remembered);
            // After a cancelled run only some units hold fresh values, so sending the project is
            // not offered.
            if (BusController().controllerType == 3 && !run.Cancelled() &&
                MessageBox(QStringLiteral("Transmit the updated project file to ZL-4?"),
                           QStringLiteral("ZL-4 Synchronication!"),
                           platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES)
                TransmitProject();
        }
    }

    // 7. The controller session: idle close and the transmission offer.
    if (bus::SessionWaiting()) {
        // A tick inside an exchange of the session: the session is in use.
    } else if (!bus::SessionOpen()) {
        sessionOpen = 0;
    } else {
        sessionOpen = 1;
        // The difference is kept in 32 bits, so it stays right when the counter wraps: from
        // 0xFFFFFF00 to 0x00000100 it gives 0x200, which is 512.
        const uint32_t idle = platform::TickCount() - lastBusActivityTick;
        if (idle > 290000) bus::sessionCloseRequest = 1;
        // The limit of the offer, 180000, lies below that of the idle close, 290000, so changed
        // parameters can be offered for sending while the session is still open.
        if (deviceParametersChanged && BusController().controllerType == 3 && idle > 180000) {
            deviceParametersChanged = 0;
            if (MessageBox(QStringLiteral("Save current data and transmit project on ZL 4?"),
                           QStringLiteral("Programming of ZL 4!"),
                           platform::MB_YESNO | platform::MB_ICONWARNING) == platform::IDYES) {
                if (!SaveProjectFile()) return; // silently, as the save shows nothing itself
                // Zero means success here, in contrast to SaveProjectFile just above, where a
                // false result is the failure.
                if (SendProjectToBusController() == 0) {
                    projectModified = 0;
                    MessageBox(QStringLiteral("The project on the ZL 4 was updated successfully !"),
                               QStringLiteral("Information!"),
                               platform::MB_OK | platform::MB_ICONINFORMATION);
                } else {
                    MessageBox(QStringLiteral("The project was not transferred to the ZL4!"),
                               QStringLiteral("Error!"), platform::MB_OK | platform::MB_ICONWARNING);
                }
            }
            // The idle count starts again after the question and the transfer, so the time they
            // took does not close the session at the next tick.
            lastBusActivityTick = platform::TickCount();
        }
    }

    // 8. Closing the session gives the planned cards back.
    if (bus::sessionCloseRequest && bus::SessionOpen() && !bus::SessionWaiting()) {
        // Cleared before the cards are given back, or step 5 of the next tick would apply the
        // replacements again. A request made during an exchange stays set until a tick finds the
        // session free.
        webReplacementsActive = 0;
        if (replacementsApplied) {
            RevertReplacements();
            if (overviewHooks_.redisplayCurrentUnit) overviewHooks_.redisplayCurrentUnit();
        }
        bus::CloseSession();
        // Makes step 9 of this same tick refresh the connection pane.
        bus::sessionStateChanged = 1;
        sessionOpen = 0;
    }

    // 9.
    drawFrameTexts();
    if (bus::sessionStateChanged) updateConnectionPane();
    updateCommandUi();
}

// A modem connection goes before a controller session, and without either the pane says OFFLINE.
// The change flag is cleared here, so callers set it and leave the text to this method.
void CMainFrame::updateConnectionPane() {
    if (modemOnline) {
        panes_[4]->setText(QStringLiteral("   Interface: ") + platform::FieldText(modemPortName));
        connectionPaneText = QStringLiteral("      Modem: *ONLINE*");
    } else if (!bus::SessionOpen()) {
        connectionPaneText = QStringLiteral("             OFFLINE");
        // A modem connection has written its port into pane 4, so the usual interface text is put
        // back when it has ended.
        UpdateInterfacePane();
    } else {
        connectionPaneText = QStringLiteral(" Online (%1)").arg(platform::FieldText(Header().controllerIp));
    }
    bus::sessionStateChanged = 0;
    panes_[3]->setText(connectionPaneText);
}

// Repeats the transfer until it succeeds, the user cancels the login or declines another try. The
// callers save the project beforehand; this method sends it and reports the outcome.
void CMainFrame::transmitLoop(bool askLogout) {
    using namespace platform;
    for (;;) {
        const int r = SendProjectToBusController();
        // Tested before the general failure, so that the user's own cancel brings no error box and
        // no offer to retry.
        if (bus::IsUserCancel(r)) {
            // Escape on the login: the user's Cancel, told in one line.
            statusBar()->showMessage(bus::CancelledRunLine());
            return;
        }
        if (r != 0) {
            if (MessageBox(QStringLiteral("The project was not transferred to the ZL4!"),
                           QStringLiteral("Error!"), MB_RETRYCANCEL | MB_ICONWARNING) == IDRETRY)
                continue;
            return;
        }
        if (!askLogout) {
            MessageBox(QStringLiteral("The project on the ZL 4 was updated successfully!"),
                       QStringLiteral("Information!"), MB_OK | MB_ICONINFORMATION);
        } else if (MessageBox(
                       QStringLiteral("The project on the ZL 4 was updated successfully!\n\nLogout now?"),
                       QStringLiteral("Information!"), MB_YESNO | MB_ICONQUESTION) == IDYES) {
            // The logout is only requested; OnTimer closes the session in its next free tick and
            // gives replaced cards back on the way.
            bus::sessionCloseRequest = 1;
        }
        return;
    }
}

void CMainFrame::TransmitProject() {
    using namespace platform;
    // Bit 0x80 of nitOptions calls for a channel-number table. Without a usable one the transfer
    // stops before anything is asked or saved.
    if ((Header().nitOptions & 0x80) && LoadLcnFile() == 0) {
        MessageBox(QStringLiteral("No valid LCN-Table found!\n\nUse the button 'LCN-Editing' in the dialog "
                                  "'Network (NIT)'."),
                   QStringLiteral("Information!"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (MessageBox(QStringLiteral("Replace project on ZL 4!"), QStringLiteral("Transmit project on ZL 4"),
                   MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // The project is saved before it is sent. If it is still untitled after the dialog, the user
    // cancelled or the save failed, and nothing is sent.
    if (untitled) {
        OnFileSaveAs();
        if (untitled) return;
    } else if (!SaveToCurrentPath()) {
        return;
    }
    transmitLoop(true);
    projectModified = 0;
}

void CMainFrame::ImportUnknownProject() {
    // Asks about the current project and empties it before the controller is contacted. If the
    // fetch then fails, the empty project remains.
    if (!NewProject(false)) return;
    // Loaded under the name it was written to, which may differ in case.
    QString path;
    const int r = FetchProjectFromBusController(&path);
    // A cancel is also a nonzero result, so after this message the next line ends the command.
    if (bus::IsUserCancel(r)) statusBar()->showMessage(bus::CancelledRunLine());
    if (r != 0) return;
    // Both flags are set ahead of the load, as in the archive import, so that the project is
    // loaded with the imported satellite data active.
    importedProject = 1;
    importedSatDatabaseActive = 1;
    LoadProjectFile(path); // the load shows the overview on the project's unit
    // Says that this fresh project holds no replaced cards yet, so OnTimer may apply the
    // controller's replacements to it.
    replacementsApplied = 0;
}

void CMainFrame::OnControllerLogin() {
    // The menu offers the login to an IP gateway too; it connects without status and login.
    const bool gateway = BusController().controllerType == 2 && BusController().modemType == 2;
    if (BusController().controllerType != 3 && !gateway) return;
    // Zero is success. Only that is reported here; on another result this method shows nothing.
    if (bus::LoginToBusController() == 0)
        MessageBox(QStringLiteral("Login successfully!"), QStringLiteral("Information"),
                   platform::MB_OK | platform::MB_ICONINFORMATION);
}

// Offers to save and send changed data before it asks for the logout. If the save is cancelled or
// fails, the method returns before the request and the session stays open; answering No logs out
// without sending.
void CMainFrame::OnControllerLogout() {
    using namespace platform;
    if (BusController().controllerType == 3 && projectModified &&
        MessageBox(QStringLiteral("Save current data and transmit project on ZL 4?"),
                   QStringLiteral("Programming of ZL 4!"), MB_YESNO | MB_ICONQUESTION) == IDYES) {
        if (untitled) {
            OnFileSaveAs();
            if (untitled) return;
        } else if (!SaveToCurrentPath()) {
            return;
        }
        transmitLoop(false);
        projectModified = 0;
    }
    bus::sessionCloseRequest = 1;
}

// Builds the complete text list on each call and leaves it to setLines to find out whether
// anything changed. The three lists must grow together, one colour and one position per line.
void CMainFrame::drawFrameTexts() {
    QStringList lines;
    QList<QColor> colours;
    QList<QPoint> positions;
    if (bus::SessionOpen() && !bus::timeSharedNotice.isEmpty()) {
        lines << bus::timeSharedNotice;
        colours << Qt::black;
        positions << QPoint(10, 45);
    }
    if (enduranceTestEnabled) {
        lines << QStringLiteral("!!! Dauertestfunktion aktiv !!!");
        colours << Qt::red;
        positions << QPoint(250, 75);
    }
    if (traceEnabled) {
        lines << (debugInfoEnabled ? QStringLiteral("Debug-Info Lesen ON / Ausschalten mit F6")
                                   : QStringLiteral("Trace ON / Ausschalten mit F6"));
        colours << Qt::black;
        positions << QPoint(10, 75);

        // The latest pair on top, then every older pair, 40 pixels each.
        const QStringList& requests = bus::BusTrace::Instance().Requests();
        const QStringList& answers = bus::BusTrace::Instance().Answers();
        const QColor blue(0, 0, 255);
        const auto answerColour = [](const QString& answer) {
            return answer == QLatin1String("<- No answer from device!") ? QColor(Qt::red) : QColor(0, 170, 0);
        };
        // A request may stand without its answer for a moment, so only complete pairs are shown: 5
        // requests and 4 answers give 4 pairs.
        const qsizetype pairs = std::min(requests.size(), answers.size());
        if (pairs > 0) {
            lines << requests[pairs - 1] << answers[pairs - 1];
            colours << blue << answerColour(answers[pairs - 1]);
            positions << QPoint(10, 40) << QPoint(10, 55);
            // With 3 pairs the latest, index 2, stands at 40 and 55, above the heading at 75. k =
            // 1 puts index 1 at 100 and 115, k = 2 puts index 0 at 140 and 155.
            for (qsizetype k = 1; k < pairs; ++k) {
                const qsizetype i = pairs - 1 - k;
                lines << QStringLiteral("-%1. %2").arg(k).arg(requests[i])
                      << QStringLiteral("-%1. %2").arg(k).arg(answers[i]);
                colours << blue << answerColour(answers[i]);
                positions << QPoint(10, int(100 + 40 * (k - 1))) << QPoint(10, int(115 + 40 * (k - 1)));
            }
        }
    }
    view_->setLines(lines, colours, positions);
}

// Keeps usbAdapterPresent in step with plugging and unplugging. It changes only the flag and the
// device handle; the text in the pane follows in step 4 of OnTimer.
void CMainFrame::OnDeviceChange(unsigned event, uintptr_t data) {
    const auto& hid = platform::hid::Entries();
    const bool mine = hid.isMyDeviceNotification && hid.isMyDeviceNotification(data);
    if (event == platform::hid::DeviceArrival) {
        // A repeated event for an adapter that is already known needs no new search.
        if (mine && usbAdapterPresent) return;
        usbAdapterPresent = 1;
        // The search replaces the 1 just set by the real result, so the arrival of some other
        // device leaves 0. The event data are kept only for the adapter, to recognise its removal.
        if (FindUsbAdapter()) rememberedArrival_ = data;
    } else if (event == platform::hid::DeviceRemoveComplete) {
        // A removal counts if the library recognises it, if the adapter was there from the start
        // and so has no remembered arrival, or if its data match those of the arrival.
        if (usbAdapterPresent && (mine || startupAdapterFound_ || data == rememberedArrival_)) {
            startupAdapterFound_ = false;
            rememberedArrival_ = 0;
            usbAdapterPresent = 0;
            if (hid.closeDevice) hid.closeDevice();
        }
    }
}

QString CMainFrame::HelpFilePath() const {
    return QDir(programDirectory).filePath(QStringLiteral("help/index.html"));
}

void CMainFrame::WinHelp(QWidget* askedFrom) {
    ShowHelpPage(HelpFilePath(), askedFrom);
}

void CMainFrame::ShowHelpPage(const QString& path, QWidget* askedFrom) {
    if (!helpWindow_) helpWindow_ = new HelpWindow(this);
    if (!helpWindow_->ShowPage(path)) {
        platform::SetApplicationTitle(QStringLiteral("TKV-Programming Software"));
        MessageBox(QStringLiteral("HTML-Help cannot carry out!"), QString(),
                   platform::MB_OK | platform::MB_ICONINFORMATION);
        return;
    }
    // The help window is the own of the window it was asked from, so that
    // it lies above that window, and a modal dialog leaves it usable. Asked
    // for in the help itself, it stays with its owner; from a menu or the
    // frame's command, it goes to the modal dialog or the frame.
    QWidget* owner = askedFrom ? askedFrom->window() : nullptr;
    if (owner && owner == helpWindow_) owner = helpWindow_->owner();
    // A popup closes as soon as it loses the input and a hidden window cannot lie under anything
    // visible, so neither is used as owner.
    if (!owner || owner == helpWindow_ || owner->windowType() == Qt::Popup || !owner->isVisible()) {
        QWidget* modal = QApplication::activeModalWidget();
        owner = modal && modal != helpWindow_ ? modal->window() : this;
    }
    helpWindow_->ShowOver(owner);
}

void CMainFrame::OnContextHelp() {
    if (QWhatsThis::inWhatsThisMode()) return;
    QWhatsThis::enterWhatsThisMode();
    // Ahead of the mode's own filter, which ends the mode at any key and
    // lets the key go on to run what it would run.
    qApp->removeEventFilter(this);
    // Of several filters on one object Qt asks the one installed last first, so removing and
    // installing this one again moves it to the front.
    qApp->installEventFilter(this);
}

// Picks one of three pages: commands and the menu bar lead to the menus page, other parts of the
// frame to the main-window page, and everything else, a null widget included, to the index. The
// point is in the clicked widget's own coordinates and is used only for the toolbar.
QString CMainFrame::ContextHelpPage(const QWidget* clicked, QPoint at) const {
    QString page = QStringLiteral("index.html");
    // A command is described with its menu, wherever it was clicked: in a
    // menu, on the menu bar or as a button of the symbol bar (a disabled
    // button leaves the click to the bar).
    const auto* button = qobject_cast<const QToolButton*>(clicked);
    const QAction* onBar = clicked && clicked == toolBar_ ? toolBar_->actionAt(at) : nullptr;
    const bool command = (button && button->defaultAction() && toolBar_ && toolBar_->isAncestorOf(button)) ||
                         (onBar && !onBar->isSeparator());
    if (command || (clicked && (clicked == menuBar() || menuBar()->isAncestorOf(clicked))))
        page = QStringLiteral("menus.html");
    else if (clicked && clicked->window() == this)
        page = QStringLiteral("main-window.html");
    return QDir(programDirectory).filePath(QStringLiteral("help/") + page);
}

// Finds the page for a key in help mode. The target may be an action, a shortcut or a widget, and
// it is reduced to a widget before ContextHelpPage decides.
QString CMainFrame::KeyHelpPage(const QObject* target) const {
    // A command of the frame, by its key or in one of its menus.
    const auto* command = qobject_cast<const QAction*>(target);
    if (command && std::find(actions_.cbegin(), actions_.cend(), command) != actions_.cend())
        return ContextHelpPage(menuBar());
    while (target && !target->isWidgetType())
        target = target->parent(); // the window of a shortcut or action
    // The loop above ends at a widget or at null, so the cast is valid, and ContextHelpPage
    // accepts null.
    const auto* widget = static_cast<const QWidget*>(target);
    // Walks up through submenus: the bus-address menu has the Design menu as its parent, and that
    // one the menu bar. A menu that hangs elsewhere is treated like an ordinary widget.
    for (const QWidget* menu = widget; qobject_cast<const QMenu*>(menu); menu = menu->parentWidget())
        if (menu->parentWidget() == menuBar()) return ContextHelpPage(menuBar());
    return ContextHelpPage(widget);
}

// Decides what a key does while help mode is on. False passes the key on to the mode itself; true
// means it has been dealt with and gives no command.
bool CMainFrame::helpModeKey(QWidget* target, QKeyEvent* key) {
    switch (key->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Escape:
        return false; // the mode's own: Escape leaves it
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        // A menu opened in the mode is walked with the arrows; past the
        // mode's own filter, which would end the mode.
        if (qobject_cast<QMenu*>(target)) {
            // Calling event() directly goes past the event filters. The cast is needed because
            // event() is public in QObject but protected in QWidget.
            static_cast<QObject*>(target)->event(key);
            return true;
        }
        break;
    default:
        break;
    }
    // Shift+F1 again keeps the mode; any other key opens the page that a
    // click on what it acts on opens, and gives no command.
    if (key->keyCombination() != QKeyCombination(Qt::SHIFT, Qt::Key_F1))
        showContextHelp(KeyHelpPage(target), target);
    return true;
}

// Installed on the application, so it sees the events of all its objects, not just the frame's.
// Returning true swallows an event, while leaving the switch with break lets it take its normal
// way.
bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress: {
        // What no shortcut took: the frame's shortcuts do not reach the other
        // windows, and a modal dialog holds them back.
        auto* target = qobject_cast<QWidget*>(watched);
        auto* key = static_cast<QKeyEvent*>(event);
        // Qt delivers a key press to the native window object before the widget. Only the widget's
        // turn is handled, or one key would act twice.
        if (!target) break;
        if (QWhatsThis::inWhatsThisMode()) return helpModeKey(target, key);
        // The whole combination is compared, so F1 together with Ctrl or Alt is not taken for
        // help.
        if (key->keyCombination() == QKeyCombination(Qt::Key_F1)) {
            WinHelp(target);
            return true;
        }
        if (key->keyCombination() == QKeyCombination(Qt::SHIFT, Qt::Key_F1)) {
            OnContextHelp();
            return true;
        }
        break;
    }
    case QEvent::Shortcut:
        // In help mode a key's command is not carried out: its page opens.
        if (!QWhatsThis::inWhatsThisMode()) break;
        // The shortcut of the context-help command itself opens no page and merely keeps the mode,
        // just as Shift+F1 does in helpModeKey.
        if (watched != action(cmd::ContextHelp)) showContextHelp(KeyHelpPage(watched), nullptr);
        return true;
    case QEvent::WhatsThis: {
        auto* clicked = qobject_cast<QWidget*>(watched);
        // A widget with its own What's This text keeps Qt's normal answer.
        if (!clicked || !clicked->whatsThis().isEmpty()) break;
        // Not taken: the mode ends with the button's release.
        event->ignore();
        showContextHelp(ContextHelpPage(clicked, static_cast<QHelpEvent*>(event)->pos()), clicked);
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // The menu bar answers the mode itself, but carries out a command of
        // its own (one without a menu) when clicked: its press is taken here,
        // so its release finds no click to complete.
        if (watched != menuBar() || !QWhatsThis::inWhatsThisMode()) break;
        const QAction* item = menuBar()->actionAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        // Items with a menu open it as usual, so that their entries can be pointed at; only a
        // command standing directly on the bar is caught.
        if (!item || item->isSeparator() || item->menu()) break;
        showContextHelp(ContextHelpPage(menuBar()), this);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        // Menus answer the mode themselves and trigger nothing; their items
        // lead to the page on the menus.
        auto* menu = QWhatsThis::inWhatsThisMode() ? qobject_cast<QMenu*>(watched) : nullptr;
        const QAction* item =
            menu ? menu->actionAt(static_cast<QMouseEvent*>(event)->position().toPoint()) : nullptr;
        if (item && !item->isSeparator() && !item->menu()) showContextHelp(ContextHelpPage(menuBar()), this);
        break;
    }
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::showContextHelp(const QString& page, QWidget* askedFrom) {
    // The first receiver of the click names the page: the parents the help
    // request goes on to do not.
    if (contextHelpQueued_) return;
    // Stays set until the queued call runs, so one click opens one page even though several
    // widgets receive its help request.
    contextHelpQueued_ = true;
    // After the mode's own handling of the click has run to its end.
    QMetaObject::invokeMethod(
        this,
        [this, page, from = QPointer<QWidget>(askedFrom)] {
            // The asking widget is held in a QPointer, because it may be destroyed before this
            // call runs. It is null then, and ShowHelpPage falls back to the modal dialog or the
            // frame.
            contextHelpQueued_ = false;
            if (QWhatsThis::inWhatsThisMode()) QWhatsThis::leaveWhatsThisMode();
            // An open menu holds the mouse and keyboard, so it is closed before the help window
            // comes up.
            if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
            ShowHelpPage(page, from);
        },
        Qt::QueuedConnection);
}

// The sequence in this list is the one in which OnPreviousPane walks the windows. Windows not
// created yet or hidden are left out.
QList<QWidget*> CMainFrame::openToolWindows() const {
    QList<QWidget*> open;
    for (QWidget* w : {static_cast<QWidget*>(unitWindow_), static_cast<QWidget*>(channelOverview_),
                       static_cast<QWidget*>(projectOverview_), static_cast<QWidget*>(remote_),
                       static_cast<QWidget*>(helpWindow_)})
        if (w && w->isVisible()) open << w;
    return open;
}

void CMainFrame::OnPreviousPane() {
    // The frame and its tool windows, in a fixed order; the key goes to the
    // one before the active one, round from the frame to the last.
    const QList<QWidget*> panes = QList<QWidget*>{this} + openToolWindows();
    // If the active window is none of these, for example a dialog, indexOf gives -1, and the walk
    // starts from the frame at 0.
    const qsizetype at = std::max<qsizetype>(panes.indexOf(QApplication::activeWindow()), 0);
    // Adding the size keeps the index from going negative: with 3 windows, 0 leads to (0 + 3 - 1)
    // % 3 = 2, the last one, and 2 leads to 1.
    QWidget* previous = panes[(at + panes.size() - 1) % panes.size()];
    // A minimised window is open too (the remote-programming window
    // minimises itself once its call is up): it comes back as it was.
    if (previous->isMinimized())
        previous->setWindowState((previous->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    previous->raise();
    previous->activateWindow();
}

void CMainFrame::updateTitle() {
    setWindowTitle(ProjectTitle(baseTitle_));
}

QString CMainFrame::chooseFile(bool save, const QString& proposal, const QString& filter,
                               const QString& title) {
    // A chooser function set on the frame takes the place of the dialog altogether, and its answer
    // is used as it is.
    if (fileChooser_) return fileChooser_(save, proposal, filter);
    QString caption = title;
    if (caption.isEmpty()) caption = save ? QStringLiteral("Save as") : QStringLiteral("Open");
    QFileDialog dialog(this, caption);
    dialog.setObjectName(QStringLiteral("fileDialog"));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilter(filter);
    // The ending is taken from the first pattern in the filter: "Projektarchive (*.zip)" gives
    // "zip". A filter without such a pattern falls back to "w16".
    const QRegularExpressionMatch suffix = QRegularExpression(QStringLiteral("\\*\\.(\\w+)")).match(filter);
    dialog.setDefaultSuffix(suffix.hasMatch() ? suffix.captured(1) : QStringLiteral("w16"));
    const QFileInfo info(proposal);
    dialog.setDirectory(info.absolutePath());
    // A proposal such as "*.zip" only carries the folder; the pattern must not appear as a file
    // name.
    if (!info.fileName().contains(u'*')) dialog.selectFile(info.fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

// Replaces the current project by an empty one and returns 0 if the user keeps the old one.
// ImportUnknownProject calls it without the dialog, because the data come from the controller.
int CMainFrame::NewProject(bool withDialog) {
    if (!CloseProjectCheck()) return 0;
    setWindowTitle(baseTitle_);
    projectModified = 0;
    untitled = 1;
    ResetProject();
    if (withDialog) EditProjectData(true);
    // Whatever the dialog answered, the windows leave the discarded project.
    AutoOpenChannelOverview();
    // An open unit window is emptied and set to unit 0; otherwise ShowUnitWindow makes one,
    // provided that the project has units by now.
    if (UnitWindowOpen()) {
        unitWindow_->SelectUnit(0);
        unitWindow_->ClearRows();
        unitWindow_->ShowUnit();
        unitWindow_->activateWindow();
    } else {
        ShowUnitWindow(0);
    }
    RepaintChannelOverview();
    return 1;
}

void CMainFrame::OnFileOpen() {
    const QString proposal = OpenDialogProposal();
    if (!CloseProjectCheck()) return;
    // The dialog shows names it cannot decode with U+FFFD; open the file itself.
    const QString chosen =
        platform::ResolveUndecodedName(chooseFile(false, proposal, QString::fromLatin1(kOpenFilter)));
    if (chosen.isEmpty()) return;
    // Remembered before the load, so the folder is kept even if the chosen project cannot be
    // opened.
    projectDirectory = BoundedPath(QFileInfo(chosen).absolutePath());
    SaveCardFavourites();
    if (OpenProject(chosen)) RebuildRecentMenu();
}

// A failed save leads on to the file dialog only while the project is untitled. For a project with
// a name it returns false, which keeps AskCloseQuestions from closing it.
bool CMainFrame::OnFileSave() {
    if (SaveProject()) return true;
    return untitled && OnFileSaveAs();
}

bool CMainFrame::OnFileSaveAs() {
    QString chosen = platform::ResolveUndecodedName(
        chooseFile(true, SaveAsDialogProposal(), QString::fromLatin1(kSaveFilter)));
    if (chosen.isEmpty()) return false;
    // The LCN sidecar and the archive name are derived from a ".w16" ending.
    if (!chosen.endsWith(QLatin1String(".w16"), Qt::CaseInsensitive)) chosen += QStringLiteral(".w16");
    projectDirectory = BoundedPath(QFileInfo(chosen).absolutePath());
    SaveCardFavourites();
    // After a failure the recent projects are not rebuilt, and the false result tells callers that
    // the data are still unsaved.
    if (!SaveProjectAs(chosen)) return false;
    RebuildRecentMenu();
    return true;
}

void CMainFrame::OnArchiveProject() {
    using namespace platform;
    // A save cancelled, failed or refused ends the command: the archive
    // would hold whatever lies under the project's name, not the project.
    if (untitled) {
        MessageBox(QStringLiteral("The project file will be saved first!"), QStringLiteral("Information!"),
                   MB_OK | MB_ICONINFORMATION);
        if (!OnFileSaveAs()) return;
    } else if (!SaveToCurrentPath()) {
        return;
    }

    const QStringList files = ProjectArchiveFiles();
    QString proposal = projectPath;
    // The last three characters are the ending without its dot: "plan.w16" becomes "plan." and
    // then "plan.zip".
    proposal.chop(std::min<qsizetype>(3, proposal.size()));
    QString chosen = ResolveUndecodedName(chooseFile(true, proposal + QStringLiteral("zip"),
                                                     QStringLiteral("Projektarchive (*.zip)"),
                                                     QStringLiteral("Projektarchiv speichern unter")));
    if (chosen.isEmpty()) return;
    const ArchiveWriteResult written = WriteProjectArchive(chosen, files);
    if (written.status == ArchiveWriteResult::Status::Refused) return; // the writer has said why
    if (written.status != ArchiveWriteResult::Status::Written) {
        // A file the import would refuse is named: without it the archive could not be read back.
        QString text = QStringLiteral("The archive could not be created!");
        if (written.status == ArchiveWriteResult::Status::TooLarge)
            text += QStringLiteral("\n\n%1\n\nThis file is larger than a project archive may hold.")
                        .arg(written.file);
        if (written.status == ArchiveWriteResult::Status::UnfitName)
            text +=
                QStringLiteral("\n\n%1\n\nThe name of this file cannot be unpacked from a project archive.")
                    .arg(written.file);
        MessageBox(text, QStringLiteral("Attention!"), MB_OK | MB_ICONWARNING);
        return;
    }
    MessageBox(QStringLiteral("Project file successfully archived!"), QStringLiteral("Information!"),
               MB_OK | MB_ICONINFORMATION);
}

void CMainFrame::OnImportProjectArchive() {
    using namespace platform;
    if (!CloseProjectCheck()) return;
    const QString chosen = ResolveUndecodedName(
        chooseFile(false, QDir(programDirectory).filePath(QStringLiteral("*.zip")),
                   QStringLiteral("Projektarchive (*.zip)"), QStringLiteral("Projektarchiv importieren")));
    if (chosen.isEmpty()) return;
    // The folder may exist in another spelling on a file system that tells upper from lower case,
    // so its real name is looked up first.
    const QString importDir = ResolveCaseInsensitive(programDirectory, QStringLiteral("BC_Import"));
    const ArchiveImportResult result = ImportProjectArchive(chosen, importDir);
    if (result.status == ArchiveImportStatus::OpenFailed) {
        MessageBox(QStringLiteral("The project archive could not be opened!"), QStringLiteral("Information!"),
                   MB_OK | MB_ICONINFORMATION);
        return;
    }
    // An archive that is not imported whole changes nothing and loads nothing.
    switch (result.status) {
    case ArchiveImportStatus::Ok:
        break;
    case ArchiveImportStatus::NoProject:
        MessageBox(QStringLiteral("The project archive holds no project file!"),
                   QStringLiteral("Information!"), MB_OK | MB_ICONWARNING);
        return;
    case ArchiveImportStatus::Refused:
        return; // the writer has said which file
    case ArchiveImportStatus::WriteFailed:
        showExportWriteError();
        return;
    default:
        MessageBox(QStringLiteral("The project archive is damaged and was not imported!"),
                   QStringLiteral("Information!"), MB_OK | MB_ICONWARNING);
        return;
    }
    // The flags are set before the load and taken back if it fails, so a failed load does not
    // leave the imported satellite data switched on.
    importedSatDatabaseActive = 1;
    importedProject = 1;
    if (LoadProjectFile(result.projectFile)) {
        RebuildRecentMenu();
    } else {
        importedSatDatabaseActive = 0;
        importedProject = 0;
    }
    updateCommandUi();
}

void CMainFrame::exportChannelList(const QString& suffix, const QByteArray& text) {
    // The first export starts in the program's folder; later ones start where the user last saved.
    if (exportPath.isEmpty()) exportPath = programDirectory;
    const QString chosen = platform::ResolveUndecodedName(
        chooseFile(true, QDir(exportPath).filePath(QStringLiteral("*.") + suffix),
                   QStringLiteral("Exported channel list (*.%1)").arg(suffix)));
    if (chosen.isEmpty()) return;
    exportPath = BoundedPath(QFileInfo(chosen).absolutePath());
    const platform::WriteResult written = project::WriteImportFile(chosen, text);
    // Reported() tells that the user has already seen a message about the failure, so a second one
    // is left out.
    if (!written && !written.Reported()) showExportWriteError();
}

void CMainFrame::showExportWriteError() {
    MessageBox(QStringLiteral("The file can not be saved!\n\nPerhaps the file is write protected!"),
               QStringLiteral("File Error!"), platform::MB_OK | platform::MB_ICONWARNING);
}

void CMainFrame::OnExportCardChannelList() {
    exportChannelList(QStringLiteral("bes"), BuildCardChannelList());
}

void CMainFrame::OnExportTvChannelList() {
    exportChannelList(QStringLiteral("fms"), BuildTvChannelList());
}

void CMainFrame::OnStartMeasuringAddOn() {
    using namespace platform;
    QDir::setCurrent(programDirectory);
    if (Header().unitCount == 0) Header().unitCount = 1;
    // The hand-over names a project file, so a project without a path goes by a fixed name in the
    // program's folder.
    const QString projectFile =
        projectPath.isEmpty() ? QDir(programDirectory).filePath(QStringLiteral("Noname.W16")) : projectPath;
    // Written before the add-on starts, so the file is complete when it is read. If writing fails,
    // the add-on is not started.
    const WriteResult written = WriteFileAtomically(
        QDir(programDirectory).filePath(QStringLiteral("MP_Trans.fms")), BuildMeasuringHandOver(projectFile));
    if (!written) {
        if (!written.Reported()) showExportWriteError();
        return;
    }
    // The add-on takes the serial port over; the next telegram opens it again.
    if (bus::SerialPortOpen()) {
        bus::CloseSerialPort();
        serialBaudRate = 19200;
    }
    // Only the installation folder is searched: the data folder is writable,
    // and a program placed there must not be started.
    const QString addOn = FindMeasuringAddOn(measuringAddOnDirectory_);
    // A missing add-on and one that will not start give the same message. Started detached, it
    // keeps running after this program ends.
    if (addOn.isEmpty() || !QProcess::startDetached(addOn, {QStringLiteral("/S")}, programDirectory)) {
        MessageBox(QStringLiteral("Das optionale Zusatzmodul \"Trimvo Quality Office\" ist nicht "
                                  "installiert!\n\nWeitere Informationen erhalten Sie beim Kundendienst "
                                  "von Trimvo."),
                   QStringLiteral("Hinweis!"), MB_OK | MB_ICONWARNING);
    }
}

void CMainFrame::OpenRecentProject(int n) {
    // Copied first, because saving during the close check can change the list, and place n might
    // then hold another project.
    const QString path = recentProjects[n];
    if (!CloseProjectCheck()) return;
    if (OpenProject(path)) RebuildRecentMenu();
}

// Runs the project-data dialog and carries its results into the windows; a cancel returns 0 and
// changes nothing here. With assignBusAddresses set, as for new projects, the address table is
// filled as well.
int CMainFrame::EditProjectData(bool assignBusAddresses) {
    ProjektdatenDlg dialog(this);
    if (dialog.exec() != QDialog::Accepted) return 0;
    UpdateInterfacePane();
    LoadChannelTable(false); // the norm may have changed
    // A project left without units has nothing to show, so both the unit window and the channel
    // overview are closed.
    if (Header().unitCount > 0) {
        RefreshProjectOverview();
        RefreshUnitWindow();
    } else {
        if (UnitWindowOpen()) {
            unitWindow_->hide();
            displayFlags.fill(0);
        }
        CloseChannelOverview();
    }
    OnProjectChanged();
    if (assignBusAddresses) {
        // With a bus controller the units get addresses 1, 2, ... in order,
        // which the user then checks in the bus-address table; the addresses
        // of units beyond the count stay as they are.
        for (int u = 0; u < kMaxUnits; ++u) {
            // Without automatic numbering the whole table is reset, places beyond the unit count
            // included. With it, unit 0 gets address 1, unit 1 gets address 2.
            if (!autoBusAddresses)
                Header().busAddress[u] = kNoOwnBusAddress;
            else if (u < Header().unitCount)
                Header().busAddress[u] = uint8_t(u + 1);
        }
        // Comes after the loop because an accepted dialog clears autoBusAddresses.
        if (autoBusAddresses) OpenBusAddressDialog(0);
    }
    return 1;
}

void CMainFrame::OpenBusAddressDialog(int splitterMode) {
    BusadressenDlg dialog(splitterMode, this);
    if (dialog.exec() != QDialog::Accepted) return;
    // The addresses are the user's now, no longer the automatic numbering.
    autoBusAddresses = 0;
    RefreshUnitWindow();
    OnProjectChanged();
}

void CMainFrame::OnSelectInterface() {
    Seri_Portdlg dialog(this);
    if (interfaceName[0] == 'U') {
        dialog.useUsb = 1;
    } else {
        dialog.useUsb = 0;
        // The number starts after the three letters, so "COM12" gives 12.
        dialog.comPort = int(platform::AtoiC(interfaceName + 3));
    }
    interfaceText_ = QStringLiteral("   Interface: ");
    if (dialog.exec() == QDialog::Accepted) {
        if (dialog.useUsb) {
            platform::SetFieldText(interfaceName, "USB");
            interfaceText_ += QStringLiteral("USB   ");
        } else {
            platform::SetFieldText(interfaceName, QStringLiteral("COM%1").arg(dialog.comPort));
            interfaceText_ += QStringLiteral("COM%1   ").arg(dialog.comPort);
        }
        platform::SetFieldText(interfaceName2, platform::FieldText(interfaceName));
        WritePcSettings(false);
        UpdateInterfacePane();
        panes_[4]->setText(interfaceText_);
    }
    // The presence flag is 0 or 1, so 2 matches neither and makes the next tick write the USB
    // state into the pane.
    shownUsbState = 2;
}

void CMainFrame::OnProjectChanged() {
    projectModified = 1;
    RepaintChannelOverview();
}
void CMainFrame::OnProjectUnchanged(int modifiedBeforeRedisplay) {
    // Redisplaying a unit marks the project changed as a side effect; only that
    // mark is taken back, so that real changes still lead to the save question.
    projectModified = modifiedBeforeRedisplay ? 1 : 0;
}
// Closing the unit window allows the channel overview to open by itself again, together with the
// next unit that is shown.
void CMainFrame::OnUnitOverviewClosed() {
    displayFlags.fill(0);
    channelOverviewAutoOpen = 1;
}
bool CMainFrame::UnitWindowOpen() const {
    return unitWindow_ && unitWindow_->isVisible();
}

void CMainFrame::RefreshProjectOverview() {
    if (projectOverview_ && projectOverview_->isVisible()) projectOverview_->Refill();
}

// Shows changed project data in the open windows without creating new ones. The channel overview
// is repainted even if the unit window is closed, since it can stand alone.
void CMainFrame::RefreshUnitWindow() {
    RepaintChannelOverview();
    if (!UnitWindowOpen()) return;
    unitWindow_->ClearRows();
    unitWindow_->ShowUnit();
}

// Opens the unit window on the given unit, counted from 0, or closes the windows when the project
// has no units. The display flags are shifted by one: unit 0 sets displayFlags[1].
void CMainFrame::ShowUnitWindow(int unit) {
    displayFlags.fill(0);
    displayFlags[size_t(unit + 1)] = 1;
    if (Header().unitCount == 0) {
        displayFlags[1] = 0;
        if (UnitWindowOpen()) unitWindow_->hide();
        CloseChannelOverview();
        return;
    }
    // Opened ahead of the unit window, and only if it has not opened by itself since the last time
    // that window was closed.
    AutoOpenChannelOverview();
    if (!unitWindow_) {
        // The object is created once and used for all units; only its window is built anew, so the
        // signals are connected a single time.
        unitWindow_ = new Q_SystemDlg(this);
        connect(unitWindow_, &Q_SystemDlg::projectChanged, this, &CMainFrame::OnProjectChanged);
        connect(unitWindow_, &Q_SystemDlg::projectUnchanged, this, &CMainFrame::OnProjectUnchanged);
        connect(unitWindow_, &Q_SystemDlg::windowClosed, this, &CMainFrame::OnUnitOverviewClosed);
    }
    // Closed and created again, so that the layout follows the unit's type.
    unitWindow_->hide();
    unitWindow_->SelectUnit(unit);
    unitWindow_->CreateModeless();
    RepaintChannelOverview();
}

// Gives the toolbar commands a window to work in and opens it on unit 0 if none is visible. The
// project has to have units, since ShowUnitWindow creates no window otherwise.
Q_SystemDlg& CMainFrame::unitWindowForCommand() {
    if (!UnitWindowOpen()) ShowUnitWindow(0);
    return *unitWindow_;
}

// The object lives on after its window is destroyed, so WindowExists(), and not the pointer, tells
// whether the overview is open.
Q_KanalProgTabDlg* CMainFrame::channelOverview() {
    if (!channelOverview_) {
        channelOverview_ = new Q_KanalProgTabDlg(this);
        connect(channelOverview_, &Q_KanalProgTabDlg::closed, this, &CMainFrame::OnChannelOverviewClosed);
    }
    return channelOverview_;
}

void CMainFrame::OnChannelOverviewClosed() {
    channelOverviewShown = 0;
    channelOverview_->DestroyWindow();
    updateCommandUi();
}

void CMainFrame::OnToggleChannelOverview() {
    // The old state is noted because the flag is turned over before either branch runs; the
    // refresh at the end then sets the check marks from the new value.
    const int wasShown = channelOverviewShown;
    channelOverviewShown = wasShown ? 0 : 1;
    if (wasShown) {
        if (channelOverview_) channelOverview_->DestroyWindow();
    } else if (!channelOverview()->WindowExists()) {
        channelOverview_->CreateModeless();
    }
    updateCommandUi();
}

// Opens the overview by itself once and then switches that off, so an overview the user has closed
// does not come back with each change of unit. OnUnitOverviewClosed switches it on again.
void CMainFrame::AutoOpenChannelOverview() {
    if (channelOverviewShown || !channelOverviewAutoOpen ||
        (channelOverview_ && channelOverview_->WindowExists()))
        return;
    channelOverview()->CreateModeless();
    channelOverviewShown = 1;
    channelOverviewAutoOpen = 0;
}

void CMainFrame::CloseChannelOverview() {
    if (channelOverview_ && channelOverview_->WindowExists()) channelOverview_->DestroyWindow();
    channelOverviewShown = 0;
    updateCommandUi(); // the menu item and its toolbar button go unchecked
}

void CMainFrame::RepaintChannelOverview() {
    if (channelOverview_) channelOverview_->Invalidate();
}

void CMainFrame::ShowWindowsForProject() {
    // Open or not, the unit overview is made again on the unit the project
    // stores, so that it never shows, nor acts on, a unit of the project
    // before; without units it and the channel overview close.
    ShowUnitWindow(currentUnit);
}
void CMainFrame::OnRemoteWindowClosed() {
    DestroyRemoteWindow();
}
void CMainFrame::OnRemoteProgramming() {
    if (!remote_) {
        // A window of its own: minimised once its call is up, it takes no
        // other window of the program with it, as an owned window would.
        remote_ = new FernprogDlg(nullptr);
        // The window gets the address of the flag, so the frame sees the state of the call without
        // asking for it.
        remote_->BindOnlineFlag(&modemConnectionUp);
        connect(remote_, &FernprogDlg::closed, this, &CMainFrame::OnRemoteWindowClosed);
        connect(remote_, &FernprogDlg::onlineChanged, this, &CMainFrame::updateConnectionPane);
    }
    remoteWindowShown = 1;
    remote_->show();
    remote_->raise();
    updateCommandUi();
}

// The command does more than switch the window on and off: a minimised or maximised window is
// first brought back to normal size, and an open connection prevents closing. In both cases the
// flag, already cleared, is set to 1 again.
void CMainFrame::OnToggleRemoteWindow() {
    const bool wasShown = remoteWindowShown != 0;
    remoteWindowShown = wasShown ? 0 : 1;
    if (wasShown) {
        if (remote_) {
            if (remote_->isMinimized() || remote_->isMaximized()) {
                remote_->showNormal();
                remoteWindowShown = 1;
            } else if (modemConnectionUp) {
                MessageBox(QStringLiteral("Please terminate the online connection first!"),
                           QStringLiteral("Information!"), platform::MB_OK | platform::MB_ICONWARNING);
                remoteWindowShown = 1;
            } else {
                DestroyRemoteWindow();
            }
        }
    } else if (!remote_) {
        OnRemoteProgramming();
    }
    // Clicking the checkable item has already changed its mark, so the mark is set again from the
    // flag as it now stands.
    updateCommandUi();
}

void CMainFrame::DestroyRemoteWindow() {
    remoteWindowShown = 0;
    if (remote_) {
        // Disconnected first, so that signals sent while the window retires do not come back into
        // the frame. From then on the window looks after its own end, and the frame just drops its
        // pointer.
        remote_->disconnect(this);
        // This may run inside one of the window's own modem waits.
        remote_->Retire();
        remote_ = nullptr;
    }
    updateCommandUi();
}

void CMainFrame::OnToggleSatelliteDatabase() {
    // Switches between 0 and 1; the lists of the current unit are then loaded again from the other
    // database.
    importedSatDatabaseActive = 1 - importedSatDatabaseActive;
    LoadUnitSatelliteDatabases(currentUnit);
    RefreshUnitWindow();
    RepaintChannelOverview();
    updateCommandUi();
}

void CMainFrame::AfterSatelliteEditing(bool everyUnit) {
    if (everyUnit) {
        // The stored unit count is limited by kMaxUnits here too, so the loop stays inside the
        // unit tables.
        for (int u = 0; u < Header().unitCount && u < kMaxUnits; ++u)
            LoadUnitSatelliteDatabases(u);
    } else {
        LoadUnitSatelliteDatabases(currentUnit);
    }
    // The offer comes after the reload, so that a Yes compares the cards with the edited data and
    // not with the old lists.
    OfferProgramSynchronisation();
    RefreshUnitWindow();
    RepaintChannelOverview();
}

void CMainFrame::OfferProgramSynchronisation() {
    // Looks for the first card that has a program name; finding one ends both loops. If no card
    // has a name there is nothing to compare, and the question is not asked.
    bool named = false;
    for (int u = 0; u < Header().unitCount && u < kMaxUnits && !named; ++u)
        for (int s = 0; s < kSlotsPerUnit && !named; ++s)
            named = Card(u, s).programNameA[0] != '\0';
    if (!named) return;
    if (MessageBox(QStringLiteral("Should the actual program parameters of the cards\n\nbe verified with the "
                                  "program data of the satellite database?"),
                   QStringLiteral("Updating of program parameters!"),
                   platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES) {
        SynchronizeProgramData();
        RefreshUnitWindow();
    }
}

namespace {
uint16_t CardWord(const uint8_t* bytes, std::size_t offset) {
    uint16_t value;
    // Copying the bytes allows any offset, aligned or not; the word is taken in the byte order of
    // the machine.
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}
void SetCardWord(uint8_t* bytes, std::size_t offset, uint16_t value) {
    std::memcpy(bytes + offset, &value, sizeof value);
}
// Moves the marked values (bit 15) of a ten-word table into the counted list.
void CollectMarkedWords(uint8_t* bytes, std::size_t table, std::size_t counter, std::size_t list) {
    // Table words 0x8001, 0x0002 and 0x8003 put 0x8001 and 0x8003 into the list and 2 into the
    // counter. Bit 15 stays set in the copies, the order is kept, and list places beyond the count
    // are not written.
    uint16_t count = 0;
    for (int i = 0; i < 10; ++i) {
        const uint16_t value = CardWord(bytes, table + 2 * std::size_t(i));
        if (value & 0x8000) SetCardWord(bytes, list + 2 * std::size_t(count++), value);
    }
    SetCardWord(bytes, counter, count);
}
} // namespace

void CMainFrame::OnConvertCardType75() {
    using namespace platform;
    const QString from = CardTypeName(0x75, 0);
    const QString to = CardTypeName(0x76, 0);
    const QString caption = from + QStringLiteral(" Upgrade");
    if (MessageBox(QStringLiteral("Sollen alle Steckkarten vom Typ \"%1\" in den Kartentyp \"%2\" "
                                  "umgewandelt werden?")
                       .arg(from, to),
                   caption, MB_YESNO) != IDYES)
        return;
    // Goes through all places of the tables and not just up to the unit count, so cards stored
    // beyond it are converted as well.
    for (int u = 0; u < kMaxUnits; ++u) {
        for (int s = 0; s < kSlotsPerUnit; ++s) {
            CardRecord& card = Card(u, s);
            if (card.cardType != 0x75) continue;
            card.cardType = 0x76;
            uint8_t* bytes = card.bytes();
            SetCardWord(bytes, 554, 0);
            SetCardWord(bytes, 1364, 0);
            bytes[1363] = 1;
            // Each counter stands directly before its list: 554 before 556, and 1364 before 1366.
            CollectMarkedWords(bytes, 266, 554, 556);
            CollectMarkedWords(bytes, 1062, 1364, 1366);
        }
    }
    // The unit window is built again, because the layout can depend on the card types just
    // changed.
    ShowUnitWindow(currentUnit);
    Header().nitOptions &= ~1u;
    MessageBox(QStringLiteral("Konvertierung erfolgreich durchgeführt!"), caption, MB_OK);
}

void CMainFrame::OnPlaceWindows() {
    if (unitWindow_ && unitWindow_->isVisible()) {
        ProjectHeader& h = Header();
        // The low seven bits hold the unit and bit 7 marks the placement as set: unit 2 gives
        // 0x82.
        h.unitWindowPlacement = uint8_t((currentUnit & 0x7F) | 0x80);
        h.unitWindowRect[0] = 300;
        h.unitWindowRect[1] = 100;
        h.unitWindowRect[2] = uint16_t(unitWindow_->width());
        h.unitWindowRect[3] = uint16_t(unitWindow_->height());
        unitWindow_->move(300, 100);
    }
    // With its left edge at 10 and a width of 240 the overview ends at 250, clear of the unit
    // window, which starts at 300.
    if (channelOverview_ && channelOverview_->WindowExists())
        channelOverview_->setGeometry(10, 100, 240, 550);
}
