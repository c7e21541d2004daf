// The ScanSettings reader: what real clients send is read, what the scanner cannot do or a
// hostile document asks is refused with a reason.
#include "scan_settings.h"

#include <gtest/gtest.h>

namespace quillon::escl {
namespace {

// The offer that read() checks documents against. The refusal cases rest on what is absent here:
// 123 dpi, RGB48 and image/gif are in no list, and no threshold range is set.
ScannerOffer testOffer() {
    ScannerOffer o;
    o.maxWidth = 2550;
    o.maxHeight = 3507;
    o.minWidth = o.minHeight = 2;
    o.colorModes = {ColorMode::BlackAndWhite1, ColorMode::Grayscale8, ColorMode::RGB24};
    o.resolutions = {75, 150, 300, 600};
    o.formats = {DocumentFormat::Jpeg, DocumentFormat::Pdf, DocumentFormat::Png, DocumentFormat::Tiff};
    // In both ranges the first two numbers bound the value and the last is its step: brightness
    // 101 is past 100, and contrast 14 is two steps of 7 while 3 falls between steps.
    o.brightness = {-100, 100, 0, 1};
    o.contrast = {-42, 49, 0, 7};
    return o;
}

// Puts inner, unescaped, into a root that binds both namespaces. Prefixed elements in inner must
// use the prefixes given here or bind their own.
std::string settings(const std::string& inner, const std::string& scan = "scan",
                     const std::string& pwg = "pwg") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + scan + ":ScanSettings xmlns:" + scan +
           "=\"http://schemas.hp.com/imaging/escl/2011/05/03\" xmlns:" + pwg +
           "=\"http://www.pwg.org/schemas/2010/12/sm\">" + inner + "</" + scan + ":ScanSettings>";
}

// The element names carry the pwg prefix literally, so this goes only with that prefix in
// settings(). The escl prefix inside the units is plain text that the document never declares, and
// the reader accepts it.
std::string region(const std::string& units, int x, int y, int w, int h) {
    return "<pwg:ScanRegions><pwg:ScanRegion><pwg:ContentRegionUnits>" + units +
           "</pwg:ContentRegionUnits><pwg:XOffset>" + std::to_string(x) + "</pwg:XOffset><pwg:YOffset>" +
           std::to_string(y) + "</pwg:YOffset><pwg:Width>" + std::to_string(w) + "</pwg:Width><pwg:Height>" +
           std::to_string(h) + "</pwg:Height></pwg:ScanRegion></pwg:ScanRegions>";
}

bool read(const std::string& xml, JobSettings& s, std::string& reason) {
    // Tests reuse one JobSettings for several reads; a value left from the last read would hide an
    // element that was not read.
    s = JobSettings{};
    // The default resolution is set by the caller and stays 300 when the document names none.
    s.resolution = 300;
    return readScanSettings(xml, testOffer(), s, reason);
}

TEST(ScanSettings, ReadsAFullDocument) {
    JobSettings s;
    std::string reason;
    ASSERT_TRUE(
        read(settings("<pwg:Version>2.63</pwg:Version><scan:Intent>Photo</scan:Intent>" +
                      region("escl:ThreeHundredthsOfInches", 30, 60, 600, 900) +
                      "<pwg:InputSource>Platen</pwg:InputSource><scan:ColorMode>RGB24</scan:ColorMode>"
                      "<scan:XResolution>150</scan:XResolution><scan:YResolution>150</scan:YResolution>"
                      "<pwg:DocumentFormat>image/jpeg</pwg:DocumentFormat>"
                      "<scan:DocumentFormatExt>image/png</scan:DocumentFormatExt>"
                      "<scan:Brightness>-20</scan:Brightness><scan:Contrast>14</scan:Contrast>"),
             s, reason))
        << reason;
    EXPECT_EQ(s.mode, ColorMode::RGB24);
    EXPECT_EQ(s.resolution, 150u);
    EXPECT_EQ(s.region.x, 30u);
    EXPECT_EQ(s.region.y, 60u);
    // Still in three-hundredths of an inch: a resolution of 150 dpi does not turn the 600 into
    // 300.
    EXPECT_EQ(s.region.width, 600u);
    EXPECT_EQ(s.region.height, 900u);
    EXPECT_EQ(s.format, DocumentFormat::Png) << "DocumentFormatExt wins over DocumentFormat";
    EXPECT_EQ(s.intent, "Photo");
    EXPECT_TRUE(s.hasBrightness && s.hasContrast);
    EXPECT_EQ(s.brightness, -20);
    EXPECT_EQ(s.contrast, 14);
}

TEST(ScanSettings, MatchesNamespacesByUriNotPrefix) {
    JobSettings s;
    std::string reason;
    // Other prefixes, and eSCL's namespace as the default one.
    ASSERT_TRUE(
        read(settings("<e:ColorMode>Grayscale8</e:ColorMode><p:DocumentFormat>image/tiff</p:DocumentFormat>",
                      "e", "p"),
             s, reason))
        << reason;
    EXPECT_EQ(s.mode, ColorMode::Grayscale8);
    EXPECT_EQ(s.format, DocumentFormat::Tiff);
    ASSERT_TRUE(
        read("<ScanSettings xmlns=\"http://schemas.hp.com/imaging/escl/2011/05/03\">"
             "<ColorMode>BlackAndWhite1</ColorMode><XResolution>600</XResolution></ScanSettings>",
             s, reason))
        << reason;
    // Neither this mode nor 600 dpi is a default, so both unprefixed elements must have been read.
    EXPECT_EQ(s.mode, ColorMode::BlackAndWhite1);
    EXPECT_EQ(s.resolution, 600u) << "a lone XResolution stands for both";
    // The right local name in a foreign namespace is not ours.
    ASSERT_TRUE(read(settings("<x:ColorMode xmlns:x=\"urn:other\">RGB24</x:ColorMode>"), s, reason))
        << reason;
    // The foreign element is passed over, not refused: the read succeeds and the mode stays at its
    // default.
    EXPECT_EQ(s.mode, ColorMode::Grayscale8);
    // The scan prefix bound to the wrong URI makes no ScanSettings at all.
    EXPECT_FALSE(read("<scan:ScanSettings xmlns:scan=\"urn:other\"/>", s, reason));
}

TEST(ScanSettings, OmittedElementsKeepTheDefaults) {
    JobSettings s;
    std::string reason;
    ASSERT_TRUE(read(settings(""), s, reason)) << reason;
    EXPECT_EQ(s.mode, ColorMode::Grayscale8);
    EXPECT_EQ(s.resolution, 300u);
    EXPECT_EQ(s.region.width, 0u) << "no region: the whole platen";
    EXPECT_FALSE(s.hasBrightness || s.hasContrast || s.hasThreshold);
    // Only a width is given, and the missing height is not refused for being below the least
    // height of 2.
    ASSERT_TRUE(read(settings("<pwg:ScanRegions><pwg:ScanRegion><pwg:Width>300</pwg:Width></pwg:ScanRegion>"
                              "</pwg:ScanRegions>"),
                     s, reason))
        << "units may be left out: " << reason;
    EXPECT_EQ(s.region.width, 300u);
}

// reasonHas is a fragment of the expected reason, so the rest of the wording may change without
// breaking a case.
struct Refusal {
    const char* what;
    std::string xml;
    const char* reasonHas;
};

TEST(ScanSettings, RefusesWithAReason) {
    // Expanded, lol2 would be only nine characters; the refusal must come from the DOCTYPE itself,
    // not from the size of the result.
    const std::string bomb =
        "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;&lol;\">]>" +
        settings("<scan:Intent>&lol2;</scan:Intent>");
    const std::string external =
        "<?xml version=\"1.0\"?><!DOCTYPE s [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>" +
        settings("<scan:Intent>&x;</scan:Intent>");
    // With the root and Intent around them, the 40 elements make 42 levels, which must stay above
    // the reader's nesting limit.
    std::string deep = "<scan:Intent>";
    for (int i = 0; i < 40; ++i) deep += "<a>";
    for (int i = 0; i < 40; ++i) deep += "</a>";
    deep += "</scan:Intent>";
    // Each document should break one rule, so that its reason shows which check refused it. The
    // region at 2000 with width 600 ends at 2600, past the 2550 of testOffer(); the one of width 1
    // is below the least of 2. The bytes C0 AF are an overlong form of a slash, and the 70000
    // spaces are harmless but for their length.
    const Refusal cases[] = {
        {"millimetres", settings(region("escl:Millimeters", 0, 0, 100, 100)), "ThreeHundredthsOfInches"},
        {"unequal resolutions",
         settings("<scan:XResolution>300</scan:XResolution><scan:YResolution>150</scan:YResolution>"),
         "differ"},
        {"resolution not offered", settings("<scan:XResolution>123</scan:XResolution>"),
         "123 dpi is not offered"},
        {"region past the platen", settings(region("escl:ThreeHundredthsOfInches", 2000, 0, 600, 100)),
         "past the platen"},
        {"region below the least", settings(region("escl:ThreeHundredthsOfInches", 0, 0, 1, 100)), "smaller"},
        {"two regions", settings("<pwg:ScanRegions><pwg:ScanRegion/><pwg:ScanRegion/></pwg:ScanRegions>"),
         "one ScanRegion"},
        {"mode not offered", settings("<scan:ColorMode>RGB48</scan:ColorMode>"), "not offered"},
        {"mode unknown", settings("<scan:ColorMode>Sepia</scan:ColorMode>"), "unknown"},
        {"format not offered", settings("<pwg:DocumentFormat>image/gif</pwg:DocumentFormat>"), "not offered"},
        {"feeder", settings("<pwg:InputSource>Feeder</pwg:InputSource>"), "only Platen"},
        {"not a number", settings("<scan:XResolution>3e2</scan:XResolution>"), "not a whole number"},
        {"brightness off its range", settings("<scan:Brightness>101</scan:Brightness>"), "outside"},
        {"contrast between steps", settings("<scan:Contrast>3</scan:Contrast>"), "step of 7"},
        {"threshold not adjustable", settings("<scan:Threshold>128</scan:Threshold>"), "not adjustable"},
        {"entity bomb", bomb, "DOCTYPE"},
        {"external entity", external, "DOCTYPE"},
        {"nesting", settings(deep), "nests deeper"},
        {"bad UTF-8", settings("<scan:Intent>\xC0\xAF</scan:Intent>"), "UTF-8"},
        {"not XML", "<scan:ScanSettings", "not well-formed"},
        {"empty", "", "not well-formed"},
        {"other root", "<html/>", "not an eSCL ScanSettings"},
        {"too large", settings(std::string(70000, ' ')), "larger than"},
    };
    for (const Refusal& c : cases) {
        JobSettings s;
        std::string reason;
        EXPECT_FALSE(read(c.xml, s, reason)) << c.what;
        EXPECT_NE(reason.find(c.reasonHas), std::string::npos) << c.what << ": " << reason;
    }
}

TEST(ScanSettings, Utf8Validation) {
    // The valid texts take one to four bytes per character. The invalid ones are, in order:
    // overlong forms of NUL and slash, the surrogate U+D800, U+110000 just past the last code
    // point, a lead byte without its continuation, a continuation without its lead, a three-byte
    // sequence cut after two, and a five-byte form.
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"plain", true},         {"\xC3\xA9", true},
        {"\xE2\x82\xAC", true},  {"\xF0\x9F\x93\xA0", true},
        {"\xC0\x80", false},     {"\xE0\x80\xAF", false},
        {"\xED\xA0\x80", false}, {"\xF4\x90\x80\x80", false},
        {"\xC3", false},         {"\x80", false},
        {"\xE2\x82", false},     {"\xF8\x88\x80\x80\x80", false},
    };
    for (const auto& c : cases) EXPECT_EQ(validUtf8(c.text), c.valid) << c.text;
}

}  // namespace
}  // namespace quillon::escl
