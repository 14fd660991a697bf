#pragma once
// The main window: menu, toolbar, five-pane status bar, the empty client view
// on which the trace is drawn, the one-second timer 103 and the close-project
// check that every project-replacing command runs.
#include <QHash>
#include <QMainWindow>
#include <QString>
#include <functional>

class FernprogDlg;
class HelpWindow;
class QAction;
class QKeyEvent;
class QLabel;
class QMenu;
class QTimer;
class QToolBar;
class Q_KanalProgTabDlg;
class Projektuebersicht;
class Q_SystemDlg;

namespace platform::hid {
struct Module;
}

// The client view. It paints nothing of its own; the frame's timer draws the
// trace and test texts on it.
class CChildView : public QWidget {
    Q_OBJECT
public:
    explicit CChildView(QWidget* parent = nullptr);
    void setLines(QStringList lines, QList<QColor> colours, QList<QPoint> positions);
    const QStringList& lines() const { return lines_; }
    const QList<QPoint>& positions() const { return positions_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList lines_;
    QList<QColor> colours_;
    QList<QPoint> positions_;
};

// Command identifiers of the menu, toolbar and accelerators.
namespace cmd {
enum : int {
    FileNew = 32779,
    FileOpen = 32776,
    FileSave = 32777,
    FileSaveAs = 32778,
    ArchiveProject = 32917,
    ImportArchive = 32920,
    ExportCardChannels = 32867,
    Print = 32806,
    RecentFirst = 32907,
    RecentLast = 32916,
    Exit = 57665,
    ProjectData = 32824,
    BusAddressUnits = 32811,
    BusAddressSplitters = 32864,
    Network = 32825,
    ControllerConfig = 32878,
    TransmitProject = 32883,
    ImportUnknown = 32879,
    Login = 32877,
    Logout = 32880,
    Splitter = 32862,
    EditAnalog = 32780,
    EditDigital = 32781,
    FtpDownload = 32895,
    EditImportedAnalog = 32874,
    EditImportedDigital = 32875,
    Activation = 32876,
    RemoteProgramming = 32815,
    SpareEquipment = 32826,
    HeadEndStatus = 32860,
    FavoredCards = 32859,
    KxpPassword = 32865,
    Synchronize = 32823,
    SelectInterface = 32773,
    ChannelOverview = 32797,
    ToolBar = 59392,
    StatusBar = 59393,
    PlaceWindows = 32902,
    Help = 57670,
    About = 57664,
    ReadCardTypes = 32782,
    ReadUnit = 32783,
    ProgramUnit = 32785,
    TraceOn = 32820,
    TraceOff = 32821,
    DebugInfoOn = 32870,
    EnduranceTest = 32871,
    ReplacementTest = 32881,
    ContextHelp = 57667,
    PreviousPane = 57681,
    ConvertCardType75 = 32868,
    ExportTvChannels = 32866,
    MeasuringAddOn = 32869,
};
// The unit-display commands of base units 1 to 20.
inline constexpr int kUnitDisplay[20] = {32786, 32787, 32788, 32789, 32792, 32793, 32827,
                                         32828, 32830, 32832, 32842, 32843, 32844, 32852,
                                         32846, 32853, 32848, 32854, 32850, 32855};
} // namespace cmd

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    struct Options {
        QStringList arguments;       // without the program name
        QString programOwnDirectory; // the installation's data folder
        QString hidModuleName;       // empty: platform::hid::DefaultModuleName()
        // Shown maximised before the windows it opens at start (/O, a project
        // named on the command line), as the program starts it.
        bool showAtStart = false;
    };
    explicit CMainFrame(const Options& options, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // 1 when the current project may be replaced or the program may end.
    int CloseProjectCheck();
    void UpdateInterfacePane();
    int FindUsbAdapter();
    // One tick of timer 103.
    void OnTimer();
    // A device event of the USB library.
    void OnDeviceChange(unsigned event, uintptr_t data);
    // Shows the bundled help in the program's help window.
    // `askedFrom`: where the help was asked for; the help lies above its window.
    void WinHelp(QWidget* askedFrom = nullptr);
    QString HelpFilePath() const;
    // Shift+F1: the next click opens the help page on what it hit.
    void OnContextHelp();
    // Shift+F6: activates the window before the active one among the frame
    // and its open tool windows.
    void OnPreviousPane();
    HelpWindow* helpWindow() const { return helpWindow_; }

    QAction* action(int id) const { return actions_.value(id); }
    QLabel* pane(int index) const;
    CChildView* view() const { return view_; }
    QString baseTitle() const { return baseTitle_; }
    const QString& interfaceText() const { return interfaceText_; }
    bool usbLibraryOk() const { return usbLibraryOk_; }
    QTimer* frameTimer() const { return timer_; }
    void RebuildRecentMenu();

    // File commands.
    int NewProject(bool withDialog);
    void OnFileOpen();
    // Each true when the project was written.
    bool OnFileSave();
    bool OnFileSaveAs();
    void OpenRecentProject(int n);
    void OnArchiveProject();
    void OnImportProjectArchive();
    void OnExportCardChannelList();
    void OnExportTvChannelList();
    // Writes MP_Trans.fms and starts the optional measuring add-on.
    void OnStartMeasuringAddOn();
    // Where the add-on is looked for: the program's installation folder.
    void SetMeasuringAddOnDirectory(const QString& directory) { measuringAddOnDirectory_ = directory; }
    // Where the file dialogs come from (tests answer them without a window):
    // (save, proposal, filter) -> chosen path, empty when cancelled.
    using FileChooser = std::function<QString(bool save, const QString& proposal, const QString& filter)>;
    void SetFileChooser(FileChooser chooser) { fileChooser_ = std::move(chooser); }

    // The project-data dialog and what follows it; 0 when cancelled.
    int EditProjectData(bool assignBusAddresses);
    // The bus-address table of the base units (0) or the SAT IF splitters (1).
    void OpenBusAddressDialog(int splitterMode);
    void OnSelectInterface();

    // Bus controller commands.
    void TransmitProject();
    void ImportUnknownProject();
    void OnControllerLogin();
    void OnControllerLogout();

    // What the timer needs of the unit overview and the project overview,
    // which plug in here (each may be empty while they are not there).
    struct OverviewHooks {
        // The path chosen in the project overview, taken once; empty for none.
        std::function<QString()> takeProjectOpenRequest;
        // The unit window, when open, selects currentUnit again and re-reads
        // its records (the spare cards of replacements appear or go).
        std::function<void()> redisplayCurrentUnit;
        // Opens the unit window on unit `unit` and reads the unit and its cards.
        std::function<void(int unit)> readUnit;
        std::function<void(int unit)> showUnitWindow;
    };
    OverviewHooks& overviewHooks() { return overviewHooks_; }

    // Messages of the long-lived windows.
    void OnProjectChanged();
    // After the unit overview redisplayed a unit: projectModified goes back to
    // the value it held before the redisplay.
    void OnProjectUnchanged(int modifiedBeforeRedisplay);
    void OnUnitOverviewClosed();
    void OnChannelOverviewClosed();
    // The channel overview: the menu item, opened beside the first unit shown,
    // closed with the last unit, repainted when the project changes.
    void OnToggleChannelOverview();
    // Unit window to 300, 100 (kept in the project), channel overview to 10, 100, 240 x 550.
    void OnPlaceWindows();
    void AutoOpenChannelOverview();
    void CloseChannelOverview();
    void RepaintChannelOverview();
    void ShowWindowsForProject();
    // The channel overview, built when it is first needed.
    Q_KanalProgTabDlg* channelOverview();
    void OnRemoteWindowClosed();
    // Ends the remote-programming window (it is made again on demand).
    void DestroyRemoteWindow();
    void OnRemoteProgramming();
    void OnToggleRemoteWindow();
    // Switches between the local and the imported satellite databases.
    void OnToggleSatelliteDatabase();
    // After a satellite editor: reload the program lists, offer to synchronise, redisplay.
    void AfterSatelliteEditing(bool everyUnit);
    void OfferProgramSynchronisation();
    void OnConvertCardType75();

    // The unit overview (one window, retargeted to unit 0 ... 19).
    void ShowUnitWindow(int unit);
    Q_SystemDlg* unitWindow() const { return unitWindow_; }
    bool UnitWindowOpen() const;
    // Clears and redisplays the unit window when it is open.
    void RefreshUnitWindow();
    // Rescans the project overview when it is shown.
    void RefreshProjectOverview();
    // Null until the overview is first shown.
    Projektuebersicht* projectOverview() const { return projectOverview_; }

    // Members named as in the system.
    int shownUsbState = 0;
    int remoteWindowShown = 0;
    int channelOverviewShown = 0;
    int modemConnectionUp = 0;
    FernprogDlg* remote_ = nullptr; // the remote-programming window while it exists
    int channelOverviewAutoOpen = 1;
    QString connectionPaneText = QStringLiteral("             OFFLINE");

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createActions();
    void createMenus();
    void createToolBar();
    void createStatusBar();
    void updateCommandUi();
    void drawFrameTexts();
    QAction* addCommand(QMenu* menu, int id, const QString& text, bool built);
    void loadUsbLibrary(const QString& name);
    // The close-project check in two halves: its questions (0 when the user
    // cancelled; with `refusalFollows` only the save is offered, and the
    // modem line and the controller are left alone) and what it takes down
    // once the project goes.
    int AskCloseQuestions(bool refusalFollows);
    void TakeProjectDown();
    void ShowHelpPage(const QString& path, QWidget* askedFrom = nullptr);
    // The tool windows and the help window that are shown.
    QList<QWidget*> openToolWindows() const;
    // The page a key opens in help mode: the command it gives, or the window
    // it is pressed in. helpModeKey takes the key; false leaves it to the mode.
    QString KeyHelpPage(const QObject* target) const;
    bool helpModeKey(QWidget* target, QKeyEvent* key);
    QString ContextHelpPage(const QWidget* clicked, QPoint at = {}) const;
    void showContextHelp(const QString& page, QWidget* askedFrom);

    QHash<int, QAction*> actions_;
    QMenu* fileMenu_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QLabel* panes_[5] = {};
    CChildView* view_ = nullptr;
    QTimer* timer_ = nullptr;
    QString interfaceText_;
    QString baseTitle_;
    bool usbLibraryOk_ = true;
    bool startupAdapterFound_ = false;
    uintptr_t rememberedArrival_ = 0;
    bool closing_ = false;
    bool contextHelpQueued_ = false; // a context-help page is about to be shown
    bool updatingCommands_ = false;  // updateCommandUi sets the checks
    OverviewHooks overviewHooks_;
    // Sends the project until it arrives or the user gives up; with
    // `askLogout` the success box offers to end the session.
    void transmitLoop(bool askLogout);
    void updateConnectionPane();
    platform::hid::Module* hidModule_ = nullptr;
    HelpWindow* helpWindow_ = nullptr; // a child of the frame, created on first use
    FileChooser fileChooser_;
    Q_SystemDlg* unitWindow_ = nullptr;
    // A window of its own, like the unit window; built on first use.
    Q_KanalProgTabDlg* channelOverview_ = nullptr;
    Q_SystemDlg& unitWindowForCommand();
    // An empty title gives the dialog "Save as" or "Open".
    QString chooseFile(bool save, const QString& proposal, const QString& filter, const QString& title = {});
    void exportChannelList(const QString& suffix, const QByteArray& text);
    void showExportWriteError();
    QString measuringAddOnDirectory_;
    Projektuebersicht* projectOverview_ = nullptr; // a window of its own, built when /O shows it
    void updateTitle();
};

// The one frame of the program (null before it is created and after it is gone).
CMainFrame* MainFrame();
