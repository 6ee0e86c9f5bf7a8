// The cryptography of the automatic backup. docs/automatic-backup.md gives the byte layouts.
//
// Keys, nonces, salts, digests and cipher texts are strings of raw bytes. A bool result is true on success; unless
// said otherwise a failure leaves the output as it was. One thread at a time may call these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <qorvconf-backup/api.h>

class QORVCONF_API ConfigCrypt {
public:
    /// Every key has this size: a stream's, a secret box's, and both of a key pair.
    static constexpr size_t kKeySize = 32;
    static constexpr size_t kNonceSize = 24;
    static constexpr size_t kSaltSize = 16;

    /// Both work in constant memory. dstPath is truncated, or made with mode 0600. After a failure it holds whatever
    /// was written until then, and errno tells of a full disk.
    static bool FileStreamEncrypt(const std::string& dstPath, const std::string& srcPath, const std::string& key);
    /// Fails unless the stream is whole and unaltered, with nothing after it; errno is then EBADMSG, or another
    /// when a file could not be read or written.
    static bool FileStreamDecrypt(const std::string& dstPath, const std::string& srcPath, const std::string& key);
    /// The size of the stream that FileStreamEncrypt makes of a file of so many bytes.
    static uint64_t FileStreamSize(uint64_t plainBytes);

    static bool BoxSealKeyPairGen(std::string& publicKey, std::string& secretKey);
    static bool BoxSeal(const std::string& plain, const std::string& publicKey, std::string& sealed);
    static bool BoxSealOpen(const std::string& sealed, const std::string& publicKey, const std::string& secretKey,
                            std::string& plain);

    /// The nonce is no part of the box.
    static bool SecretboxEasy(const std::string& plain, const std::string& key, const std::string& nonce,
                              std::string& boxed);
    static bool SecretboxEasyOpen(const std::string& boxed, const std::string& key, const std::string& nonce,
                                  std::string& plain);
    static bool SecretboxNonceGen(std::string& nonce);

    static bool Argon2SaltGen(std::string& salt);
    /// The key of a secret that is not empty. It takes 64 MiB of memory. A failure empties key.
    static bool Argon2KeyStretch(const std::string& secret, const std::string& salt, std::string& key);

    static bool Sha256Hash(const std::string& data, std::string& digest);
    static bool getRandomByte(unsigned count, std::string& out);

    /// Padded base64 with "_" in place of "/".
    static bool base64Encode(const std::string& in, std::string& out);
    static bool base64Decode(const std::string& in, std::string& out);
    /// A buffer size that holds the text of n bytes.
    static int base64Length(int n);
    /// Fills the rest of out with zero bytes. False when the text does not fit a buffer that is not empty.
    static bool base64EncodeBuf(unsigned char* in, unsigned inLen, char* out, unsigned outLen);
    /// *outLen gives the room, and receives the number of bytes written whatever the outcome.
    static bool base64DecodeBuf(const char* in, unsigned inLen, char* out, unsigned* outLen);
};

class QORVCONF_API ConfigChecksum {
public:
    /// The 16 raw bytes of the digest.
    static bool getFileMD5(const std::string& path, std::string& digest);
};
