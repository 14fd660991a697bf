/*
 * Keeps two kinds of tabbed page hosts, the card sheet and the per-output inner tabs, in step with
 * the card record. Both enter a page by creating it once through OnInitPage and then filling it
 * through OnSetActive, and ask OnKillActive before the user leaves it. active_ holds the page in
 * use and can differ from the tab widget's own index while a change is being decided. switching_
 * is set around tab changes made by the code, so that currentChanged acts on the user's choice
 * alone.
 */
#include "cards/card_sheet.h"

#include "project/project_state.h"
#include "widgets/window_geometry.h"

#include <QEvent>
#include <QScrollArea>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace cards {

int reopenPageIndex = -1;
int lastOutputTab = 0;

CardPage::CardPage(int templateId, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("dialog%1").arg(templateId));
}

bool CardPage::Take(int request) {
    const bool raised = Raised(request);
    // The bit is cleared whether or not it was raised. Requests must lie in 0 to 31, the bits of
    // requests_.
    requests_ &= ~(1u << request);
    return raised;
}

CardSheet::CardSheet(int templateId, QWidget* parent, CardFrameControls numbers)
    : CardDialogBase(templateId, parent, numbers) {
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("sheet"));
    connect(tabs_, &QTabWidget::currentChanged, this, &CardSheet::onCurrentChanged);
    lastOutputTab = 0;
}

void CardSheet::PlaceSheet(QVBoxLayout* layout) {
    layout->addWidget(tabs_, 1);
}

void CardSheet::AddPage(CardPage* page, const QString& tabText) {
    // QTabWidget emits currentChanged when the first tab is added; the flag keeps that from
    // entering a page before CreatePages does.
    switching_ = true;
    tabs_->addTab(page, tabText);
    switching_ = false;
    if (active_ < 0) active_ = tabs_->currentIndex();
}

void CardSheet::RemovePage(int index) {
    switching_ = true;
    // removeTab does not delete the widget, so the pointer is fetched first and deleted here.
    // Neither OnKillActive nor OnSetActive runs: edits on the page are dropped, and the tab that
    // becomes current is not entered.
    QWidget* page = tabs_->widget(index);
    tabs_->removeTab(index);
    delete page;
    active_ = tabs_->currentIndex();
    switching_ = false;
}

CardPage* CardSheet::TakePage(int index) {
    switching_ = true;
    CardPage* page = Page(index);
    tabs_->removeTab(index);
    if (page) page->hide();
    active_ = tabs_->currentIndex();
    switching_ = false;
    return page;
}

int CardSheet::ActivePage() const {
    return active_;
}

int CardSheet::PageCount() const {
    return tabs_->count();
}

CardPage* CardSheet::Page(int index) const {
    return qobject_cast<CardPage*>(tabs_->widget(index));
}

bool CardSheet::SetActivePage(int index) {
    if (index < 0 || index >= tabs_->count()) return false;
    if (index == active_ && Page(index)->Created()) return true;
    if (active_ >= 0 && active_ < tabs_->count() && Page(active_)->Created() &&
        Page(active_)->OnKillActive() == 0)
        return false;
    switching_ = true;
    tabs_->setCurrentIndex(index);
    switching_ = false;
    active_ = index;
    CardPage* page = Page(index);
    if (!page->Created()) {
        page->SetCreated();
        page->OnInitPage();
    }
    page->OnSetActive();
    return true;
}

// The user's tab change: the page left may refuse, then the tab goes back.
void CardSheet::onCurrentChanged(int index) {
    if (switching_) return;
    const int previous = active_;
    // The tab has already changed when the signal arrives, so a refusal means switching back,
    // under switching_ to keep this slot from running again.
    if (previous >= 0 && previous < tabs_->count() && previous != index && Page(previous)->Created() &&
        Page(previous)->OnKillActive() == 0) {
        switching_ = true;
        tabs_->setCurrentIndex(previous);
        switching_ = false;
        return;
    }
    active_ = index;
    CardPage* page = Page(index);
    if (!page) return;
    if (!page->Created()) {
        page->SetCreated();
        page->OnInitPage();
    }
    page->OnSetActive();
}

