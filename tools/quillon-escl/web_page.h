// The web page at /: its files, held in the program, and the small JSON resource it polls for
// a scan's progress. Nothing is read from the disk, so no path reaches outside these.
#pragma once

#include <string>
#include <vector>

#include "escl_service.h"

namespace quillon::escl {

struct WebAsset {
    const char* path;
    const char* contentType;
    const char* content;
};
const std::vector<WebAsset>& webAssets();

// GET / (the page), its files, and /ui/progress; 404 for every other path, 405 for other methods.
Response webResponse(const Request& request, EsclService& service);

}  // namespace quillon::escl
