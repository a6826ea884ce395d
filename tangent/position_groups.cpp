// Exact-position grouping by open addressing with linear probing. The table holds only group
// numbers (4 bytes a slot, so it stays small enough to be cache-friendly); keys live in a list by
// group number, which is read in roughly vertex order because equal positions in a mesh are
// usually near each other in the vertex list.
#include "tangent/position_groups.h"

#include <bit>
#include <algorithm>
#include <cmath>

namespace
{
// At most half the slots are ever used, which keeps linear-probe runs short.
constexpr size_t g_nSlotsPerPosition = 2;
constexpr size_t g_nMinSlots = 16;
}

CPositionGroups::CPositionGroups(size_t nPositions)
{
    const size_t nSlots = std::bit_ceil(std::max(g_nMinSlots, nPositions * g_nSlotsPerPosition));
    m_vSlots.assign(nSlots, 0);
    m_vGroupKeys.reserve(nPositions);
    m_nSlotMask = nSlots - 1;
    m_nSlotShift = 64 - std::countr_zero(nSlots);
}

CPositionGroups::SKey CPositionGroups::KeyOf(const SVector3f& vPosition)
{
    // x == 0 holds for -0 and +0 alike; both get the bits of +0, so equal values hash equally.
    auto bits = [](float f) { return f == 0.0f ? 0u : std::bit_cast<uint32_t>(f); };
    return SKey{bits(vPosition.x), bits(vPosition.y), bits(vPosition.z)};
}

size_t CPositionGroups::SlotOf(const SKey& key) const
{
    // Multiplicative mixing; the top bits of the product depend on every key bit.
    uint64_t h = ((uint64_t(key.x) << 32) | key.y) * 0x9E3779B97F4A7C15ull;
    h ^= (uint64_t(key.z) + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    return static_cast<size_t>(h >> m_nSlotShift) & m_nSlotMask;
}

uint32_t CPositionGroups::GroupOf(const SVector3f& vPosition)
{
    if (std::isnan(vPosition.x) || std::isnan(vPosition.y) || std::isnan(vPosition.z))
        return g_nNoGroup;

    const SKey key = KeyOf(vPosition);
    for (size_t nSlot = SlotOf(key);; nSlot = (nSlot + 1) & m_nSlotMask)
    {
        const uint32_t nEntry = m_vSlots[nSlot];
        if (nEntry == 0)
        {
            const uint32_t nGroup = static_cast<uint32_t>(m_vGroupKeys.size());
            m_vGroupKeys.push_back(key);
            m_vSlots[nSlot] = nGroup + 1;
            return nGroup;
        }
        const SKey& other = m_vGroupKeys[nEntry - 1];
        if (other.x == key.x && other.y == key.y && other.z == key.z)
            return nEntry - 1;
    }
}
