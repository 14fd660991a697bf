// Every window and dialog of the program on a 1024 x 768 screen: it fits (with
// room for a title bar), its buttons lie inside it, no label, button, check
// box, radio button, combo, tab or column title shows less room than its text
// needs, nothing opens scrolled or scrolls sideways, and a sheet keeps its
// size when its tab changes. The windows open over a head-end read with Read
// System; the card dialogs open from their rows' Details buttons.
#include "tests/unit/unit_fixture.h"

#include "app/bc_login_dlg.h"
#include "app/help_window.h"
#include "app/kartenarchivauswahl_dlg.h"
#include "app/kartenauswahl_dlg.h"
#include "app/kartenfunktionen_dlg.h"
#include "app/main_frame.h"
#include "app/passwortschutz_kxp_dlg.h"
#include "app/projektdaten_dlg.h"
#include "app/projektuebersicht.h"
#include "app/seri_portdlg.h"
#include "cards/analog/karte_septra_pages.h"
#include "cards/analog/rds_infomationen_dlg.h"
#include "cards/analog/rds_zeitsignal.h"
#include "cards/card_dialogs.h"
#include "cards/digital/karte_d_twin4_si.h"
#include "cards/digital/karte_dvbt_pal_optionen.h"
#include "cards/quad/karte_quad_tc_options.h"
#include "databases/about_dlg.h"
#include "databases/ftp_download_dlg.h"
#include "databases/ftp_server_dlg.h"
#include "databases/lcn_dlg.h"
#include "databases/lcn_import_dlg.h"
#include "databases/lcn_input_dlg.h"
#include "databases/netzwerk_dlg.h"
#include "databases/sat_eingang_dlg.h"
#include "databases/sat_eingang_w16_dlg.h"
#include "databases/sat_prog_analog_dlg.h"
#include "databases/sat_prog_digital_dlg.h"
#include "link/card_section_codec.h"
#include "link/send_telegram.h"
#include "link/tcp_session.h"
#include "project/card_settings.h"
#include "project/extended_sections.h"
#include "project/project_state.h"
#include "services/druckausgabe_dlg.h"
#include "services/fernprog_dlg.h"
#include "services/kopfstellenstatus_dlg.h"
#include "services/kopfstellenstatusdetail_dlg.h"
#include "services/logbuch_dlg.h"
#include "services/modem_config_alarm_dlg.h"
#include "services/modem_config_dlg.h"
#include "services/modem_config_zeit_pat_dlg.h"
#include "tests/support/card_sheet_driving.h"
#include "tests/support/every_card_head_end.h"
#include "tests/support/message_boxes.h"
#include "tests/support/modal_dialogs.h"
#include "unit/base_unit_configuration.h"
#include "unit/bereichsdefinition_dlg.h"
#include "unit/bereichszuordnung_dlg.h"
#include "unit/busadressen_dlg.h"
#include "unit/diseqc_dlg.h"
#include "unit/ersatzkartenschaltung.h"
#include "unit/measure/bitfehler_ukw_dlg.h"
#include "unit/measure/bitfehlermessung_dlg.h"
#include "unit/measure/pegel_septra_dlg.h"
#include "unit/measure/pegel_tilt_dlg.h"
#include "unit/measure/pegelanpassung_dlg.h"
#include "unit/measure/ton_norm_config_dlg.h"
#include "unit/p911_konfiguration_dlg.h"
#include "unit/q_kanal_prog_tab_dlg.h"
#include "unit/q_system_prog_dlg.h"
#include "widgets/passworteingabe_dlg.h"
#include "widgets/texteingabe_dlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace project;

