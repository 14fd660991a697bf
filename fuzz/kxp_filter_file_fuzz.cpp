// Feeds one input as a KXP filter file to a card's filter lists, with the
// operator section taken and without. A file that loads leaves every list
// inside its capacity and writes back to a file that loads to the same lists;
// a refused file leaves the record as it was.
#include "cards/digital/kxp_filter_file.h"
#include "project/card_record_fields.h"
#include "project/project_record.h"

#include <QBuffer>
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kxp_filter_file_fuzz {

namespace field = project::card_field;

inline project::CardRecord Loaded(const QByteArray& bytes, bool opId, kxp::LoadResult* result) {
    project::CardRecord card{};
    field::SetWord(card, field::kPidPassList.count, 1); // something a refusal must keep
    field::SetWord(card, field::kPidPassList.values, 0x1FFF);
    const project::CardRecord before = card;
    QByteArray data = bytes;
    QBuffer file(&data);
    file.open(QIODevice::ReadOnly);
    *result = kxp::Load(file, card, opId);
    if (*result != kxp::LoadResult::Loaded && std::memcmp(&card, &before, sizeof card) != 0) __builtin_trap();
    return card;
}

inline int Run(const uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (bool opId : {false, true}) {
        kxp::LoadResult result;
        const project::CardRecord card = Loaded(bytes, opId, &result);
        if (result != kxp::LoadResult::Loaded) continue;
        for (const field::ListArea& area : {field::kServiceFilterA, field::kPidDropList, field::kPidPassList,
                                            field::kPidRemapBarker, field::kCaSystemIdsA})
            if (field::Word(card, area.count) > area.capacity) __builtin_trap();
        const QByteArray written = kxp::FileBytes(card);
        if (written.size() > kxp::kMaxFileSize) __builtin_trap();
        const project::CardRecord again = Loaded(written, opId, &result);
        if (result != kxp::LoadResult::Loaded || kxp::FileBytes(again) != written) __builtin_trap();
    }
    return 0;
}

} // namespace kxp_filter_file_fuzz

#ifndef TRIMVO_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    return kxp_filter_file_fuzz::Run(data, size);
}
#endif
