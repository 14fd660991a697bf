#pragma once
// Card dialogs that hold a property sheet of pages.
//
// Each page moves its record fields into its controls when it is entered
// (OnSetActive) and back when it is left (OnKillActive; 0 refuses and the
// user stays on the page). A page counts as created once it was entered the
// first time. Control notifications do no work of their own: they raise a
// request flag of the page, and the sheet's timer 106 serves the flags in
// the family's order (ServeRequests), so that notifications and bus traffic
// never nest. Before Program card and Close every created page is validated
// (StorePages); Close and Cancel switch the configuration mode off.
//
// A sheet whose page set must change closes itself with RequestRebuild(page):
// the dispatcher reopens the sheet at once, at that page.
#include "cards/card_dialog_base.h"

#include <QWidget>
#include <vector>

class QTabWidget;

namespace cards {

// The page index a rebuilt sheet reopens at (-1: the first page).
extern int reopenPageIndex;
// The output tab shown last by any per-output inner host; each sheet sets it
// to 0 when it opens.
extern int lastOutputTab;

class CardPage : public QWidget {
    Q_OBJECT
public:
    explicit CardPage(int templateId, QWidget* parent = nullptr);

    // Once, the first time the page is entered (its controls exist already).
    virtual void OnInitPage() {}
    // Record -> controls.
    virtual void OnSetActive() {}
    // Controls -> record; 0 refuses (the reason was shown).
    virtual int OnKillActive() { return 1; }

    bool Created() const { return created_; }
    void SetCreated() { created_ = true; }

    // Request flags, served by the host's timer.
    void Raise(int request) { requests_ |= 1u << request; }
    bool Raised(int request) const { return requests_ & (1u << request); }
    // True when the flag was raised; it is cleared.
    bool Take(int request);

private:
    bool created_ = false;
    unsigned requests_ = 0;
};

class CardSheet : public CardDialogBase {
    Q_OBJECT
public:
    CardSheet(int templateId, QWidget* parent = nullptr, CardFrameControls numbers = {});

    int ActivePage() const;
    // Leaves the active page (a refusal keeps it and returns false) and
    // enters `index`.
    bool SetActivePage(int index);
    int PageCount() const;
    CardPage* Page(int index) const;
    QTabWidget* Tabs() const { return tabs_; }

    // Validates every created page, the active one last; stops at the first
    // refusal and shows that page. 1 when all were taken.
    int StorePages();

protected:
    // Pages in their order, with their tab texts.
    void AddPage(CardPage* page, const QString& tabText);
    void RemovePage(int index);
    // Removes the page's tab without destroying the page, which can be added
    // again later (a page that comes and goes with an option).
    CardPage* TakePage(int index);
    // The sheet's tab widget into the dialog's layout (before AddCardControls).
    void PlaceSheet(QVBoxLayout* layout);
    // Enters every page once (in order) so that each is created and filled,
    // then `active`.
    void CreatePages(int active = 0);
    // Closes the sheet with the rebuild request set and the page to reopen.
    void RequestRebuild(int pageToReopen);

    int StoreControls() override { return StorePages(); }
    // For a sheet that asked for it (ScrollWhenTooLarge), the pages scroll
    // inside the sheet when the dialog would not fit.
    void FitScreen() override;
    void ScrollWhenTooLarge() { scrollWhenTooLarge_ = true; }
    // Shows the record on the active page (the others are filled on entry).
    void ShowCardRecord() override;

private:
    void onCurrentChanged(int index);

    QTabWidget* tabs_ = nullptr;
    int active_ = -1;
    bool switching_ = false;
    bool scrollWhenTooLarge_ = false;
};

// Per-output inner tabs ("Output A" ...) inside a page, with their own 200 ms
// timer that serves the active tab's requests. Opens at the remembered
// output tab and remembers the one the user chooses.
class OutputTabHost : public QWidget {
    Q_OBJECT
public:
    explicit OutputTabHost(QWidget* parent = nullptr);

    // "Output %X" with index + 10.
    void AddOutput(CardPage* page);
    void RemoveOutput(int index);
    int Count() const;
    CardPage* Output(int index) const;
    int Active() const;
    QTabWidget* Tabs() const { return tabs_; }
    // Enters the remembered tab (or the last present one).
    void ShowRemembered();
    // Validates every created output page; 1 when all were taken.
    int StoreOutputs();
    // Called by the 200 ms timer with the active output page.
    std::function<void(CardPage*)> serve;

private:
    void onCurrentChanged(int index);

    QTabWidget* tabs_ = nullptr;
    class QTimer* timer_ = nullptr;
    int active_ = -1;
    bool switching_ = false;
};

} // namespace cards