namespace unit_test {
namespace {

// A 1024 x 768 screen less a title bar.
constexpr int kScreenWidth = 1024;
// The frame is not part of QWidget::height(), so the 40 pixels for the title bar come off here. A
// window may be 728 high at most, and one of exactly 728 still passes.
constexpr int kScreenHeight = 768 - 40;
// What a combo may lose of the padding around its text: Qt measures its
// entries a pixel or two wider than it draws them.
constexpr int kPadding = 2;

// Both loops over the units run from 0 up to this count, so they follow the head-end description
// the fixture uses and need no number of their own here.
constexpr int kUnits = testing_support::kEveryCardUnits;

// Names a widget in a fault line so that it can be found in the source. The class name always
// stands, the other two parts only when they are set: a push button with object name 1330 and
// accessible name Close reads QPushButton 1330 "Close".
QString Describe(const QWidget* w) {
    QString text = QLatin1String(w->metaObject()->className());
    if (!w->objectName().isEmpty()) text += QLatin1Char(' ') + w->objectName();
    if (!w->accessibleName().isEmpty()) text += QStringLiteral(" \"%1\"").arg(w->accessibleName());
    return text;
}

// The width a push or tool button's text and icon take inside its frame.
int ButtonContentWidth(const QAbstractButton* b) {
    // The ampersand only marks the shortcut letter and takes no width on the button, so it must
    // not be measured.
    const QString text = QString(b->text()).remove(QLatin1Char('&'));
    int width = text.isEmpty() ? 0 : b->fontMetrics().horizontalAdvance(text);
    // The gap of 4 belongs between icon and text and is left out when the icon stands alone. With
    // a text of 50, an icon of 16 and a frame width of 1 the result is 50 + 16 + 4 + 2 = 72.
    if (!b->icon().isNull()) width += b->iconSize().width() + (text.isEmpty() ? 0 : 4);
    return width + 2 * b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
}

// The width the combo needs to show its current entry whole.
int ComboNeededWidth(const QComboBox* c) {
    // The style adds the frame and the arrow to the text, and how much it adds depends on these
    // settings, so the option has to describe this very combo and not a default one.
    QStyleOptionComboBox option;
    option.initFrom(c);
    option.editable = c->isEditable();
    option.frame = c->hasFrame();
    option.currentText = c->currentText();
    // Only the entry showing now is measured. A longer entry further down the list is no fault
    // until it becomes the current one.
    int text = c->fontMetrics().horizontalAdvance(c->currentText());
    if (!c->itemIcon(c->currentIndex()).isNull()) text += c->iconSize().width() + 4;
    // As the combo measures its own entries.
    const int height = std::max(c->fontMetrics().height(), 14) + 2;
    // The style returns a whole size for the given contents; the height is needed to make the
    // contents size complete, but only the width is of interest.
    return c->style()->sizeFromContents(QStyle::CT_ComboBox, &option, QSize(text, height), c).width();
}

// Whether a scroll area's viewport lies between the widget and the window:
// then the widget may be scrolled out of sight on purpose.
bool InScrolledContent(const QWidget* w, const QWidget* window) {
    // The walk starts at the parent, so a scroll area does not count as lying in itself, and it
    // ends before the window, so a window that is a scroll area does not excuse its children.
    // Tables and lists count too, being abstract scroll areas.
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(p)) return true;
    return false;
}

// Whether the widget shows whole inside each of its parents up to the window.
bool ShowsWhole(const QWidget* w, const QWidget* window) {
    // The rectangle starts in the widget's own coordinates. Each round moves it by the position of
    // the widget it was relative to, which puts it into the coordinates of the next parent.
    QRect r = w->rect();
    const QWidget* at = w;
    while (at != window) {
        r.translate(at->pos());
        at = at->parentWidget();
        // The parents ran out without meeting the window, so the widget does not belong to it and
        // cannot show whole in it.
        if (!at) return false;
        // Each parent clips its children, so comparing with the window alone would miss a cut. A
        // button 30 wide at x 90 in a group box 100 wide fails here, however wide the window is.
        if (!at->rect().contains(r)) return false;
    }
    return true;
}

// What the window shows wrongly as it stands now.
QStringList LayoutFaults(QWidget* window) {
    // Faults are gathered as texts and not asserted one by one, so that one run reports them
    // together and VisitTabs can put the page's name before each.
    QStringList faults;
    if (window->width() > kScreenWidth || window->height() > kScreenHeight)
        faults << QStringLiteral("window %1 x %2").arg(window->width()).arg(window->height());
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // The search goes through all depths, so it also finds widgets on tab pages not showing
        // and those of child windows. The former have no settled layout yet, the latter have their
        // own window and are no part of this one's picture.
        if (!w->isVisible() || w->window() != window) continue;
        const QString where = Describe(w);
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            // A button that can be scrolled into view may lie outside for now; any other button
            // must show whole, since the user has no way to reach the rest of it. This comes
            // before the test for icon-only tool buttons, so those are held to it as well.
            if (!InScrolledContent(b, window) && !ShowsWhole(b, window))
                faults << where + QStringLiteral(" not inside the window");
            if (auto* tool = qobject_cast<QToolButton*>(b);
                tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
                continue; // its text is a tool tip
            // Check boxes and radio buttons need room for their indicator, which their size hint
            // includes. A push button's hint also holds generous padding, so going by it would
            // report buttons whose text shows whole.
            const bool check = qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b);
            const int needed = check ? b->sizeHint().width() : ButtonContentWidth(b);
            if (!b->text().isEmpty() && b->width() < needed)
                faults << where + QStringLiteral(" \"%1\" %2 wide, needs %3")
                                      .arg(b->text())
                                      .arg(b->width())
                                      .arg(needed);
            // The text takes one line of the font; a lower button cuts it at the top or bottom
            // even when it is wide enough.
            if (!b->text().isEmpty() && b->height() < b->fontMetrics().height())
                faults << where + QStringLiteral(" \"%1\" %2 high").arg(b->text()).arg(b->height());
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            // A label that wraps fits its text to the width it gets, so the width of a single line
            // says nothing about it, and a label with a picture has no text to cut.
            if (label->text().isEmpty() || label->wordWrap() || !label->pixmap().isNull()) continue;
            // The width is held against the full hint, the height only against the minimum one, so
            // a label squeezed in height passes as long as it keeps that minimum.
            const QSize needed = label->sizeHint();
            if (label->width() < needed.width() || label->height() < label->minimumSizeHint().height())
                faults << where + QStringLiteral(" \"%1\" %2 x %3, needs %4 x %5")
                                      .arg(label->text())
                                      .arg(label->width())
                                      .arg(label->height())
                                      .arg(needed.width())
                                      .arg(label->minimumSizeHint().height());
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            if (combo->currentText().isEmpty()) continue;
            // The text keeps a few pixels of padding to either side.
            const int needed = ComboNeededWidth(combo) - kPadding;
            if (combo->width() < needed)
                faults << where + QStringLiteral(" \"%1\" %2 wide, needs %3")
                                      .arg(combo->currentText())
                                      .arg(combo->width())
                                      .arg(needed);
        } else if (auto* bar = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < bar->count(); ++i) {
                const QRect tab = bar->tabRect(i);
                const int text = bar->fontMetrics().horizontalAdvance(QString(bar->tabText(i)).remove(u'&'));
                // Two ways to lose a title: a bar with too many tabs leaves some beyond its edge,
                // and a bar that squeezes its tabs makes them narrower than their texts.
                if (!bar->rect().contains(tab) || tab.width() < text)
                    faults << where + QStringLiteral(" tab \"%1\" cut").arg(bar->tabText(i));
            }
        } else if (auto* header = qobject_cast<QHeaderView*>(w)) {
            // Only column titles are checked; row headers are passed over, and without a model
            // there are no titles to ask for.
            if (header->orientation() != Qt::Horizontal || !header->model()) continue;
            for (int i = 0; i < header->count(); ++i) {
                const QString title = header->model()->headerData(i, Qt::Horizontal).toString();
                // A column that is hidden or set to width 0 is kept from view on purpose, so its
                // title is not missed.
                if (header->isSectionHidden(i) || header->sectionSize(i) == 0 || title.isEmpty()) continue;
                // The style keeps the header margin free on both sides of the title: a title of 40
                // with a margin of 4 needs a section of 48.
                const int needed = header->fontMetrics().horizontalAdvance(title) +
                                   2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
                if (header->sectionSize(i) < needed)
                    faults << where + QStringLiteral(" column \"%1\" %2 wide, needs %3")
                                          .arg(title)
                                          .arg(header->sectionSize(i))
                                          .arg(needed);
            }
        } else if (auto* table = qobject_cast<QTableView*>(w)) {
            // Tables whose titles stand in their first rows as well.
            for (int c = 0; c < table->model()->columnCount(); ++c) {
                if (table->isColumnHidden(c) || table->columnWidth(c) == 0) continue;
                // QTableView makes this method protected while its base class has it public, hence
                // the cast. The call is virtual, so the table's own measuring of its cells still
                // runs.
                const int needed = static_cast<const QAbstractItemView*>(table)->sizeHintForColumn(c);
                if (table->columnWidth(c) < needed)
                    faults << where + QStringLiteral(" column %1 (\"%2\") %3 wide, needs %4")
                                          .arg(c)
                                          .arg(table->model()->index(0, c).data().toString())
                                          .arg(table->columnWidth(c))
                                          .arg(needed);
            }
        } else if (auto* area = qobject_cast<QScrollArea*>(w)) {
            // Scrolling up and down is allowed for a long page; a visible horizontal bar means
            // that the contents are wider than the area.
            if (area->horizontalScrollBar()->isVisible())
                faults << where + QStringLiteral(" scrolls sideways: %1 wide in %2")
                                      .arg(area->widget()->width())
                                      .arg(area->viewport()->width());
        }
    }
    return faults;
}

