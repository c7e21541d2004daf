// Offsets of the fields of the host's parameter blocks. The blocks belong to the host;
// the library reads and writes them only through these offsets and the helpers of
// common/byte_fields.h. include/quillon.h gives hosts the same layout as packed structs.
#pragma once

#include <cstddef>

namespace quillon {

namespace header {
inline constexpr std::size_t callerWord = 0;  // never read or written
inline constexpr std::size_t status = 2;      // i32
}  // namespace header

namespace deviceinfo {
inline constexpr std::size_t deviceSelectorA = 10;
inline constexpr std::size_t deviceSelectorB = 12;
inline constexpr std::size_t modelId = 14;
inline constexpr std::size_t optionFlags = 16;
inline constexpr std::size_t productRevision = 18;
inline constexpr std::size_t listACount = 22;
inline constexpr std::size_t listBCount = 24;
inline constexpr std::size_t listCCount = 26;
inline constexpr std::size_t resolutionListCount = 28;
inline constexpr std::size_t halftoneListCount = 30;
inline constexpr std::size_t size = 32;
}  // namespace deviceinfo

namespace capability {
inline constexpr std::size_t fixedWordA = 10;
inline constexpr std::size_t fixedWordB = 12;
inline constexpr std::size_t listA = 14;           // pointer to 14 i32
inline constexpr std::size_t listB = 18;           // pointer to 201 i32
inline constexpr std::size_t listC = 22;           // pointer to 240 i32
inline constexpr std::size_t resolutionList = 26;  // pointer to u16 entries
inline constexpr std::size_t nativeHorizontalResolution = 30;
inline constexpr std::size_t modeBits = 32;
inline constexpr std::size_t optionBits = 34;
inline constexpr std::size_t featureBits = 36;
inline constexpr std::size_t halftoneBits = 38;
inline constexpr std::size_t halftoneList = 40;  // pointer to 24 bytes
inline constexpr std::size_t halftoneValue = 44;
inline constexpr std::size_t fixedWordC = 46;
inline constexpr std::size_t sizeUnit = 48;
inline constexpr std::size_t maxHeight = 50;
inline constexpr std::size_t maxWidth = 52;
inline constexpr std::size_t fixedWordD = 54;
inline constexpr std::size_t fixedWordE = 56;
inline constexpr std::size_t fixedWordF = 58;
inline constexpr std::size_t toneBits = 60;
inline constexpr std::size_t toneTableInfo = 62;
inline constexpr std::size_t size = 64;
}  // namespace capability

namespace attributes {
inline constexpr std::size_t lineWidth = 10;
inline constexpr std::size_t lineCount = 12;
inline constexpr std::size_t channelParamA = 14;  // i32[3]
inline constexpr std::size_t channelParamB = 26;  // i32[3]
inline constexpr std::size_t channelParamC = 38;  // i32[3]
inline constexpr std::size_t mode = 50;
inline constexpr std::size_t modeFlags = 52;
inline constexpr std::size_t bitsPerSample = 54;
inline constexpr std::size_t halftoneKind = 56;
inline constexpr std::size_t halftoneIndex = 58;
inline constexpr std::size_t customPatternSize = 60;
inline constexpr std::size_t customPattern = 62;  // pointer
inline constexpr std::size_t resolution = 66;
inline constexpr std::size_t windowLeft = 68;
inline constexpr std::size_t windowTop = 70;
inline constexpr std::size_t windowWidth = 72;
inline constexpr std::size_t windowHeight = 74;
inline constexpr std::size_t spareWord1 = 76;
inline constexpr std::size_t spareLong = 78;
inline constexpr std::size_t spareWord2 = 82;
inline constexpr std::size_t pageCodeWord = 84;
inline constexpr std::size_t spareWord3 = 86;
inline constexpr std::size_t toneFlags = 88;
inline constexpr std::size_t toneLevels = 90;  // pointer to 18 bytes
inline constexpr std::size_t toneTableSize = 94;
inline constexpr std::size_t toneTable = 96;  // pointer
inline constexpr std::size_t size = 100;
}  // namespace attributes

namespace imagerequest {
inline constexpr std::size_t outputBuffer = 10;  // pointer
inline constexpr std::size_t linesRequested = 14;
inline constexpr std::size_t linesDelivered = 18;
inline constexpr std::size_t linesLeft = 22;
inline constexpr std::size_t size = 26;
}  // namespace imagerequest

}  // namespace quillon
