/*
 * Turns the text of a fault setting into a FaultRule and decides, for each command received, which
 * rule applies. parseFault() splits the text at its first colon, settles the command and its
 * occurrences, and only then reads the action, because some actions are limited to certain
 * commands. FaultInjector keeps one count per opcode and one over all commands, and tests its
 * rules against them in the order given. It only selects a rule; carrying the fault out is left to
 * the caller.
 */
#include "faults.h"

#include "commands.h"
#include "text_util.h"

namespace talvex {

namespace {

bool fail(std::string& error, std::string_view text, const std::string& why) {
    error = "setting 'fault': '" + excerpt(text) + "': " + why;
    return false;
}

// "3" gives 3 to 3, "3-5" gives 3 to 5, and "3+" sets only the start, leaving last at its maximum.
// Zero is refused because occurrences count from 1, and so is a range that runs backwards.
bool parseOccurrences(std::string_view text, FaultRule& rule) {
    std::uint64_t a = 0, b = 0;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
    if (!text.empty() && text.back() == '+') {
        if (!parseUnsigned(text.substr(0, text.size() - 1), kMax, a) || a == 0) return false;
        rule.first = static_cast<std::uint32_t>(a);
        return true;
    }
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        if (!parseUnsigned(text.substr(0, dash), kMax, a) || !parseUnsigned(text.substr(dash + 1), kMax, b) ||
            a == 0 || b < a)
            return false;
        rule.first = static_cast<std::uint32_t>(a);
        rule.last = static_cast<std::uint32_t>(b);
        return true;
    }
    if (!parseUnsigned(text, kMax, a) || a == 0) return false;
    rule.first = rule.last = static_cast<std::uint32_t>(a);
    return true;
}

// In the returns below, the comma operator first stores the message in why and then yields false.
// The rule may be half filled on failure, so callers pass one they can throw away.
bool parseAction(std::string_view text, FaultRule& rule, std::string& why) {
    std::string_view name = text, value;
    bool hasValue = false;
    if (auto eq = text.find('='); eq != std::string_view::npos) {
        name = trim(text.substr(0, eq));
        value = trim(text.substr(eq + 1));
        hasValue = true;
    }
    std::string action = lower(name);
    std::uint64_t number = 0;
    // Matched by prefix because the count is attached to the word: "busy*3" leaves "*3" as the
    // rest. Anything else after "busy" is refused below, and a bare "busy" keeps the default count
    // of 1.
    if (action.rfind("busy", 0) == 0) {
        rule.action = FaultAction::busy;
        std::string_view rest = trim(std::string_view(action).substr(4));
        if (hasValue) return why = "busy takes a count as busy*N", false;
        if (rest.empty()) return true;
        if (rest[0] != '*' || !parseUnsigned(trim(rest.substr(1)), 1000000, number) || number == 0)
            return why = "busy takes a count as busy*N with N from 1", false;
        rule.count = static_cast<std::uint32_t>(number);
        return true;
    }
    if (action == "check") {
        rule.action = FaultAction::check;
        std::uint8_t bytes[3] = {};
        std::string_view rest = value;
        for (int i = 0; i < 3; ++i) {
            auto comma = rest.find(',');
            std::string_view item = trim(rest.substr(0, comma));
            // The first two items must be followed by a comma. For 82,01,00 the loop takes one
            // item a round and ends with nothing left; a fourth value would remain in rest and be
            // refused after the loop.
            if (!parseHexByte(item, bytes[i]) || (i < 2 && comma == std::string_view::npos))
                return why = "check takes three hex sense bytes, e.g. check=82,01,00", false;
            rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        }
        if (!trim(rest).empty()) return why = "check takes three hex sense bytes, e.g. check=82,01,00", false;
        rule.sense = {bytes[0], bytes[1], bytes[2]};
        return true;
    }
    if (action == "transport" && !hasValue) {
        rule.action = FaultAction::transport;
        return true;
    }
    if (action == "result") {
        rule.action = FaultAction::result;
        if (!parseUnsigned(value, 0xFFFFFFFFu, number))
            return why = "result takes a number, e.g. result=7", false;
        rule.result = static_cast<std::uint32_t>(number);
        return true;
    }
    if (action == "short" || action == "short-hidden") {
        rule.action = FaultAction::shortData;
        rule.hideUnderrun = action == "short-hidden";
        // Without a value shortBytes stays 0, which the device takes to mean half the data.
        if (!hasValue) return true;
        if (!parseUnsigned(value, 0xFFFFFFFFu, number))
            return why = "short takes a number of bytes, e.g. short=100", false;
        rule.shortBytes = static_cast<std::uint32_t>(number);
        return true;
    }
    if ((action == "never-ready" || action == "not-ready") && !hasValue) {
        // Relies on parseFault() having set the opcode already. A rule for any command has -1 here
        // and is refused as well.
        if (rule.opcode != op::kDataStatus && rule.opcode != op::kTestUnitReady)
            return why = "never-ready applies to DATA_STATUS and TEST_UNIT_READY", false;
        rule.action = FaultAction::notReady;
        return true;
    }
    if (action == "model") {
        if (rule.opcode != op::kInquiry) return why = "model applies to INQUIRY", false;
        rule.action = FaultAction::model;
        if (!parseUnsigned(value, 0xFF, number))
            return why = "model takes a model code, e.g. model=0x57", false;
        rule.model = static_cast<std::uint8_t>(number);
        return true;
    }
    return why = "unknown action '" + excerpt(name) +
                 "' (busy[*N], check=C,D1,D2, transport, result=N, short[=BYTES], short-hidden[=BYTES], "
                 "never-ready, model=CODE)",
           false;
}

}  // namespace

