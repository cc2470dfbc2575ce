// The typed getters of Properties.
//
// A numeric value is read with the stream extraction of its result type after its size
// suffix is removed, and the result is the number times the multiplier in the result's
// width, wrapping without an overflow check. The read's failure is not examined, so the
// result of text that is no number is what the extraction stores:
// - no readable number ("k", "abc", blanks only): 0;
// - out of range for a signed type: its maximum or minimum ("99999999999" gives
//   2147483647 from GetAsInt, before the multiplier);
// - out of range for an unsigned type: its maximum ("99999999999" gives 4294967295 from
//   GetAsUInt, "99999999999999999999" gives 18446744073709551615 from GetAsULong); a
//   negative number whose magnitude is in range is negated in the type's width ("-1"
//   gives 4294967295 from GetAsUInt), one whose magnitude is not gives the maximum.
#include "yel/Properties.h"

#include <sstream>
#include <type_traits>

#include "yel/Exception.h"
#include "yel/String.h"

namespace yel {

namespace {

template <typename Number>
Number GetAsNumber(const Properties& properties, const std::string& name, Number defaultValue) {
    std::string text = properties.Get(name);
    if (text.empty()) {
        return defaultValue;
    }
    const std::uint64_t multiplier = String::ExtractMultiplier(text);
    std::istringstream stream(text);
    // Text with nothing left to read after the blanks leaves the number untouched.
    Number number = 0;
    stream >> number;
    // Unsigned arithmetic, because the product must wrap and signed overflow may not.
    typedef typename std::make_unsigned<Number>::type Unsigned;
    return static_cast<Number>(static_cast<Unsigned>(number) * static_cast<Unsigned>(multiplier));
}

}  // namespace

int Properties::GetAsInt(const std::string& name, int defaultValue) const {
    return GetAsNumber(*this, name, defaultValue);
}

unsigned int Properties::GetAsUInt(const std::string& name, unsigned int defaultValue) const {
    return GetAsNumber(*this, name, defaultValue);
}

unsigned long Properties::GetAsULong(const std::string& name, unsigned long defaultValue) const {
    return GetAsNumber(*this, name, defaultValue);
}

bool Properties::GetAsBool(const std::string& name, bool defaultValue) const {
    const std::string text = Get(name);
    if (text.empty()) {
        return defaultValue;
    }
    if (text == "TRUE" || text == "true" || text == "1" || text == "yes") {
        return true;
    }
    if (text == "FALSE" || text == "false" || text == "0" || text == "no") {
        return false;
    }
    throw Exception("Bad value for boolean option \"" + text + "\"");
}

}  // namespace yel