void CardSheet::CreatePages(int active) {
    // No page is left with OnKillActive on this walk. Filling all of them lets StorePages later
    // write each created page back without storing blank controls.
    for (int i = 0; i < tabs_->count(); ++i) {
        CardPage* page = Page(i);
        switching_ = true;
        tabs_->setCurrentIndex(i);
        switching_ = false;
        active_ = i;
        if (!page->Created()) {
            page->SetCreated();
            page->OnInitPage();
        }
        page->OnSetActive();
    }
    // The reopen index counts only for a pending rebuild and only if that page still exists;
    // otherwise the caller's choice stands. Both globals are then reset so that the next sheet
    // starts normally.
    if (project::sheetRebuildPending && reopenPageIndex >= 0 && reopenPageIndex < tabs_->count())
        active = reopenPageIndex;
    project::sheetRebuildPending = 0;
    reopenPageIndex = -1;
    switching_ = true;
    tabs_->setCurrentIndex(active);
    switching_ = false;
    active_ = active;
    Page(active)->OnSetActive();
}

int CardSheet::StorePages() {
    const int active = active_;
    for (int i = 0; i < tabs_->count(); ++i) {
        // The active page is skipped here and asked last, when the background pages have agreed.
        // Pages not created hold nothing from the record.
        if (i == active || !Page(i)->Created()) continue;
        if (Page(i)->OnKillActive() == 0) {
            switching_ = true;
            tabs_->setCurrentIndex(i);
            switching_ = false;
            active_ = i;
            Page(i)->OnSetActive();
            return 0;
        }
    }
    if (active >= 0 && active < tabs_->count() && Page(active)->OnKillActive() == 0) return 0;
    return 1;
}

namespace {
// Widens the window when its pages ask for more room after opening (up to
// `limit`), so that they scroll down only. A window narrower than the least
// its pages need (a smaller screen, a wider frame) scrolls them sideways too.
class WidthFollower : public QObject {
public:
    // The follower belongs to the area and goes with it. wanted_ must stay the last member,
    // because Wanted() reads area_ and sheet_.
    WidthFollower(QScrollArea* area, QWidget* sheet, int limit)
        : QObject(area), area_(area), sheet_(sheet), limit_(limit), wanted_(Wanted()) {
        sheet->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) Follow();
        return false;
    }

private:
    int Wanted() const {
        const int bar = area_->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        return sheet_->sizeHint().width() + bar + 2 * area_->frameWidth();
    }
    void Follow() {
        const int wanted = Wanted();
        QWidget* window = area_->window();
        // Growth counts only beyond the widest request so far, in a visible window whose area is
        // too narrow. With area 780, window 800 and wanted 830 the window becomes 850, at most
        // limit_.
        if (wanted > wanted_ && window->isVisible() && wanted > area_->width()) {
            QRect r = window->geometry();
            r.setWidth(std::min(r.width() + wanted - area_->width(), limit_));
            RestoreGeometry(window, r);
        }
        wanted_ = std::max(wanted_, wanted);
    }
    QScrollArea* area_;
    QWidget* sheet_;
    int limit_;
    int wanted_;
};
} // namespace