// Scrolled areas right after opening.
QStringList OpenedScrolled(QWidget* window) {
    // An area can open scrolled when the focus goes to a widget further down, which hides its
    // beginning from the user. The values are compared with each bar's minimum, as a range need
    // not start at 0.
    QStringList faults;
    for (QScrollArea* area : window->findChildren<QScrollArea*>()) {
        if (!area->isVisible()) continue;
        const QScrollBar* h = area->horizontalScrollBar();
        const QScrollBar* v = area->verticalScrollBar();
        if (h->value() != h->minimum() || v->value() != v->minimum())
            faults << Describe(area) +
                          QStringLiteral(" opened scrolled to %1, %2").arg(h->value()).arg(v->value());
    }
    return faults;
}

// The condition never holds, so the wait always runs its full length. Meanwhile the event loop
// handles the layout and resize events that showing a window or changing a tab has queued;
// measuring before that would read old sizes.
void Settle() {
    testing_support::WaitFor([] { return false; }, 30);
}

// Every page of every tab widget shown, nested ones too; the window keeps the
// size it opened with.
void VisitTabs(QWidget* window, QWidget* within, const QSize& opened, const QString& path,
               QStringList& faults) {
    // This finds tab widgets at every depth below `within`, so those inside another tab widget
    // have to be sorted out before their pages are turned.
    for (QTabWidget* tabs : within->findChildren<QTabWidget*>()) {
        if (!tabs->isVisible() || tabs->window() != window) continue;
        // Only the outermost tab widgets under `within`; nested ones follow their page.
        bool nested = false;
        // The walk ends at `within`, so a tab widget above it does not count. That lets a nested
        // one pass as outermost once the recursion has made its page the new `within`.
        for (QWidget* p = tabs->parentWidget(); p && p != within; p = p->parentWidget())
            if (qobject_cast<QTabWidget*>(p)) nested = true;
        if (nested) continue;
        const int start = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            // The starting page was showing when the caller ran LayoutFaults, and a disabled page
            // cannot be opened by the user either.
            if (i == start || !tabs->isTabEnabled(i)) continue;
            tabs->setCurrentIndex(i);
            // The size may only be compared after the new page has been laid out, since a window
            // that grows with its page does so in the events that follow.
            Settle();
            const QString page = path + QStringLiteral(" / ") + tabs->tabText(i);
            // The size compared with is the one from the opening, handed down unchanged through
            // the recursion, so small changes that add up from page to page are noticed too.
            if (window->size() != opened)
                faults << page + QStringLiteral(": the window changed from %1 x %2 to %3 x %4")
                                     .arg(opened.width())
                                     .arg(opened.height())
                                     .arg(window->width())
                                     .arg(window->height());
            // The whole window is measured again and not just the page, so a fault outside the
            // tabs is reported once for each page, every time with that page's path.
            for (const QString& fault : LayoutFaults(window))
                faults << page + QStringLiteral(": ") + fault;
            // The path grows with the depth: page B of a tab widget on page A is reported as " / A
            // / B".
            VisitTabs(window, tabs->widget(i), opened, page, faults);
        }
        if (tabs->count() > 0) {
            // Back to the page that was open, so that the remaining tab widgets and the picture
            // taken at the end see the window as it opened. An empty tab widget has no page to
            // return to.
            tabs->setCurrentIndex(start);
            Settle();
        }
    }
}

