// The settings text and the configuration it resolves to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/configuration.h"
#include "protocol/faults.h"
#include "protocol/identity.h"

namespace talvex {

// Settings as given, key by key, so that later texts replace earlier values and model
// defaults apply only where nothing was said.
class Settings {
public:
    // Reads one text over the settings so far. On an unknown or malformed setting nothing
    // changes and `error` names the setting.
    bool apply(std::string_view text, std::string& error);
    Configuration resolve() const;

    // One line per key, for a tool's help.
    static const char* help();

private:
    bool applyItem(std::string_view key, std::string_view value, std::string& error);

    std::optional<std::uint8_t> modelCode_;
    std::optional<int> deviceClass_;
    std::optional<std::string> revision_, vendor_, product_;
    std::optional<std::uint8_t> deviceType_;
    std::optional<std::uint8_t> inquiry_[7];  // 57, 58, 63, 65, 66, 67, 71
    std::optional<std::string> document_;
    std::optional<double> documentDpi_;
    std::optional<TimeMode> time_;
    std::optional<std::uint32_t> warmupMs_, dataReadyMs_, lineUs_, clockStartMs_;
    std::optional<WarmupAnswer> warmupAnswer_;
    std::optional<std::string> trace_;
    std::vector<FaultRule> faults_;
};

}  // namespace talvex
