/*
 * Answers requests for the built-in page from memory: the path is resolved first, a wrong method
 * on a known path is refused next, and then progress, an asset or a 404 is returned.
 */
#include "web_page.h"

namespace quillon::escl {

Response webResponse(const Request& request, EsclService& service) {
    Response r;
    std::string path = request.path == "/" ? "/index.html" : request.path;
    bool known = path == "/ui/progress";
    for (const WebAsset& asset : webAssets()) known = known || path == asset.path;
    // An unknown path skips this test, so it ends in 404 whatever its method.
    if (known && request.method != "GET") {
        r.status = 405;
        r.headers.emplace_back("Allow", "GET");
        r.body = "method not allowed here; allowed: GET\n";
        return r;
    }
    if (path == "/ui/progress") {
        JobProgress p = service.progress();
        r.contentType = "application/json";
        // Keeps caches from answering a poll with an old line count.
        r.headers.emplace_back("Cache-Control", "no-store");
        r.body = "{\"job\":\"" + p.uuid + "\",\"state\":\"" + jobStateName(p.state) +
                 "\",\"done\":" + std::to_string(p.linesDone) + ",\"total\":" + std::to_string(p.linesTotal) +
                 "}";
        return r;
    }
    for (const WebAsset& asset : webAssets()) {
        if (path != asset.path) continue;
        r.contentType = asset.contentType;
        r.body = asset.content;
        return r;
    }
    r.status = 404;
    r.contentType = "text/plain; charset=utf-8";
    r.body = "no such page\n";
    return r;
}

}  // namespace quillon::escl