// The whole check of a window that is showing.
void CheckWindow(QWidget* window, const QString& name) {
    Settle();
    // This must come before any tab is turned: turning pages moves the focus and may scroll an
    // area, which would no longer tell how the window opened.
    QStringList faults = OpenedScrolled(window);
    for (const QString& fault : LayoutFaults(window))
        faults << fault;
    // The window's size is read here, after the first Settle, so a window that still adjusts
    // itself while opening is not blamed on its tabs.
    VisitTabs(window, window, window->size(), QString(), faults);
    // Two widgets with the same description and the same sizes give the same line; it is listed
    // once. Lines from different pages differ in their path and stay.
    faults.removeDuplicates();
    EXPECT_TRUE(faults.isEmpty()) << name.toStdString() << ":\n  "
                                  << faults.join(QStringLiteral("\n  ")).toStdString();
    // The expectation above does not end the test when it fails, so the picture is drawn for a
    // faulty window as well.
    testing_support::RenderPicture(window, QStringLiteral("layout-") + name);
}

// Both settings made here hold for the whole process, so they have to stand before the first
// window is made: the font decides every width measured in these tests, and the databases are
// looked for relative to the current directory.
class WindowLayoutTest : public EveryCardHeadEndTest {
protected:
    void BeforeReading() override {
        QApplication::setFont(QFont());       // the desktop's default
        QDir::setCurrent(programDir_.path()); // where the program finds its satellite databases
    }
};

