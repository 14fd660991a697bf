#pragma once
// The card families by their type codes. Every question "is this card one of
// ..." asks one of these sets; a set used in one place only and naming no
// family stays with that place.
#include "project/card_type_set.h"

namespace project {

// The families of the card dialogs, named after the dialog that opens for them.
inline constexpr TypeSet kAnalogCardTypes{0x00, {0x40, 0x45}, {0x4A, 0x4D}}; // Karte_A_Dlg
inline constexpr TypeSet kTwinAnalogSheetTypes{0x50, 0x53, {0x55, 0x58}};    // Karte_A_TWIN_Sheet
inline constexpr TypeSet kAdrTwinSheetTypes{0x51, 0x52, 0x54};               // Karte_ADR_Twin_Sheet
inline constexpr TypeSet kDvbPalTwinSheetTypes{
    0x5B, 0x5C, 0x81, {0xD1, 0xDB}, {0xDE, 0xE7}};          // Karte_DVB_PAL_Twin_Sheet
inline constexpr TypeSet kSingleQamTypes{0x60, 0x61, 0x67}; // Karte_D_Dlg
inline constexpr TypeSet kTwinQamSheetTypes{0x62, {0x70, 0x74}, {0x78, 0x7C}, {0x90, 0x94},
                                            0xD0, 0xF2,         0xF5,         0xF6}; // Karte_D_TWIN_Sheet
inline constexpr TypeSet kQpskPalTypes{0x66, 0x68};                                  // Karte_QPSK_PAL
inline constexpr TypeSet kDvbtPalTypes{{0x69, 0x6C}};                                // Karte_DVBT_PAL
inline constexpr TypeSet kTerrTwinSheetTypes{0x6D, 0xA0, 0xA1};                      // Karte_Terr_Twin_Sheet
inline constexpr TypeSet kAvQamTypes{0x6E, 0x6F};                                    // Karte_AV_QAM_Dlg
inline constexpr TypeSet kTwin4SheetTypes{0x75, 0x76, 0xF4, 0xF7};                   // Karte_D_Twin4_Sheet
inline constexpr TypeSet kSeptraSheetTypes{0x80, {0x82, 0x84}, 0xDC, 0xDD};          // Karte_Septra_Sheet
inline constexpr TypeSet kQuadSfSheetTypes{{0x95, 0x9C}, 0xC0, 0xC3};                // Karte_Quad_SF_Sheet
inline constexpr TypeSet kQuadFmqSheetTypes{0xA2};                                   // Karte_Quad_FMQ_Sheet
inline constexpr TypeSet kQuadRSheetTypes{0xC1, 0xC2};                               // Karte_Quad_R_Sheet
inline constexpr TypeSet kServFilterSheetTypes{0xC4, {0xF9, 0xFC}};                  // Karte_ServFilter_Sheet
inline constexpr TypeSet kQuadTcSheetTypes{{0xC6, 0xCE}};                            // Karte_Quad_TC_Sheet
inline constexpr TypeSet kRouterSheetTypes{0xF8};                                    // Karte_Router_Sheet

// The QAM family of the twin QAM sheet that the classic programming steps
// treat alike (without 0x71, 0x74, 0x7C).
inline constexpr TypeSet kQamFamilyTypes{0x62,         0x70, 0x72, 0x73, {0x78, 0x7B},
                                         {0x90, 0x94}, 0xD0, 0xF2, 0xF5, 0xF6};
// Twin-4 QAM cards with the KXP filter: classic filter cards.
inline constexpr TypeSet kKxpTypes{0x76, 0xF4, 0xF7};
// Cards switched into configuration mode around filter and parameter exchanges.
inline constexpr TypeSet kConfigModeTypes = kKxpTypes | kRouterSheetTypes;
// Cards whose programming asks for the project's write password.
inline constexpr TypeSet kPasswordTypes = kTwin4SheetTypes | kRouterSheetTypes;
// The router family: the router and the two-output router.
inline constexpr TypeSet kRouterTypes = kRouterSheetTypes | kQuadRSheetTypes;
// The XML cards: the four-input decoder cards.
inline constexpr TypeSet kXmlCardTypes = kQuadTcSheetTypes;
// Service-filter cards.
inline constexpr TypeSet kServiceFilterTypes = kServFilterSheetTypes;
// Multi-input cards programmed by parameter stream.
inline constexpr TypeSet kParameterStreamTypes = kQuadSfSheetTypes | kServFilterSheetTypes;
// The four-input stream cards and the four-input decoder cards with four outputs.
inline constexpr TypeSet kFourInputTypes{{0x95, 0x97}, 0xC0, 0xC3};
inline constexpr TypeSet kFourOutputDecoderTypes{{0xC6, 0xC9}, 0xCE};
inline constexpr TypeSet kFourOutputTypes = kFourInputTypes | kFourOutputDecoderTypes;
// The four-input decoder cards with an RF filter on their outputs.
inline constexpr TypeSet kRfFilterDecoderTypes{0xC7, 0xC9, 0xCB, 0xCD};
// The four-input stream cards with the two-output router.
inline constexpr TypeSet kFourInputFilterTypes = kFourInputTypes | kQuadRSheetTypes;
// Cards whose overview row joins the names of several outputs.
inline constexpr TypeSet kJoinedNameTypes = kFourInputFilterTypes | TypeSet{0xC8, 0xC9};
// Cards that put out a whole transport stream under a name of their own.
inline constexpr TypeSet kTransportStreamNameTypes{0x7A, {0x90, 0x94}, {0x9A, 0x9C}, 0xD0};
// Cards configured by tag/length/value messages, and those among them whose
// status is a TLV query.
inline constexpr TypeSet kTlvStatusTypes{{0x95, 0x9C}, {0xC0, 0xC4}, {0xF8, 0xFC}};
inline constexpr TypeSet kTlvCardTypes = kAvQamTypes | kTlvStatusTypes;
// The head-end status asks these by TLV status query (0xC4 is left out).
inline constexpr TypeSet kHeadEndTlvStatusTypes{{0x95, 0x9C}, {0xC0, 0xC3}, {0xF8, 0xFC}};
// Routing cards: the four-input stream cards of 0xC0-0xC3 and the router
// and service-filter cards 0xF8-0xFC.
inline constexpr TypeSet kRoutingTypes{{0xC0, 0xC3}, {0xF8, 0xFC}};

// Analog and FM families.
inline constexpr TypeSet kFmProgramCardTypes = kSeptraSheetTypes | kQuadFmqSheetTypes; // several FM programs
// Cards with an FM output channel ("FM" in place of a channel label).
inline constexpr TypeSet kFmOutputTypes = TypeSet{0x51, 0x52, 0x54, 0x66, 0xDA, 0xDB} | kFmProgramCardTypes;
inline constexpr TypeSet kPalConverterTypes{0x5B, 0x5C, {0x69, 0x6C}, {0xD1, 0xD8}, {0xE0, 0xE7}};
inline constexpr TypeSet kFmConverterTypes{0x81, {0xD9, 0xDB}, 0xDE, 0xDF};
// Converters and transmodulators that tune a program of their own per channel.
inline constexpr TypeSet kTransmodulatorBTypes{{0xD1, 0xD8}, 0xDA, 0xDB, {0xE0, 0xE7}};
inline constexpr TypeSet kTransmodulatorTypes = TypeSet{0x66, {0x68, 0x6C}} | kTransmodulatorBTypes;
// Types whose 5-byte slot settings are formatted, with the wide level range.
inline constexpr TypeSet kSettingsBlockTypes{0x5B, 0x5C, 0xD3, 0xD8, {0xE0, 0xE5}, 0xE7};
// Every card type, for the steps every card takes.
inline constexpr TypeSet kEveryCardType{{0x00, 0xFF}};
// The PAL converters with a channel B of their own.
inline constexpr TypeSet kPalConverterBTypes{{0xD1, 0xD8}, {0xE0, 0xE7}};
// Transmodulators with the two option blocks (sub-commands 0x22/0x24, 0x23/0x25).
inline constexpr TypeSet kOptionBlockTypes = kDvbtPalTypes | kTransmodulatorBTypes;
// Twin analog cards with their option block (sub-commands 0xA0/0xA1).
inline constexpr TypeSet kTwinOptionBlockTypes{0x50, 0x55, 0x57};
// Cards whose RDS name travels with sub-commands 0xB0-0xB3.
inline constexpr TypeSet kRdsNameTypes{0x51, 0xDA, 0xDB};
// The classic QAM group of the unit runs: the QAM family and the twin-4 cards.
inline constexpr TypeSet kClassicQamTypes = kQamFamilyTypes | kTwin4SheetTypes;
// Cards without an RF output channel of their own (ASI or stream outputs).
inline constexpr TypeSet kWithoutOutputChannelTypes{0x81, 0xC4, 0xD9, 0xDE, 0xDF};
// Types without a channel B.
inline constexpr TypeSet kWithoutChannelBTypes{{0x00, 0x4F}, 0x56, 0x59, 0x5A, {0x5D, 0x6F}};
// Types with channels of their own tuned separately for B.
inline constexpr TypeSet kSeparateChannelBTypes{0xA0,         0xA1, 0xC1, 0xC2,
                                                {0xCA, 0xCD}, 0xE4, 0xE5, {0xF8, 0xFC}};
// Cards that fill their NIT from the network settings.
inline constexpr TypeSet kNitCardTypes{0x62,         0x6E,         0x70,         0x72, 0x73, 0x76,
                                       {0x78, 0x7B}, {0x90, 0x9C}, {0xC0, 0xC3}, 0xD0, 0xF2, {0xF4, 0xFA}};

} // namespace project
