// An open-addressing hash index from 32-bit hashes to 32-bit values, for the
// word chain's lookups. Covered by tests/engines/markov/WordChainTest.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace scrivola
{

/** Maps hashes to values. Several values may share a hash: the caller's equality
    test decides which one a lookup means. Eight bytes a slot, so that large sources
    touch little memory. */
class HashIndex
{
public:
    /** The value with this hash for which isEqual (value) holds; when there is none,
        stores makeValue() under the hash and returns it. */
    template <typename IsEqual, typename MakeValue>
    uint32_t findOrInsert (uint32_t hash, IsEqual&& isEqual, MakeValue&& makeValue)
    {
        if ((used + 1) * 2 > slots.size())
            grow();

        for (auto i = slotOf (hash);; i = (i + 1) & mask())
        {
            auto& slot = slots[i];
            if (slot.value == emptyValue)
            {
                slot = { hash, makeValue() };
                ++used;
                return slot.value;
            }
            if (slot.hash == hash && isEqual (slot.value))
                return slot.value;
        }
    }

    /** The value with this hash for which isEqual (value) holds, if any. */
    template <typename IsEqual>
    std::optional<uint32_t> find (uint32_t hash, IsEqual&& isEqual) const
    {
        if (slots.empty())
            return std::nullopt;

        for (auto i = slotOf (hash);; i = (i + 1) & mask())
        {
            const auto& slot = slots[i];
            if (slot.value == emptyValue)
                return std::nullopt;
            if (slot.hash == hash && isEqual (slot.value))
                return slot.value;
        }
    }

    void clear()
    {
        slots.clear();
        used = 0;
    }

    /** A 32-bit hash of a 64-bit key, with every bit of the key spread over it. */
    static uint32_t mix (uint64_t key)
    {
        key ^= key >> 33;
        key *= 0xff51afd7ed558ccdULL;
        key ^= key >> 33;
        key *= 0xc4ceb9fe1a85ec53ULL;
        key ^= key >> 33;
        return static_cast<uint32_t> (key);
    }

private:
    struct Slot
    {
        uint32_t hash;
        uint32_t value;
    };

    static constexpr uint32_t emptyValue = UINT32_MAX;
    static constexpr std::size_t initialSlots = 1024;

    std::size_t mask() const { return slots.size() - 1; }
    std::size_t slotOf (uint32_t hash) const { return static_cast<std::size_t> (hash) & mask(); }

    // Doubles the table (kept at most half full, so probe runs stay short).
    void grow()
    {
        std::vector<Slot> old (slots.empty() ? initialSlots : slots.size() * 2, Slot { 0, emptyValue });
        old.swap (slots);

        for (const auto& slot : old)
        {
            if (slot.value == emptyValue)
                continue;

            auto i = slotOf (slot.hash);
            while (slots[i].value != emptyValue)
                i = (i + 1) & mask();
            slots[i] = slot;
        }
    }

    std::vector<Slot> slots;
    std::size_t used = 0;
};

} // namespace scrivola