// The windows a menu, the unit overview or a card dialog opens, each made as
// its opener makes it and shown. A window that asks something once it stands
// (a timer it starts when shown) is checked after it asked, however long the
// machine takes to get there; the question is answered as given.
struct WindowCase {
    // Serves as the trace text, as the heading of the fault list and as part of the picture's
    // name, so it should differ from case to case.
    const char* name;
    // Returns a new window that the caller has to delete; the test puts it into a unique_ptr at
    // once.
    std::function<QWidget*(QWidget* frame)> make;
    // Null when the window asks nothing; then no message boxes are scripted and `answer` is not
    // used.
    const char* asks = nullptr;
    int answer = platform::IDOK;
};

template <typename D>
WindowCase Plain(const char* name, const char* asks = nullptr, int answer = platform::IDOK) {
    // For windows whose constructor takes just the parent. The window is made when the test calls
    // the function, not when the list is built, so it sees the current unit and slot set for its
    // own case.
    return {name, [](QWidget* frame) -> QWidget* { return new D(frame); }, asks, answer};
}

std::vector<WindowCase> Windows() {
    return {
        Plain<ProjektdatenDlg>("project data"),
        {"bus addresses of the units", [](QWidget* f) -> QWidget* { return new BusadressenDlg(0, f); }},
        {"bus addresses of the splitters",
         [](QWidget* f) -> QWidget* {
             // The dialog for splitters needs at least one to list. The count is raised when this
             // window is made and stays raised, so the windows after it in the list open on a
             // project with a splitter.
             if (Header().splitterCount == 0) Header().splitterCount = 1;
             return new BusadressenDlg(1, f);
         }},
        Plain<NetzwerkDLG>("network (NIT)"),
        Plain<LCN_Dlg>("LCN editing", "No LCN-Database for LCN-Selection found!"),
        Plain<LCN_ImportDlg>("LCN import"),
        Plain<LCN_InputDlg>("LCN input"),
        Plain<ModemConfigDlg>("bus controller configuration"),
        {"bus controller login",
         [](QWidget* f) -> QWidget* { return new BC_Login(bus::LoginDialogMembers(), f); }},
        Plain<ModemConfigAlarmDlg>("bus controller alarms"),
        Plain<ModemConfigZeitPatDlg>("bus controller time and PAT"),
        Plain<P911_KonfigurationDlg>("SAT IF splitter"),
        Plain<SAT_ProgAnalogDlg>("analog satellite programs"),
        Plain<SAT_ProgDigitalDlg>("digital satellite programs"),
        Plain<FTP_DownloadDlg>("FTP download", "Refresh FTP-View now?", platform::IDNO),
        Plain<FTP_ServerDlg>("FTP server"),
        Plain<FernprogDlg>("remote programming"),
        Plain<Ersatzkartenschaltung>("spare equipment"),
        Plain<KopfstellenstatusDlg>("head-end status"),
        Plain<KopfstellenstatusdetailDlg>("head-end status detail"),
        Plain<KopfstellenstatusdetailP911Dlg>("head-end status detail of a splitter"),
        Plain<KartenauswahlDlg>("favored plug-in cards"),
        Plain<KartenArchivauswahlDlg>("card archive selection"),
        Plain<KartenfunktionenDlg>("extended functions"),
        Plain<PasswortschutzKXPDlg>("KXP password"),
        Plain<Seri_Portdlg>("select interface"),
        Plain<CAboutDlg>("program information"),
        Plain<Projektuebersicht>("project overview"),
        Plain<HelpWindow>("help"),
        {"print", [](QWidget* f) -> QWidget* { return new DruckausgabeDlg(Header().unitCount, f); }},
        Plain<LogbuchDlg>("log book"),
        {"channel overview", [](QWidget* f) -> QWidget* { return new Q_KanalProgTabDlg(f); }},
        Plain<Q_SystemProgDlg>("program system progress"),
        Plain<SAT_EingangDlg>("satellite input settings"),
        Plain<SAT_EingangW16Dlg>("satellite input settings of a W16"),
        Plain<DiseqcDlg>("DiSEqC multiswitch"),
        Plain<BaseUnitConfiguration>("hardware configuration"),
        Plain<BereichsdefinitionDlg>("output segment names"),
        Plain<BereichszuordnungDlg>("output segment assignment"),
        Plain<TonNormConfig>("sound standard"),
        Plain<PassworteingabeDlg>("password input"),
        {"text input", [](QWidget*) -> QWidget* { return new TexteingabeDlg(15); }},
    };
}

