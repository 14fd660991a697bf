/*
 * Builds the step lists by which a two-channel card is read and programmed. A step carries a bar
 * position, an optional text and a function whose false result ends the sequence, so the order of
 * the steps is also the order of the checks. The derived sheet adds its own work through the
 * function arguments, which are copied into the list because the steps run after these methods
 * have returned.
 */
#include "cards/analog/analog_twin_sheet.h"

#include "link/card_chains_analog.h"
#include "link/card_sequences.h"
#include "link/send_telegram.h"
#include "project/project_state.h"

cards::CardSteps AnalogTwinSheet::TwinReadSteps(const std::function<bool()>& beforeRecord,
                                                const std::function<bool()>& afterRecord) {
    cards::CardSteps steps = {
        {10, QStringLiteral("Reading the card parameters..."),
         [this] {
             // Set again at the start of every read, since a declined offer in an earlier read
             // left it false.
             showAfterRead_ = true;
             return IdentifyUnit();
         }},
        {20, {}, [this] { return IdentifyCard(); }},
        {-1,
         {},
         [this] {
             // Declined, the sheet shows nothing new.
             showAfterRead_ = TakeOverOtherType();
             return showAfterRead_;
         }},
    };
    if (beforeRecord) steps.push_back({-1, {}, beforeRecord});
    steps.push_back({-1, {}, [this] { return ReadWholeCard(); }});
    // Unlike `beforeRecord`, this one is added without a test, so the caller must pass a function
    // that can be called.
    steps.push_back({30, {}, afterRecord});
    steps.push_back({100, {}, [this] {
                         bus::ReadCardStatus(unit_, slot_, true);
                         return true;
                     }});
    return steps;
}

cards::CardSteps AnalogTwinSheet::TwinProgramSteps(const std::function<bool()>& hardwareCheck,
                                                   int chainPosition, int restartWait) {
    cards::CardSteps steps = {
        {5, QStringLiteral("Programming the card parameters..."),
         [this] {
             // The controls are stored before the unit is addressed, so input the sheet refuses
             // ends the sequence with nothing sent.
             if (!StoreControls()) return false;
             repaint();
             return true;
         }},
        {-1, {}, [this] { return IdentifyUnit(); }},
        {10, {}, [this] { return RemoteSupply(); }},
        {-1, {}, [this] { return IdentifyCard(); }},
        {-1,
         {},
         [this] { return RefuseOtherType(project::g_project.unitIdent[unit_].cards[slot_].cardType); }},
    };
    if (hardwareCheck) steps.push_back({-1, {}, hardwareCheck});
    // Here a result of 0 is the failure and any other value lets the sequence go on.
    steps.push_back({chainPosition, {}, [this] { return bus::WriteAnalogChain(unit_, slot_) != 0; }});
    steps.push_back(
        {85, QStringLiteral("The parameters are stored!"), [this] { return ProgramWholeCard(); }});
    // `restartWait` is captured by value because the parameter is gone when the step runs. The bar
    // is moved by hand to 90 and 100, as both positions fall within this one step, and the result
    // of the status read is not examined.
    steps.push_back({-1, {}, [this, restartWait] {
                         bus::WaitInterruptible(restartWait);
                         SetProgress(90);
                         SetProgressText(QStringLiteral("The card is restarted!"));
                         SetProgress(100);
                         bus::WaitInterruptible(2000);
                         bus::ReadCardStatus(unit_, slot_, true);
                         return true;
                     }});
    return steps;
}
