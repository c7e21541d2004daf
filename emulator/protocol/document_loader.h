// Turning a configuration into what a device needs: its document.
#pragma once

#include <memory>
#include <string>

#include "configuration.h"
#include "page/document.h"

namespace talvex {

// The chart, or the configured file at its resolution; null with a message naming the
// setting when the file cannot be used.
std::shared_ptr<const Document> loadDocument(const Configuration& configuration, std::string& error);

}  // namespace talvex
