#pragma once
// Mapping a fresh buffer's pages in one call rather than one page fault at a time as it is
// first written: on a machine where faults are slow, that is most of the cost of filling a
// large buffer once (a decoded picture, a new window surface). The contents are left as
// they are, and a kernel without the call simply declines it.
#include <cstddef>

namespace fw {

void mapPagesNow(void* buffer, std::size_t bytes);

}  // namespace fw
