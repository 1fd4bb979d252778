#include "protocol/Codes.h"

#include <algorithm>
#include <cstring>

namespace protocol {

const char kBackupCodeAlphabet[] = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
static_assert(sizeof(kBackupCodeAlphabet) - 1 == kBackupCodeAlphabetSize, "the alphabet's size");

std::string canonicalBackupCode(const std::string& typed) {
    if (typed.size() > 64) return std::string();
    std::string code;
    for (char c : typed) {
        if (c == ' ' || c == '-') continue;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c == '\0' || !std::memchr(kBackupCodeAlphabet, c, kBackupCodeAlphabetSize)) return std::string();
        code += c;
    }
    return code.size() == kBackupCodeLength ? code : std::string();
}

std::string displayBackupCode(const std::string& code) {
    if (code.size() != kBackupCodeLength) return code;
    return code.substr(0, kBackupCodeLength / 2) + "-" + code.substr(kBackupCodeLength / 2);
}

namespace {
bool letterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool codeChar(char c) { return letterOrDigit(c) || c == '-' || c == '_'; }
}  // namespace

bool isGiftCode(const std::string& code) {
    return !code.empty() && code.size() <= kMaxGiftCodeLength && std::all_of(code.begin(), code.end(), codeChar);
}

bool isPlainNameChar(char c) { return letterOrDigit(c) || c == '.' || c == '_' || c == '-'; }

bool isDeviceId(const std::string& id) {
    return !id.empty() && id.size() <= kMaxDeviceIdLength && std::all_of(id.begin(), id.end(), isPlainNameChar);
}

bool isClaimId(const std::string& id) {
    return id.size() >= kMinClaimIdLength && id.size() <= kMaxClaimIdLength &&
           std::all_of(id.begin(), id.end(), codeChar);
}

}  // namespace protocol