bool parseFault(std::string_view text, FaultRule& rule, std::string& error) {
    // Filled in separately and moved to the caller at the end, so a failed parse leaves the
    // caller's rule unchanged.
    FaultRule parsed;
    parsed.text = std::string(trim(text));
    std::string_view rest = trim(text);
    auto colon = rest.find(':');
    if (colon == std::string_view::npos)
        return fail(error, text, "expected COMMAND[@N]:ACTION, e.g. READ@3:busy*2");
    std::string_view target = trim(rest.substr(0, colon));
    std::string_view action = trim(rest.substr(colon + 1));

    // For "every 3 READ" the part after the prefix is "3 READ", which splits at the space into n =
    // 3 and the target READ. The word may be in any case.
    if (lower(target.substr(0, 6)) == "every ") {
        std::string_view after = trim(target.substr(6));
        auto space = after.find(' ');
        std::uint64_t n = 0;
        if (space == std::string_view::npos || !parseUnsigned(after.substr(0, space), 0xFFFFFFFFu, n) ||
            n == 0)
            return fail(error, text, "expected 'every N COMMAND' with N from 1");
        parsed.every = static_cast<std::uint32_t>(n);
        target = trim(after.substr(space + 1));
    }
    std::string_view command = target;
    if (auto at = target.find('@'); at != std::string_view::npos) {
        command = trim(target.substr(0, at));
        if (parsed.every != 0) return fail(error, text, "use either 'every N' or '@N', not both");
        if (!parseOccurrences(trim(target.substr(at + 1)), parsed))
            return fail(error, text, "occurrence must be @N, @N-M or @N+ with N from 1");
    }
    if (command == "*" || lower(command) == "any") {
        parsed.opcode = -1;
    } else {
        parsed.opcode = commandFromName(command);
        // A negative opcode in a rule means any command, so an unknown name has to be stopped here
        // or it would match everything.
        if (parsed.opcode < 0) return fail(error, text, "unknown command '" + excerpt(command) + "'");
    }
    std::string why;
    if (!parseAction(action, parsed, why)) return fail(error, text, why);
    rule = std::move(parsed);
    return true;
}

// pendingBusy_ runs parallel to rules_, one entry for each rule. It is sized from the member
// because the parameter has been moved from, which needs rules_ to be declared first.
FaultInjector::FaultInjector(std::vector<FaultRule> rules)
    : rules_(std::move(rules)), pendingBusy_(rules_.size(), 0) {}

const FaultRule* FaultInjector::onCommand(std::uint8_t opcode) {
    // The attempts after a busy answer belong to the same occurrence: busy until the count
    // is used up, then carried out.
    for (std::size_t i = 0; i < rules_.size(); ++i) {
        const FaultRule& rule = rules_[i];
        // With busy*2 the first command sets the counter to 2 and is answered busy. The next
        // lowers it to 1 and is busy again; the third lowers it to 0 and gets null, so it is
        // carried out. These repeats return before the counts advance and before other rules are
        // looked at.
        if (pendingBusy_[i] != 0 && (rule.opcode < 0 || rule.opcode == opcode))
            return --pendingBusy_[i] != 0 ? &rule : nullptr;
    }
    const std::uint32_t mine = ++occurrences_[opcode];
    const std::uint32_t all = ++allOccurrences_;
    for (std::size_t i = 0; i < rules_.size(); ++i) {
        const FaultRule& rule = rules_[i];
        if (rule.opcode >= 0 && rule.opcode != opcode) continue;
        // A rule for any command counts across all opcodes, so *@5 is the fifth command overall,
        // while READ@5 is the fifth READ.
        const std::uint32_t n = rule.opcode < 0 ? all : mine;
        // When every is set, first and last play no part: every 3 hits occurrences 3, 6, 9 and so
        // on.
        const bool hit = rule.every != 0 ? n % rule.every == 0 : (n >= rule.first && n <= rule.last);
        if (!hit) continue;
        if (rule.action == FaultAction::busy) pendingBusy_[i] = rule.count;
        // The first rule that hits wins and later ones are passed over for this command. The
        // counts have already advanced, so those rules still see the right occurrence next time.
        return &rule;
    }
    return nullptr;
}

}  // namespace talvex
