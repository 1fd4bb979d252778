// Percent-encoding of a text value for a query: bytes A-Z, a-z, 0-9 and "-._~" are kept, every
// other byte (UTF-8 byte by byte) becomes "%" and two hexadecimal digits. The game's backend
// requests use lower-case digits; web addresses handed to a browser use upper case (RFC 3986).
#pragma once

#include <string>

namespace protocol {

enum class HexCase { Lower, Upper };
std::string urlEncode(const std::string& text, HexCase digits = HexCase::Lower);

}  // namespace protocol