TEST_F(WindowLayoutTest, EveryWindowFitsTheScreenAndShowsItsTexts) {
    // The unit overview, as the demo shows it and with its output segments.
    for (int unit = 0; unit < kUnits; ++unit) {
        // The overview takes the unit to show from this global, so it is set before ShowUnit. One
        // window serves all units and is measured anew for each, as the rows differ with the
        // cards.
        currentUnit = unit;
        Window().ShowUnit();
        CheckWindow(&Window(), QStringLiteral("unit overview %1").arg(unit + 1));
    }
    currentUnit = 0;
    cardSetupOptions = kSetupOutputSegments;
    // The window made so far was built without this option, so it is dropped and the next call of
    // Window() builds another. The option stays set, and the windows further down open over this
    // new overview.
    window_.reset();
    Window().ShowUnit();
    CheckWindow(&Window(), QStringLiteral("unit overview with output segments"));

    // The main frame.
    {
        // The block ends the frame's life before the other windows are opened, so they do not run
        // beside it.
        CMainFrame::Options options;
        options.programOwnDirectory = programDir_.path();
        CMainFrame frame(options);
        // The frame gets all the room the screen offers, 1024 x 728, which is just within the
        // limit; the check is then about its contents at that size.
        frame.resize(kScreenWidth, kScreenHeight);
        frame.show();
        CheckWindow(&frame, QStringLiteral("main frame"));
    }

    for (const WindowCase& c : Windows()) {
        SCOPED_TRACE(c.name);
        // Set anew for each case, so that a window opens over the first card of the first unit
        // whatever the one before it left behind.
        currentUnit = 0;
        currentSlot = 0;
        // Declared before the window and therefore destroyed after it: the scripted answers are in
        // place before the window can ask and remain until it is gone. Without a question the
        // optional stays empty.
        std::optional<testing_support::ScriptedMessageBoxes> boxes;
        if (c.asks) boxes.emplace().Expect(QString::fromLatin1(c.asks), c.answer);
        // The overview is the parent and would delete the window with itself. Deleting it here
        // first is fine, as a child takes itself off its parent's list when it is destroyed.
        std::unique_ptr<QWidget> window(c.make(&Window()));
        window->show();
        // The question comes from a timer, so the window is measured only once it has been asked;
        // otherwise the box could come up in the middle of the check.
        if (c.asks) {
            EXPECT_TRUE(testing_support::WaitFor([&] { return !boxes->Shown().empty(); }));
        }
        CheckWindow(window.get(), QString::fromLatin1(c.name));
    }
}

