/*
 * Declares the digital variant of SatProgEditor, which supplies the record access and the form
 * that the base class drives through the protected overrides.
 */
#pragma once
// Dialog 142: the DVB-S program packets and DVB-S2 transponders of the
// satellite databases.
#include "databases/sat_prog_editor.h"

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QRadioButton;

class SAT_ProgDigitalDlg : public SatProgEditor {
    Q_OBJECT
public:
    explicit SAT_ProgDigitalDlg(QWidget* parent = nullptr);

protected:
    int ProgramCount() const override;
    char* ProgramName(int index) override;
    void ClearProgram(int index) override;
    void SwapPrograms(int a, int b) override;
    bool HasOtherKind() const override;
    bool StoreProgram(int index) override;
    void ShowProgram(int index) override;
    void PresetNewProgram() override;
    void FillFirstProgram() override;
    QWidget* FrequencyEdit() const override;

private:
    void OnDvbS();
    void OnDvbS2();
    void OnToggleIdFormat();
    // The record's ids are decimal text; these two convert when the edits show hexadecimal.
    void StoreIds(project::DigitalSatProgram& p);
    void ShowIds(const project::DigitalSatProgram& p);
    void UpdateIdFormatButton();

    // The widgets belong to Qt's parent tree and are not deleted here.
    QLineEdit* name_;
    QLineEdit* frequency_;
    QLineEdit* symbolRate_;
    // Index -1 stands for a stored rate the list does not offer.
    QComboBox* codeRate_;
    QLineEdit* tsId_;
    QLineEdit* onId_;
    QPushButton* idFormat_;
    QRadioButton* dvbS_;
    QRadioButton* dvbS2_;
    QButtonGroup* polarisation_;
    QLineEdit* streams_[project::kSatStreams];
};
