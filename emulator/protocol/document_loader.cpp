/*
 * Returns the built-in chart or a raster read from the configured file; a positive documentDpi
 * overrides the file's own resolution on both axes, while 0 keeps it.
 */
#include "document_loader.h"

#include "page/chart.h"
#include "page/image_file.h"

namespace talvex {

std::shared_ptr<const Document> loadDocument(const Configuration& c, std::string& error) {
    if (c.document == "chart") return chartDocument();
    Raster raster;
    std::string why;
    if (!loadImageFile(c.document, raster, why)) {
        error = "setting 'document': " + why;
        return nullptr;
    }
    if (c.documentDpi > 0) raster.dpiX = raster.dpiY = c.documentDpi;
    return rasterDocument(std::move(raster), c.document);
}

}  // namespace talvex
