#include "lines/line_processing.h"

namespace quillon {

LineProcessing lineProcessing;

}  // namespace quillon
