// fill_words.h - fills runs of 32-bit words (rows of colour and depth being cleared) with whole
// vector stores where the processor has them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace d3d9sw {

// Sets p[0 .. n) to `value`.
void FillWords(uint32_t* p, size_t n, uint32_t value);

}  // namespace d3d9sw
