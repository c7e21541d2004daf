// TWAIN's capability containers: a capability's values written into the container an
// application gets, and the one value read from the container a set gives.
#ifndef QUILLON_TWAIN_CONTAINERS_H
#define QUILLON_TWAIN_CONTAINERS_H

#include <cstdint>
#include <string>
#include <vector>

#include "settings.h"
#include "tw_protocol.h"

namespace quillon::twain {

// Values of FIX32 capabilities are kept in thousandths.
constexpr int32_t kMilli = 1000;

// The container MSG_GET answers with.
enum class Shape { Single, List, Range, Array };

// A capability's values at one moment, in its own scale: FIX32 in thousandths, STR32 as
// indices into names.
struct CapView {
    tw::UInt16 itemType = tw::TWTY_UINT16;
    Shape shape = Shape::Single;
    std::vector<int32_t> items;  // List, Array
    int32_t min = 0, max = 0, step = 1;
    int32_t current = 0, def = 0;
    std::vector<std::string> names;
};

tw::UInt16 containerOf(Shape shape);

// A new container of conType holding the view (its default instead of its current value
// when asked), handed to the application in capability.container.
Outcome answer(tw::Capability& capability, const CapView& v, tw::UInt16 conType, bool defaultValue);

// The value a MSG_SET carries: a one-value container's item, or an enumeration's current item
// or a range's current value (constrained is then set). The item type must be the
// capability's own; anything else is TWCC_BADVALUE.
Outcome readSetValue(const tw::Capability& capability, const CapView& v, int32_t& value, bool& constrained);

}  // namespace quillon::twain

#endif
