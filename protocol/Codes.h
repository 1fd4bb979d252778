// The alphabets both sides check: backup codes (typed on another device, so without look-alikes),
// gift codes (compared exactly as typed), restore claim ids, and the push channel's device ids.
#pragma once

#include <cstddef>
#include <string>

namespace protocol {

// Backup codes: kBackupCodeLength characters of an alphabet without 0/O and 1/I/L.
constexpr size_t kBackupCodeLength = 10;
extern const char kBackupCodeAlphabet[];  // 31 characters
constexpr size_t kBackupCodeAlphabetSize = 31;
// The code as typed, made canonical: upper case, spaces and dashes dropped. Empty when what is
// left is not a code of the alphabet and length.
std::string canonicalBackupCode(const std::string& typed);
// "ABCDE-FGHJK": how a code is shown, in two halves that are easy to read out.
std::string displayBackupCode(const std::string& code);

// Gift codes: 1 to 15 letters, digits, '-' or '_', which survive every keyboard and the URL
// encoding unchanged. The game's field takes 15 characters.
constexpr size_t kMaxGiftCodeLength = 15;
bool isGiftCode(const std::string& code);

// Letters, digits, '.', '_' and '-': the characters of names that reach a disk or a query.
bool isPlainNameChar(char c);

// A device id of the push channel: 1 to 64 plain name characters (the desktop's UUID, a phone's
// push id).
constexpr size_t kMaxDeviceIdLength = 64;
bool isDeviceId(const std::string& id);

// A restore claim id, made by the game before it claims a backup: 16 to 64 letters, digits, '-'
// or '_'.
constexpr size_t kMinClaimIdLength = 16;
constexpr size_t kMaxClaimIdLength = 64;
bool isClaimId(const std::string& id);

}  // namespace protocol
