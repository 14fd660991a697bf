#pragma once
// What the level dialogs share: the card of the current unit and slot,
// "Parameter &read", "Parameter &write" and "&Close", lists that show a
// stored value, and the 3 s pause after a parameter-stream write (timer 124)
// during which further writes collapse into one at its end.
#include "project/level_settings.h"

#include <QDialog>
#include <cstdint>

class QComboBox;
class QHBoxLayout;
class QPushButton;
class QTimer;

class LevelDialog : public QDialog {
    Q_OBJECT
public:
    LevelDialog(int templateId, QWidget* parent);

    int DoModal();
    virtual void OnInitDialog() = 0;
    void OnReadParameters();
    void OnWriteParameters();
    // Timer 124: the pause ends; a write asked for meanwhile goes out now.
    void OnTimer();

    QTimer* Timer() const { return timer_; }
    bool WritePause() const { return writePause_; }
    void accept() override; // Close stores the controls

protected:
    // Card -> record (false: a transfer failed, its box was shown).
    virtual bool ReadFromCard() = 0;
    // Record -> card.
    virtual bool WriteToCard() = 0;
    // Whether writes pause (parameter-stream cards).
    virtual bool PausesWrites() const { return true; }
    virtual void ShowRecord() = 0;
    // Controls -> record; false when a value was refused.
    virtual bool StoreRecord() = 0;
    virtual void AfterRead() {}

    // Fills a combo; Show selects a stored value or nothing.
    static void Fill(QComboBox* combo, const project::levels::LevelList& list);
    static void Show(QComboBox* combo, const project::levels::LevelList& list, int stored);
    // The selection into `byte`; a combo without selection leaves it alone.
    static void Store(const QComboBox* combo, const project::levels::LevelList& list, uint8_t& byte);

    QComboBox* NewCombo(int id);
    // The three buttons in a row below the controls.
    QHBoxLayout* ButtonRow();

    int unit_ = 0;
    int slot_ = 0;
    uint8_t type_ = 0;
    QPushButton* read_ = nullptr;
    QPushButton* write_ = nullptr;
    QPushButton* close_ = nullptr;

private:
    QTimer* timer_ = nullptr;
    bool writePause_ = false;
    bool writeAgain_ = false;
};
