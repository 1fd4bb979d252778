#include "server/Backups.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

namespace glimzo::server {

namespace {
constexpr size_t kAlphabetSize = protocol::kBackupCodeAlphabetSize;
}  // namespace

std::string newBackupCode() {
    // 31 symbols: a byte is used only below the largest multiple of 31, so none is favoured.
    constexpr unsigned kLimit = 256 - 256 % kAlphabetSize;
    std::string code;
    unsigned char bytes[32];
    // Each round offers 32 bytes for 10 characters, so one is nearly always enough; the cap of 8
    // keeps the loop finite.
    for (int round = 0; round < 8 && code.size() < kBackupCodeLength; ++round) {
        if (RAND_bytes(bytes, sizeof bytes) != 1) return std::string();
        for (unsigned char b : bytes) {
            // 256 % 31 is 8, so the limit is 248. Byte 247 gives index 30, the last symbol, while
            // 248 to 255 would favour the first eight and are skipped.
            if (b >= kLimit) continue;
            code += kBackupAlphabet[b % kAlphabetSize];
            if (code.size() == kBackupCodeLength) break;
        }
    }
    return code.size() == kBackupCodeLength ? code : std::string();
}

std::string backupCodeDigest(const std::string& code) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(code.data()), code.size(), digest);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : digest) {
        // High half first, so byte 0xAF becomes "af" and the result has 64 characters.
        hex += kHex[b >> 4];
        hex += kHex[b & 15];
    }
    return hex;
}

bool sameDigest(const std::string& a, const std::string& b) {
    // CRYPTO_memcmp reads the same number of bytes from both sides, so the lengths must agree
    // first.
    if (a.size() != b.size()) return false;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace glimzo::server
