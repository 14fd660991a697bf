#pragma once
// A copy of what a card read may change, so that a read that stops part-way
// leaves the card as it was.
#include "project/exchange_journal.h"
#include "project/project_state.h"

#include <memory>
#include <vector>

namespace bus {

// While it stands, what the read notes waits here: a read that goes through
// hands it on when the snapshot goes; Restore drops it with the bytes.
class CardRecordSnapshot : private project::ExchangeListener {
public:
    CardRecordSnapshot(int unit, int slot)
        : unit_(unit), slot_(slot), card_(project::Card(unit, slot)), header_(project::Header()),
          status_(project::g_project.unitStatus[unit]),
          extended_(std::make_unique<project::ExtendedCardRecord>(project::Extended(unit, slot))) {
        if (project::ExchangesListened()) outer_ = project::SetExchangeListener(this);
    }
    ~CardRecordSnapshot() override {
        if (!outer_) return;
        project::SetExchangeListener(outer_);
        for (const Note& n : notes_)
            outer_->Exchanged(n.unit, n.slot, n.runs);
    }
    CardRecordSnapshot(const CardRecordSnapshot&) = delete;
    CardRecordSnapshot& operator=(const CardRecordSnapshot&) = delete;

    void Restore() const {
        project::Card(unit_, slot_) = card_;
        project::Header() = header_;
        project::g_project.unitStatus[unit_] = status_;
        project::Extended(unit_, slot_) = *extended_;
        notes_.clear();
    }

private:
    struct Note {
        int unit, slot;
        std::vector<project::RecordBytes> runs;
    };
    void Exchanged(int unit, int slot, const std::vector<project::RecordBytes>& runs) override {
        notes_.push_back({unit, slot, runs});
    }

    int unit_, slot_;
    project::CardRecord card_;
    project::ProjectHeader header_;
    project::UnitStatusBlock status_;
    std::unique_ptr<project::ExtendedCardRecord> extended_;
    project::ExchangeListener* outer_ = nullptr;
    mutable std::vector<Note> notes_;
};

// Where the last failed card sequence stopped ("tag 69 (2, 0)", "decoder 3"),
// for the caller's message.
void SetSequenceFailure(const QString& step);

} // namespace bus
