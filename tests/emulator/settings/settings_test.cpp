// The settings text: syntax, defaults per model, replacement, and refusals naming the setting.
#include "settings.h"

#include <gtest/gtest.h>

#include "document_loader.h"

namespace talvex::test {
namespace {

// Applies one text to fresh settings. EXPECT and not ASSERT, because gtest's ASSERT macros return
// nothing and so cannot stand in a function with a result; after a refusal the caller still gets a
// configuration, and its own checks run on that.
Configuration resolved(std::string_view text) {
    Settings s;
    std::string error;
    EXPECT_TRUE(s.apply(text, error)) << error;
    return s.resolve();
}

// Items end at a semicolon or at a newline, spaces around key and value are dropped, and the
// semicolon that closes a line after the last item adds no faulty empty item.
TEST(Settings, ItemsCommentsAndSpaces) {
    const Configuration c = resolved(
        "  model = 600 ;time=real\n"
        "# a whole line of comment; warmup-ms=1\n"
        "warmup-ms=250   # the rest of the line; data-ready-ms=7\n"
        "data-ready-ms=40;line-us=90;trace=-;\n"
        "document-dpi=150.5\n");
    EXPECT_EQ(c.identity.modelCode, 0x57);
    EXPECT_EQ(c.optics.baseResolution, 600);
    EXPECT_EQ(c.time, TimeMode::real);
    EXPECT_EQ(c.warmupMs, 250u);
    EXPECT_EQ(c.dataReadyMs, 40u);
    EXPECT_EQ(c.lineUs, 90u);
    EXPECT_EQ(c.trace, "-");
    EXPECT_DOUBLE_EQ(c.documentDpi, 150.5);
}

TEST(Settings, ModelsBringTheirDefaults) {
    struct Case {
        const char* text;
        std::uint8_t code;
        std::uint16_t base, columns, lines;
    };
    // For model, 300 and 600 pick a class together with its code, while another number is the code
    // byte itself, in hex or decimal: 65 is 0x41. The class alone sets the geometry, so "model=65;
    // class=600" keeps code 0x41 with the larger bed. At 300 dots per inch 2550 columns are 8.5
    // inches, as are 5100 at 600.
    for (const Case& c :
         {Case{"", 0x50, 300, 2550, 4050}, Case{"model=300", 0x50, 300, 2550, 4050},
          Case{"model=0x64", 0x64, 300, 2550, 4050}, Case{"model=600", 0x57, 600, 5100, 7800},
          Case{"model=0x41", 0x41, 300, 2550, 4050}, Case{"model=65; class=600", 0x41, 600, 5100, 7800}}) {
        const Configuration r = resolved(c.text);
        EXPECT_EQ(r.identity.modelCode, c.code) << c.text;
        EXPECT_EQ(r.optics.baseResolution, c.base) << c.text;
        EXPECT_EQ(r.optics.bedColumns, c.columns) << c.text;
        EXPECT_EQ(r.optics.bedLines, c.lines) << c.text;
        EXPECT_TRUE(r.identity.extendedSettingsAnnounced() && r.identity.scanOptionsAnnounced()) << c.text;
    }
    // A byte given explicitly wins over the model's default, in whatever order.
    EXPECT_EQ(resolved("inquiry63=0; model=600").identity.byte63, 0);
    EXPECT_EQ(resolved("model=600; inquiry71=0").identity.byte71, 0);
}

TEST(Settings, LaterTextsReplaceEarlierValuesAndFaultsAddUp) {
    Settings s;
    std::string error;
    ASSERT_TRUE(s.apply("model=600; warmup-ms=5; fault=READ@1:busy", error));
    // The second text says nothing of the model, which must stay as the first one set it. Its
    // warmup-ms replaces the 5, whereas its fault joins the first in the list, in the order given.
    ASSERT_TRUE(s.apply("warmup-ms=6; fault=SCAN@1:transport", error));
    Configuration c = s.resolve();
    EXPECT_EQ(c.identity.modelCode, 0x57);
    EXPECT_EQ(c.warmupMs, 6u);
    ASSERT_EQ(c.faults.size(), 2u);
    EXPECT_EQ(c.faults[1].text, "SCAN@1:transport");
    // The word none is no fault of its own: it empties the list gathered so far.
    ASSERT_TRUE(s.apply("fault=none", error));
    EXPECT_TRUE(s.resolve().faults.empty());
}

TEST(Settings, RefusalsNameTheSettingAndChangeNothing) {
    // The second string is only a part of the expected message, looked for anywhere in it.
    const std::pair<const char*, const char*> cases[] = {
        {"colour=red", "unknown setting 'colour'"},
        {"model=big", "setting 'model'"},
        {"class=450", "setting 'class'"},
        {"warmup-ms=-1", "setting 'warmup-ms'"},
        {"line-us=fast", "setting 'line-us'"},
        {"time=later", "setting 'time'"},
        {"document-dpi=0", "setting 'document-dpi'"},
        {"inquiry57=256", "setting 'inquiry57'"},
        {"inquiry99=1", "unknown setting 'inquiry99'"},
        {"revision=12345", "setting 'revision'"},
        {"warmup-answer=maybe", "setting 'warmup-answer'"},
        {"just-a-word", "setting 'just-a-word'"},
        {"fault=READ", "setting 'fault'"},
    };
    for (auto [text, message] : cases) {
        Settings s;
        std::string error;
        ASSERT_TRUE(s.apply("warmup-ms=5", error));
        // The faulty item comes after a valid one, so settings that took items over as they read
        // them would be left with model code 0x57. The checks below want 0x50, the default, and
        // the 5 from the text accepted before.
        EXPECT_FALSE(s.apply(std::string("model=600; ") + text, error)) << text;
        EXPECT_NE(error.find(message), std::string::npos) << text << ": " << error;
        const Configuration c = s.resolve();
        EXPECT_EQ(c.identity.modelCode, 0x50) << "nothing of a refused text applies";
        EXPECT_EQ(c.warmupMs, 5u);
    }
}

// A megabyte of text in any part of an item is quoted by its start and its size only, and
// bytes that are no text as \xNN.
TEST(Settings, RefusalsQuoteABoundedExcerpt) {
    // 1 << 20 is 1048576, the size the excerpt has to give after its first 60 characters.
    const std::string big(1 << 20, 'x');
    const std::string shown = std::string(60, 'x') + "... (1048576 bytes)";
    // The last text gives its length, five characters of key and equals sign plus two bytes.
    const std::pair<std::string, std::string> cases[] = {
        {"warmup-ms=" + big, "setting 'warmup-ms': expected a number of milliseconds, got '" + shown + "'"},
        {big + "=1", "unknown setting '" + shown + "'"},
        {big, "setting '" + shown + "': expected key=value"},
        {"fault=" + big, "setting 'fault': '" + shown + "'"},
        {std::string("time=\x01\xff", 7), "got '\\x01\\xFF'"},
    };
    for (const auto& [text, message] : cases) {
        Settings s;
        std::string error;
        EXPECT_FALSE(s.apply(text, error));
        EXPECT_NE(error.find(message), std::string::npos) << error.substr(0, 200);
        // Finding the excerpt does not rule out that the whole text stands elsewhere in the
        // message, so its length is bounded too.
        EXPECT_LT(error.size(), 200u);
    }
}

TEST(Settings, ADocumentThatCannotBeReadIsNamed) {
    Settings s;
    std::string error;
    // The path is accepted as text without a look at the file; the failure comes from
    // loadDocument, whose message must still name the setting the path came from.
    ASSERT_TRUE(s.apply("document=/nonexistent/page.png", error));
    EXPECT_EQ(loadDocument(s.resolve(), error), nullptr);
    EXPECT_NE(error.find("setting 'document'"), std::string::npos) << error;
    EXPECT_NE(error.find("/nonexistent/page.png"), std::string::npos) << error;
    EXPECT_NE(Settings::help(), nullptr);
}

}  // namespace
}  // namespace talvex::test