// Every card dialog, every page of its sheet, opened from its row.
TEST_F(WindowLayoutTest, EveryCardDialogFitsTheScreenAndShowsItsTexts) {
    for (int unit = 0; unit < kUnits; ++unit) {
        currentUnit = unit;
        Window().ShowUnit();
        for (int slot = 0; slot < kSlotsPerUnit; ++slot) {
            const uint8_t type = Card(unit, slot).cardType;
            const CardDialogClass* dialogClass = FindCardDialogClass(type);
            // Slots with type 0 or 1, and types for which no dialog class is found, have no dialog
            // to open and are passed over.
            if (type < 2 || !dialogClass) continue;
            // The type is written as two hexadecimal digits and unit and slot count from 1, so
            // type 5 in the first slot of the first unit begins "card 05" and ends "unit 1 slot
            // 1".
            const QString name = QStringLiteral("card %1 (%2, unit %3 slot %4)")
                                     .arg(type, 2, 16, QLatin1Char('0'))
                                     .arg(QLatin1String(dialogClass->name))
                                     .arg(unit + 1)
                                     .arg(slot + 1);
            SCOPED_TRACE(name.toStdString());
            // The card's identification is asked for before its dialog opens. A failure ends the
            // whole test, not just this card, because a dialog over a card that did not answer
            // would not be a fair picture.
            ASSERT_EQ(bus::SendTelegram(0xE6, unit, slot, &g_project.unitIdent[unit].cards[slot].cardType,
                                        Header().busAddress[unit]),
                      bus::kResultOk);
            testing_support::ModalDialogs modals;
            // Expected before Details is pressed, as OnDetails does not return until the dialog is
            // closed; the check runs from inside its modal loop. The object name is formed from
            // the template number, so 163 gives "dialog163".
            modals.Expect(QStringLiteral("dialog%1").arg(dialogClass->templateId), [&](QDialog* d) {
                testing_support::WaitFor([] { return false; }, 250); // the output tabs' first ticks
                CheckWindow(d, name);
                // Ends the modal loop. Without it OnDetails would never come back and the loop
                // over the slots would stand still.
                d->reject();
            });
            Window().OnDetails(slot);
            modals.Verify();
        }
    }
}

