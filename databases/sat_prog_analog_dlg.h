#pragma once
// Dialog 107: the analog programs of the satellite databases.
#include "databases/sat_prog_editor.h"

class QButtonGroup;
class QLineEdit;

class SAT_ProgAnalogDlg : public SatProgEditor {
    Q_OBJECT
public:
    explicit SAT_ProgAnalogDlg(QWidget* parent = nullptr);

    // "7" -> "7,000", "6,5" -> "6,500" (a point is taken for the comma); false
    // unless the integer part is 5 to 9 with at most three decimals.
    static bool NormaliseSoundCarrier(QString& text);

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
    void EnableFields(bool enable);

    QLineEdit* name_;
    QLineEdit* frequency_;
    QLineEdit* sound1_;
    QLineEdit* sound2_;
    QButtonGroup* polarisation_;
    QButtonGroup* audioMode_;
    QButtonGroup* bandwidth_;
    QButtonGroup* deemphasis_;
    QList<QWidget*> fields_;
};