void CardSheet::FitScreen() {
    // A 1024 x 768 screen less a title bar; the frame a window manager draws
    // is fitted when the dialog shows (KeepFrameOnScreen).
    const QSize screen(1024, 728);
    const QSize wanted = sizeHint();
    auto* box = qobject_cast<QBoxLayout*>(layout());
    // -1 when the sheet did not ask for scrolling, and also after tabs_ has moved into the scroll
    // area, so it is not wrapped twice.
    const int at = box && scrollWhenTooLarge_ ? box->indexOf(tabs_) : -1;
    if (at < 0 || (wanted.width() <= screen.width() && wanted.height() <= screen.height())) return;
    auto* area = new QScrollArea(this);
    area->setObjectName(QStringLiteral("sheetArea"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    box->removeWidget(tabs_);
    area->setWidget(tabs_);
    box->insertWidget(at, area, 1);
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    new WidthFollower(area, tabs_, screen.width());
    // Room for the scroll bar is added before the cap: 1100 x 700 with a 16 pixel bar gives 1024 x
    // 716.
    resize(std::min(wanted.width() + bar, screen.width()), std::min(wanted.height() + bar, screen.height()));
}

void CardSheet::ShowCardRecord() {
    if (active_ >= 0 && active_ < tabs_->count() && Page(active_)->Created()) Page(active_)->OnSetActive();
}

void CardSheet::RequestRebuild(int pageToReopen) {
    // Both values are set before accept ends the dialog, so whoever reopens the sheet finds them.
    project::sheetRebuildPending = 1;
    reopenPageIndex = pageToReopen;
    QDialog::accept();
}

OutputTabHost::OutputTabHost(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("outputs"));
    layout->addWidget(tabs_);
    connect(tabs_, &QTabWidget::currentChanged, this, &OutputTabHost::onCurrentChanged);
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("timer106"));
    timer_->setInterval(200);
    // active_ stays -1 until a tab is entered, so the running timer serves nothing before that.
    connect(timer_, &QTimer::timeout, this, [this] {
        if (serve && active_ >= 0 && active_ < tabs_->count()) serve(Output(active_));
    });
    timer_->start();
}

void OutputTabHost::AddOutput(CardPage* page) {
    switching_ = true;
    // The count is taken before the tab is added: 0 gives A, 1 gives B, 5 gives F.
    tabs_->addTab(page, QString::asprintf("Output %X", unsigned(tabs_->count() + 10)));
    switching_ = false;
}

void OutputTabHost::RemoveOutput(int index) {
    switching_ = true;
    QWidget* page = tabs_->widget(index);
    tabs_->removeTab(index);
    delete page;
    switching_ = false;
    if (active_ >= tabs_->count()) active_ = tabs_->count() - 1;
}

int OutputTabHost::Count() const {
    return tabs_->count();
}

CardPage* OutputTabHost::Output(int index) const {
    return qobject_cast<CardPage*>(tabs_->widget(index));
}

int OutputTabHost::Active() const {
    return active_;
}

void OutputTabHost::ShowRemembered() {
    if (tabs_->count() == 0) return;
    // With tab 3 remembered and two outputs present, tab 1 opens; lastOutputTab itself keeps 3 for
    // a host with more tabs.
    const int index = std::min(lastOutputTab, tabs_->count() - 1);
    switching_ = true;
    tabs_->setCurrentIndex(index);
    switching_ = false;
    active_ = index;
    CardPage* page = Output(index);
    if (!page->Created()) {
        page->SetCreated();
        page->OnInitPage();
    }
    page->OnSetActive();
}

void OutputTabHost::onCurrentChanged(int index) {
    if (switching_) return;
    const int previous = active_;
    if (previous >= 0 && previous < tabs_->count() && previous != index && Output(previous)->Created() &&
        Output(previous)->OnKillActive() == 0) {
        switching_ = true;
        tabs_->setCurrentIndex(previous);
        switching_ = false;
        return;
    }
    active_ = index;
    lastOutputTab = index;
    CardPage* page = Output(index);
    if (!page) return;
    if (!page->Created()) {
        page->SetCreated();
        page->OnInitPage();
    }
    page->OnSetActive();
}

int OutputTabHost::StoreOutputs() {
    // A refusal does not switch tabs, unlike StorePages.
    for (int i = 0; i < tabs_->count(); ++i)
        if (Output(i)->Created() && Output(i)->OnKillActive() == 0) return 0;
    return 1;
}

} // namespace cards