// Runs the dialog as its card dialog does (`run` ends in exec() or DoModal())
// and checks it from inside its modal loop.
template <typename D> void CheckModal(D& dialog, const char* name, const std::function<void(D&)>& run) {
    // The dialog is recognised by its object name, so its constructor must have set one. As `run`
    // blocks until the dialog ends, the check has to be registered before it is called.
    testing_support::ModalDialogs modals;
    modals.Expect(dialog.objectName(), [&](QDialog* d) {
        CheckWindow(d, QString::fromLatin1(name));
        d->done(QDialog::Rejected); // a measurement takes no Escape
    });
    run(dialog);
    modals.Verify();
}

// The windows the card dialogs open over their card: measurements, levels,
// options and RDS data.
struct CardToolCase {
    const char* name;
    // Both count from 0: unit 0 and slot 2 mean the third card of the first unit. The pair must
    // name a card that suits the window.
    int unit, slot; // the card they open over
    // Makes the dialog, runs it and checks it, all within one call, so nothing of the window
    // exists before the test has chosen the card.
    std::function<void(const char* name)> check;
};

std::vector<CardToolCase> CardTools() {
    return {
        {"signal quality", 0, 2,
         [](const char* n) {
             BitfehlermessungDlg d;
             // The dialog type is written out because it cannot be deduced from a lambda passed as
             // a std::function.
             CheckModal<BitfehlermessungDlg>(d, n, [](auto& x) { x.DoModal(); });
         }},
        {"level adjustment", 0, 3,
         [](const char* n) {
             Pegelanpassung d;
             CheckModal<Pegelanpassung>(d, n, [](auto& x) { x.DoModal(); });
         }},
        {"level and tilt", 1, 3,
         [](const char* n) {
             Pegel_Tilt d;
             CheckModal<Pegel_Tilt>(d, n, [](auto& x) { x.DoModal(); });
         }},
        {"FM output levels", 2, 1,
         [](const char* n) {
             PegelSeptra d;
             CheckModal<PegelSeptra>(d, n, [](auto& x) { x.DoModal(); });
         }},
        {"FM signal quality", 1, 1,
         [](const char* n) {
             Bitfehler_UKW_Dlg d;
             CheckModal<Bitfehler_UKW_Dlg>(d, n, [](auto& x) { x.DoModal(); });
         }},
        {"RDS data", 0, 4,
         [](const char* n) {
             RDS_InfomationenDlg d;
             CheckModal<RDS_InfomationenDlg>(d, n, [](auto& x) { x.DoModal(); });
         }},
        {"RDS clock time", 1, 1,
         [](const char* n) {
             RDS_Zeitsignal d;
             CheckModal<RDS_Zeitsignal>(d, n, [](auto& x) { x.DoModal(); });
         }},
        {"FM output options", 2, 1,
         [](const char* n) {
             Karte_Septra_Optionen d;
             CheckModal<Karte_Septra_Optionen>(d, n, [](auto& x) { x.DoModal(); });
         }},
        {"DVB-T-to-PAL options", 1, 4,
         [](const char* n) {
             Karte_DVBT_PAL_Optionen d(0);
             CheckModal<Karte_DVBT_PAL_Optionen>(d, n, [](auto& x) { x.exec(); });
         }},
        {"decoder output options", 1, 6,
         [](const char* n) {
             Karte_Quad_TC_Options d(0);
             CheckModal<Karte_Quad_TC_Options>(d, n, [](auto& x) { x.DoModal(); });
         }},
        {"twin-4 SI settings", 1, 2,
         [](const char* n) {
             Karte_D_Twin4_SI d;
             CheckModal<Karte_D_Twin4_SI>(d, n, [](auto& x) { x.exec(); });
         }},
    };
}

TEST_F(WindowLayoutTest, EveryCardToolWindowFitsTheScreenAndShowsItsTexts) {
    for (const CardToolCase& c : CardTools()) {
        SCOPED_TRACE(c.name);
        // The dialogs are made without being told their unit or slot, so the current card has to
        // be set before `check` constructs them.
        currentUnit = c.unit;
        currentSlot = c.slot;
        c.check(c.name);
    }
}

} // namespace
} // namespace unit_test
