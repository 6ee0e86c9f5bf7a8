// Encryption of stored passwords. The key belongs to the system's image, so every appliance reads another's texts.
//
// The same text always gives the same cipher text, and the empty text stays empty.
#pragma once

#include <cstddef>

inline constexpr size_t kPlainTextSize = 1024;
inline constexpr size_t kCipherTextSize = 1369;

extern "C" {

/// 0 on failure, as when the result does not fit.
int BRIKCCryptSzEncrypt(const char* plain, char* cipher, size_t size);
/// 0 on failure, as for a text that was altered or encrypted under another key.
int BRIKCCryptSzDecrypt(const char* cipher, char* plain, size_t size);
}
