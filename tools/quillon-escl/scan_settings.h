// The ScanSettings document of POST /eSCL/ScanJobs, read into a job's settings and checked
// against the scanner's offer.
#pragma once

#include <string>
#include <string_view>

#include "scanner.h"

namespace quillon::escl {

// eSCL's and the PWG semantic model's namespaces; elements are matched by these, never by
// the prefix a client chose.
inline constexpr const char* kEsclNamespace = "http://schemas.hp.com/imaging/escl/2011/05/03";
inline constexpr const char* kPwgNamespace = "http://www.pwg.org/schemas/2010/12/sm";

// Reads `xml` into `settings`, starting from the scanner's defaults for what it omits. False
// with the reason, in words for the client, when the document is not well-formed UTF-8 XML,
// holds a DOCTYPE (so no entity is ever declared or expanded), exceeds the bounds of escl_limits.h,
// uses a unit other than three-hundredths of an inch, or asks what the offer does not hold.
bool readScanSettings(std::string_view xml, const ScannerOffer& offer, JobSettings& settings,
                      std::string& reason);

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool validUtf8(std::string_view text);

}  // namespace quillon::escl
