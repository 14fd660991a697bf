#pragma once
// A copy of what a card read may change, so that a read that stops part-way
// leaves the card as it was.
#include "project/project_state.h"

#include <memory>

namespace bus {

class CardRecordSnapshot {
public:
    CardRecordSnapshot(int unit, int slot)
        : unit_(unit), slot_(slot), card_(project::Card(unit, slot)), header_(project::Header()),
          status_(project::g_project.unitStatus[unit]),
          extended_(std::make_unique<project::ExtendedCardRecord>(project::Extended(unit, slot))) {}
    void Restore() const {
        project::Card(unit_, slot_) = card_;
        project::Header() = header_;
        project::g_project.unitStatus[unit_] = status_;
        project::Extended(unit_, slot_) = *extended_;
    }

private:
    int unit_, slot_;
    project::CardRecord card_;
    project::ProjectHeader header_;
    project::UnitStatusBlock status_;
    std::unique_ptr<project::ExtendedCardRecord> extended_;
};

// Where the last failed card sequence stopped ("tag 69 (2, 0)", "decoder 3"),
// for the caller's message.
void SetSequenceFailure(const QString& step);

} // namespace bus
