#pragma once
// Sets of card-type codes, written as the lists and ranges the card families
// are known by: TypeSet{0x4D, 0x50, {0x52, 0x55}}.
#include <cstdint>
#include <initializer_list>

namespace project {

struct TypeSpan {
    constexpr TypeSpan(int type) : first(type), last(type) {}
    constexpr TypeSpan(int from, int to) : first(from), last(to) {}
    int first;
    int last;
};

class TypeSet {
public:
    constexpr TypeSet(std::initializer_list<TypeSpan> spans) {
        for (const TypeSpan& s : spans)
            for (int t = s.first; t <= s.last; ++t)
                bits_[t >> 6] |= uint64_t(1) << (t & 63);
    }
    constexpr bool Has(int type) const {
        return type >= 0 && type < 256 && (bits_[type >> 6] >> (type & 63) & 1) != 0;
    }
    // The types of either set: a family made of smaller ones.
    constexpr TypeSet operator|(const TypeSet& other) const {
        TypeSet joined{};
        for (int i = 0; i < 4; ++i)
            joined.bits_[i] = bits_[i] | other.bits_[i];
        return joined;
    }
    constexpr bool operator==(const TypeSet&) const = default;

private:
    uint64_t bits_[4] = {};
};

} // namespace project
