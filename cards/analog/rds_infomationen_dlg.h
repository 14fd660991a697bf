#pragma once
// The RDS data of one FM output or channel: program service name (PS) with
// an optional extension, traffic program, program type, music/speech and the
// program identification (PI), and for the multi-output FM cards which items
// the card takes from the RDS data of the received stream.
//
// Callers (the FM twin cards, the satellite-to-FM card, the multi-output FM
// cards and the FM converter) set the current card, then:
//
//     RDS_InfomationenDlg dialog;
//     dialog.programmingFlag = 1; // only store; 0 lets "&Program RDS-Data" send
//     dialog.channel = 1;         // channel layout: 0 A, 1 B
//     dialog.outputIndex = k;     // multi-output types: output 0-7
//     dialog.DoModal();
//
// and refresh their own display afterwards.
#include <QDialog>
#include <QString>
#include <cstdint>

class CLabel;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace project {
struct CardRecord;
}

namespace rds {

// The card types whose RDS data are kept per output (0x80, 0x82-0x84, 0xA2,
// 0xDC, 0xDD); all others keep them per channel.
bool IsMultiOutputType(uint8_t type);

// PI: country identifier (entry i stands for code i + 1) in bits 12-15,
// transmission range in bits 8-11, program reference in bits 0-7.
struct PiParts {
    int country = 0; // combo entry
    int range = 0;   // combo entry
    int reference = 1;
};
uint16_t ComposePi(const PiParts& parts);
// The entries a stored PI selects: below 0x2000 the first country; a
// reference of 0 shows as 1.
PiParts SplitPi(uint16_t pi);

// RDS word: bit 10 TP, bits 5-9 PTY (the last entry, "Alarm", is 31), bit 4 M/S.
inline constexpr int kAlarmEntry = 16;
uint16_t ComposeWord(bool tp, int ptyEntry, int ms, bool withMs);
int PtyEntry(uint16_t word);

// Where the items of channel `channel` or output `output` lie in the record.
struct Places {
    int ps;      // char[21]
    int word;    // u16
    int pi;      // u16
    int sources; // u16 of source flags, -1 on the channel layout
};
Places PlacesOf(uint8_t type, int channel, int output);

// The PS field as stored: the text (at most 8 characters on the multi-output
// types, 16 on the others) padded with blanks to 8 when not empty; on the
// multi-output types the extension (padded to 8; an empty one gives 7 blanks)
// in bytes 8-15.
void StorePs(project::CardRecord& card, const Places& at, bool multiOutput, const QString& ps,
             bool withExtension, const QString& extension);

} // namespace rds

class RDS_InfomationenDlg : public QDialog {
    Q_OBJECT
public:
    explicit RDS_InfomationenDlg(QWidget* parent = nullptr);

    int programmingFlag = 1;
    int channel = 0;
    int outputIndex = 0;

    // Fills the controls from the current card and runs the dialog.
    int DoModal();

    void StoreRdsData();
    void UpdatePiCode();
    void OnHexInput();
    void OnPsExtension();
    void OnUseSdtName();
    void OnAnalyse();
    void OnProgramRdsData();

    // The process-wide choice of hexadecimal PI input.
    static bool hexadecimalInput;

protected:
    void accept() override;
    // Escape and the close box: the dialog stays (button 2 is not a cancel).
    void reject() override {}

private:
    void build();
    void OnInitDialog();
    void enablePiInputs();
    void applySdtState();
    bool checkInstalledCard();
    bool piCodeValid();
    int takeReference();
    uint8_t type() const;

    // The controls the data exchange takes after the program reference, as
    // it took them last: a reference out of range leaves them at that.
    struct LaterMembers {
        bool fromStream[5] = {};
        bool clockTime = false;
        bool sdtName = false;
        bool withExtension = false;
        QString extension;
    };
    LaterMembers laterMembers() const;
    void showLaterMembers();
    LaterMembers later_;

    bool busy_ = false;
    QComboBox* pty_ = nullptr;           // 1497
    QComboBox* ms_ = nullptr;            // 1512
    QLabel* msLabel_ = nullptr;          // 2030
    QComboBox* range_ = nullptr;         // 1499
    QComboBox* country_ = nullptr;       // 1498
    QLineEdit* ps_ = nullptr;            // 1496
    QCheckBox* tp_ = nullptr;            // 1495
    QLineEdit* reference_ = nullptr;     // 1500
    QCheckBox* fromStream_[5] = {};      // 1501 PS, 1502 PTY, 1503 RT, 1510 PI, 1511 M/S
    CLabel* streamLabels_[6] = {};       // 2032 PS, 2033 CT, 2034 PTY, 2035 RT, 2036 PI, 2037 M/S
    QLineEdit* extension_ = nullptr;     // 1504
    QCheckBox* withExtension_ = nullptr; // 1505
    QCheckBox* clockTime_ = nullptr;     // 1507
    QCheckBox* sdtName_ = nullptr;       // 1506
    QCheckBox* hex_ = nullptr;           // 1509
    QLineEdit* piCode_ = nullptr;        // 1508
    QGroupBox* streamGroup_ = nullptr;   // 1751
    QPushButton* analyse_ = nullptr;     // 1752
    QLabel* note_ = nullptr;             // 2064
    QPushButton* program_ = nullptr;     // 2
    QPushButton* close_ = nullptr;       // 1
};
