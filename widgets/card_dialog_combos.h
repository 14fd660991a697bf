#pragma once
// Combo fillers and selectors that every card dialog shares. They work on the
// card of currentUnit / currentSlot; entries are added in the order the card
// families expect, and the caller selects one afterwards. Fillers that do not
// say so leave what the combo already holds.
#include <cstdint>

class CLabel;
class QComboBox;
class QWidget;

// Input selection: X/Y units, the four-input cards, or inputs 1-16.
void FillCardInputCombo(QComboBox* combo);
// One entry per channel-table row (label column by card type and option
// bit 5), then "free".
void FillOutputChannelCombo(QComboBox* combo, uint8_t optionBits);
void FillOutputLevelCombo(QComboBox* combo, int extendedRange);
// Empties the combo first.
void FillBandwidthCombo(QComboBox* combo, int with5MHz);
// Selects the entry of the stored code-rate byte (channel A byte 42, B 844);
// 0 when the byte has none (after selecting entry 0 with the reset flag).
int SelectCodeRateCombo(QComboBox* combo, int channelB, int reset);
void StoreCodeRateFromCombo(QComboBox* combo, int channelB);

void FillSearchModeCombo(QComboBox* combo);
void FillCodeRateCombo(QComboBox* combo, int withAuto);
void FillGuardIntervalCombo(QComboBox* combo);
// Empties the combo first.
void FillModulationCombo(QComboBox* combo);
void FillChannelGridCombo(QComboBox* combo);
// The entry of FillChannelGridCombo's list that shows the spacing of output
// pair `pair` (0 A1/A2, 2 B1/B2) of the current card: the wide raster's
// entries follow the four plain ones. Stores nothing.
int ChannelGridEntry(int pair);
// The spacing in MHz that the chosen entry stands for, cut to 0,1 MHz
// ("8,25" 8.2); 8.2 when nothing is chosen in a list with the wide raster.
double ChannelGridSpacing(const QComboBox* combo);
// Rows first ... last of the channel table (vision or centre column), with
// " / <frequency> MHz" when asked, then the closing "free " or "FM " entry.
void FillOutputChannelList(int first, int last, int channelB, QComboBox* combo, int centre,
                           int withFrequency);
// The card's input in an input combo, and back. With nothing chosen the
// stored input number stays (X on the X/Y units).
void SelectInputCombo(QComboBox* combo, int channelB);
void StoreInputCombo(QComboBox* combo, int channel);
// Empties the combo first.
void FillTvNormCombo(QComboBox* combo);
void FillAudioModeCombo(QComboBox* combo);
// Buttons 1690-1693 of a page show "hex." or "dec." as idFormatHex says.
void UpdateIdFormatButtons(QWidget* page);
// State text of a status code into a label, bold when the code is not 0.
void ShowStatusText(uint8_t code, CLabel* label);

// Output pages of the QAM, router and service-filter cards.
// Output symbol rates in MS/s: alternative 0 the four QAM rates, 1 the seven
// rates of the routers' second output list.
void FillSymbolRateCombo(QComboBox* combo, int alternative);
// Output n's stored rate (0 channel A, 1 channel B, 2 and 3 outputs 3 and 4
// of the four-output cards) as "d,ddd": its entry is selected; a rate that
// was never stored selects "6,900"; a rate that is not listed stands in the
// edit field with no entry selected.
void SelectSymbolRateCombo(QComboBox* combo, int output);
void FillNoYesCombo(QComboBox* combo);
