// Exact-position matching by open addressing with linear probing. A slot holds the position's
// 32-bit hash and the number of the first vertex there (8 bytes, so the table stays small); the
// position itself is read from that vertex only when the hashes agree, which nearly always means
// a true match.
#include "tangent/position_groups.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace
{
// At most half the slots are ever used, which keeps linear-probe runs short.
constexpr size_t g_nSlotsPerVertex = 2;
constexpr size_t g_nMinSlots = 16;

constexpr uint64_t g_nHashMask = 0xFFFFFFFF00000000ull;

bool IsNaNPosition(const SVector3f& v)
{
    return std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z);
}

bool IsSamePosition(const SVector3f& a, const SVector3f& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
}

CPositionGroups::CPositionGroups(const std::vector<SVertexFix>& vVertices) : m_vVertices(vVertices)
{
    const size_t nSlots = std::bit_ceil(std::max(g_nMinSlots, vVertices.size() * g_nSlotsPerVertex));
    m_vSlots.assign(nSlots, 0);
    m_nSlotMask = nSlots - 1;
    m_nSlotShift = 64 - std::countr_zero(nSlots);
}

uint64_t CPositionGroups::HashOf(const SVector3f& vPosition)
{
    // Equal positions must hash equally: f == 0 holds for -0 and +0 alike, and both hash as +0.
    auto bits = [](float f) -> uint64_t { return f == 0.0f ? 0u : std::bit_cast<uint32_t>(f); };
    // Multiplicative mixing; the top bits, which choose the slot, depend on every key bit, and
    // the low 32 bits, stored in the slot, mix both halves.
    uint64_t h = ((bits(vPosition.x) << 32) | bits(vPosition.y)) * 0x9E3779B97F4A7C15ull;
    h ^= (bits(vPosition.z) + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 32);
}

void CPositionGroups::Prefetch(uint32_t nVertex) const
{
    const size_t nSlot = static_cast<size_t>(HashOf(m_vVertices[nVertex].position) >> m_nSlotShift);
    __builtin_prefetch(&m_vSlots[nSlot]);
}

uint32_t CPositionGroups::FirstVertexAt(uint32_t nVertex)
{
    const SVector3f& vPosition = m_vVertices[nVertex].position;
    if (IsNaNPosition(vPosition))
        return g_nNoMatch;

    const uint64_t nHash = HashOf(vPosition);
    const uint64_t nTag = nHash << 32;
    for (size_t nSlot = static_cast<size_t>(nHash >> m_nSlotShift);; nSlot = (nSlot + 1) & m_nSlotMask)
    {
        const uint64_t nEntry = m_vSlots[nSlot];
        if (nEntry == 0)
        {
            m_vSlots[nSlot] = nTag | (uint64_t(nVertex) + 1);
            return nVertex;
        }
        if ((nEntry & g_nHashMask) != nTag)
            continue;
        const uint32_t nFirst = static_cast<uint32_t>(nEntry) - 1;
        if (IsSamePosition(m_vVertices[nFirst].position, vPosition))
            return nFirst;
    }
}
