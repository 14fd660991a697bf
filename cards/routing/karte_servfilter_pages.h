#pragma once
// The hardware, input and output pages of the service-filter sheet
// (karte_servfilter_sheet.h). They edit the card record and the extended
// record of the current card and never talk to the card; the sheet's timer
// serves their requests.
#include "cards/card_sheet.h"
#include "cards/field_binding.h"
#include "cards/routing/input_page_rows.h"
#include "cards/routing/rf_output_rows.h"

#include <array>
#include <vector>

class CLabel;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// "Hardware configuration" (dialog 265): the tuner type and the CI options.
class Karte_ServFilter_Hardware : public cards::CardPage {
    Q_OBJECT
public:
    enum Request {
        kCamPageChanged, // CI hardware, CAM cascade or TS splitter changed
        kRebuild,        // the tuner type changed the input page
    };
    explicit Karte_ServFilter_Hardware(QWidget* parent = nullptr);
    static QString Title() { return QStringLiteral("Hardware configuration"); }

    void OnInitPage() override;
    void OnSetActive() override;
    int OnKillActive() override; // always 1

    // "DVB-S2", "ASI" (types 0xC4, 0xFA, 0xFC only), "DVB-CT2".
    static void FillTunerTypeCombo(QComboBox* combo, uint8_t cardType);

    QComboBox* tunerA = nullptr;   // 2106
    QComboBox* tunerB = nullptr;   // 2107
    QCheckBox* ci = nullptr;       // 1773
    QCheckBox* cascade = nullptr;  // 1774
    QCheckBox* splitter = nullptr; // 1775

private:
    void onOption(int which);
    void onTunerType();
};

// "Input parameter" (dialog 272): inputs A and B, tuner or ASI.
class Karte_ServFilter_Input : public cards::CardPage {
    Q_OBJECT
public:
    enum Request { kRefresh }; // after the signal-quality dialog
    explicit Karte_ServFilter_Input(QWidget* parent = nullptr);
    static QString Title() { return QStringLiteral("Input parameter"); }

    void OnInitPage() override;
    void OnSetActive() override;
    int OnKillActive() override; // always 1

    void ShowStreamIds();
    void StoreStreamIds();

    CLabel* StatusLabel(int input) const { return status_[input]; } // 1765, 1714
    QPushButton* ErrorInfo() const { return errorInfo_; }           // 1886

    // frequency (1211 / 1212), input (1226 / 1227), searchMode (1228 /
    // 1229), symbolRate (1214 / 1216), viterbi (1215 / 1217).
    struct Input : routing::InputTunerControls, routing::InputIdControls {
        QGroupBox* group = nullptr;
        QLabel* packetName = nullptr; // 1210 / 1213
        QLineEdit* asiName = nullptr; // 1310 / 1311
        // tsId (1300 / 1302), onId (1301 / 1303), idFormat (1690 / 1691),
        // active (1761 / 1764), lock (1760 / 1763), signal (1759 / 1762).
        std::vector<QWidget*> tuner; // the rows of a tuner input
        std::vector<QWidget*> asi;   // the name of an ASI input, with its label
    };
    std::array<Input, 2> inputs;

private:
    void build();
    void onToggleIdFormat();
    void onFrontendActive(int input);
    void onSignalQuality(int input);

    std::array<CLabel*, 2> status_{};
    QPushButton* errorInfo_ = nullptr;
    cards::FieldBinder ids_; // TS-ID and ON-ID of inputs A and B
};

// "Output parameter" (dialog 232): RF outputs A and B, QAM or COFDM.
class Karte_ServFilter_Output : public cards::CardPage {
    Q_OBJECT
public:
    explicit Karte_ServFilter_Output(QWidget* parent = nullptr);
    static QString Title() { return QStringLiteral("Output parameter"); }

    void OnInitPage() override;
    void OnSetActive() override;
    // 0 when a QAM symbol rate was refused: the user stays on the page.
    int OnKillActive() override;

    CLabel* StatusLabel(int output) const { return status_[output]; } // 1784, 1766
    QPushButton* ErrorInfo() const { return errorInfo_; }             // 1886

    // channel, frequency, rfFilter, active, modulation, symbolRate, normal
    // and inverted: the numbers of routing::kRfOutputNumbers.
    struct Rf : routing::RfOutputControls {
        QGroupBox* group = nullptr;
        QLabel* rfFilterLabel = nullptr; //
        QLabel* rateLabel = nullptr;     // "Symbol rate:" / "Bandwidth:" (1994 / 1995)
        QLabel* rateUnit = nullptr;      // "MS/s" / "MHz" (1996 / 1997)
        QComboBox* bandwidth = nullptr;  // 1231 / 1233
        QLabel* guardLabel = nullptr;    //
        QComboBox* guard = nullptr;      // 1234 / 1235
        QLabel* fecLabel = nullptr;      //
        QComboBox* fec = nullptr;        // 1236 / 1237
        QLabel* spectrumLabel = nullptr; //
        QLabel* mode = nullptr;          // 2000 / 2001
        QPushButton* level = nullptr;    // 1884 / 1634
    };
    std::array<Rf, 2> rf;

private:
    void build();
    void onChannel(int output);

    std::array<CLabel*, 2> status_{};
    QPushButton* errorInfo_ = nullptr;
    cards::FieldBinder qam_, cofdm_; // both outputs, by the card's kind
};

// "Output parameter" of type 0xC4 (dialog 269): streams A and B with their
// data rates, four ASI outputs each carrying one of them.
class Karte_ServFilter_ASI_Output : public cards::CardPage {
    Q_OBJECT
public:
    explicit Karte_ServFilter_ASI_Output(QWidget* parent = nullptr);
    static QString Title() { return QStringLiteral("Output parameter"); }

    void OnSetActive() override;
    // 0 when a data rate was refused (nothing of it was stored).
    int OnKillActive() override;

    CLabel* StatusLabel(int output) const { return status_[output]; } // 2176, 2175, 2174, 2173
    QPushButton* ErrorInfo() const { return errorInfo_; }             // 1886

    struct Stream {
        QLineEdit* rate = nullptr;          // 2196 / 2190
        QRadioButton* continuous = nullptr; // 2197 / 2191
        QRadioButton* burst = nullptr;      // 2198 / 2192
        QRadioButton* length188 = nullptr;  // 2199 / 2193
        QRadioButton* length204 = nullptr;  // 2200 / 2194
    };
    struct Output {
        QRadioButton* streamA = nullptr; // 1768, 1766, 1762, 1764
        QRadioButton* streamB = nullptr; // 1769, 1767, 1763, 1765
        QCheckBox* active = nullptr;     // 2201, 2195, 2183, 2184
    };
    std::array<Stream, 2> streams;
    std::array<Output, 4> outputs;

private:
    void build();

    std::array<CLabel*, 4> status_{};
    QPushButton* errorInfo_ = nullptr;
    cards::FieldBinder rows_; // the flags words and the data rates
};
