// The default scan for the identified model.
#pragma once

namespace quillon {

void defaultAttribute(void* block);

}  // namespace quillon
