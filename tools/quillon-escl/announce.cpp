/*
 * Turns a scanner's offer into the name, service type, port and TXT pairs to announce, and builds
 * the escaped full name from such an announcement.
 */
#include "announce.h"

namespace quillon::escl {

Announcement announcementFor(const ScannerOffer& offer, int port, bool tls) {
    Announcement a;
    a.name = offer.make + " " + offer.model;
    a.type = tls ? "_uscans._tcp" : "_uscan._tcp";
    a.port = port;
    std::string cs, pdl;
    bool colour = offer.offers(ColorMode::RGB24);
    cs = colour ? "color,grayscale,binary" : "grayscale,binary";
    // The comma goes before each format but the first, so no stray one remains.
    for (DocumentFormat f : offer.formats) pdl += (pdl.empty() ? "" : ",") + std::string(mimeType(f));
    a.txt = {{"txtvers", "1"},       {"vers", "2.63"}, {"ty", a.name},   {"note", ""}, {"uuid", offer.uuid},
             {"rs", "eSCL"},         {"cs", cs},       {"is", "platen"}, {"pdl", pdl}, {"duplex", "F"},
             {"representation", ""}, {"adminurl", "/"}};
    return a;
}

std::string fullServiceName(const Announcement& announcement) {
    std::string name;
    for (char c : announcement.name) {
        // "A.B" becomes "A\.B"; the dots added after the loop stay bare, as label separators.
        if (c == '.' || c == '\\') name += '\\';
        name += c;
    }
    return name + "." + announcement.type + ".local";
}

}  // namespace quillon::escl
