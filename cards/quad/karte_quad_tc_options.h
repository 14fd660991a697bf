#pragma once
// Dialog "Optionen" of one decoder output of the four-input decoder cards:
// VPS and CNI, teletext, WSS and format conversion, test lines, manual
// program selection with fixed PIDs, the on-screen ticker and the error
// ticker with their look, and the card's time information.
#include <QDialog>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class Karte_Quad_TC_Options : public QDialog {
    Q_OBJECT
public:
    explicit Karte_Quad_TC_Options(int output, QWidget* parent = nullptr);

    int DoModal();
    void ShowOptions();
    // Controls -> record; with `check` a refused test line ends it with false.
    bool StoreOptions(bool check);
    void RefreshOptions();
    void OnTimeSourceChanged();
    void OnReadTimeInfo();
    void accept() override;

    QCheckBox* vps = nullptr;
    QCheckBox* cniFixed = nullptr;
    QLineEdit* cni = nullptr;
    QCheckBox* teletext = nullptr;
    QComboBox* wss = nullptr;
    QComboBox* conversion = nullptr;
    QComboBox* videoFilter = nullptr;
    QComboBox* chromaShift = nullptr;
    QCheckBox* lineOn[6] = {};
    QLineEdit* lineNumber[6] = {};
    QComboBox* manual = nullptr;
    QLineEdit* pid[5] = {};
    QComboBox* videoType = nullptr;
    QComboBox* audio1Type = nullptr;
    QComboBox* audio2Type = nullptr;
    QCheckBox* textActive = nullptr;
    QCheckBox* timeControlled = nullptr;
    QComboBox* timeSource = nullptr;
    QPushButton* readTime = nullptr;
    QComboBox* startDate[3] = {}; // day, month, year
    QComboBox* startTime[2] = {}; // hour, minute
    QComboBox* endDate[3] = {};
    QComboBox* endTime[2] = {};
    QLineEdit* period = nullptr;
    QLineEdit* duration = nullptr;
    QLineEdit* tickerText = nullptr;
    QCheckBox* errorActive = nullptr;
    QComboBox* errorDelay = nullptr;
    QLineEdit* errorText = nullptr;
    QRadioButton* leftToRight = nullptr;
    QRadioButton* rightToLeft = nullptr;
    QComboBox* position = nullptr;
    QComboBox* speed = nullptr;
    QComboBox* colour[3] = {};       // text, background, border
    QComboBox* transparency[3] = {}; // text, background, border
    QComboBox* border = nullptr;
    QLabel* sample = nullptr;

private:
    void build();
    bool checkTestLine(const QString& text);
    void enableByChecks();

    int output_;
    bool cam_ = false;
    std::vector<int> activeInputs_;
    bool refreshing_ = false;
};
