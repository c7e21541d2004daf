// Includes the public header (allowed) and one of the driver's (refused).
#include "api.h"
#include "common/inner.h"
