#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <span>

#include <qorvconf-backup/crypt.h>

#include "util/log.h"
#include "util/stream.h"

using namespace confbkp;

namespace {

// Stored backups depend on these, so they are not libsodium's defaults of the day.
constexpr size_t kChunkSize = 4096;
constexpr unsigned kArgon2Passes = 2;
constexpr size_t kArgon2Memory = 64UL << 20;
constexpr std::string_view kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+_";
constexpr char kBase64Padding = '=';

constexpr unsigned char kTagMessage = crypto_secretstream_xchacha20poly1305_TAG_MESSAGE;
constexpr unsigned char kTagFinal = crypto_secretstream_xchacha20poly1305_TAG_FINAL;

using StreamState = crypto_secretstream_xchacha20poly1305_state;
using StreamHeader = std::array<unsigned char, crypto_secretstream_xchacha20poly1305_HEADERBYTES>;
using PlainChunk = std::array<unsigned char, kChunkSize>;
using CipherChunk = std::array<unsigned char, kChunkSize + crypto_secretstream_xchacha20poly1305_ABYTES>;

const unsigned char* bytesOf(const std::string& text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

// Closing the random source first keeps a forked run from using a descriptor that it inherited.
bool startSodium() {
    randombytes_close();
    return OR_LOG(sodium_init() >= 0, "Error: failed to init sodium");
}

bool isKey(const std::string& key) {
    return OR_LOG(key.size() == ConfigCrypt::kKeySize, "Error: bad key size %zu", key.size());
}

bool isNonce(const std::string& nonce) {
    return OR_LOG(nonce.size() == ConfigCrypt::kNonceSize, "Error: bad nonce size %zu", nonce.size());
}

// Has a call that gives 0 on success write size bytes. out changes only then, and may be one of the call's inputs.
template <class Call>
bool produce(std::string& out, size_t size, Call call) {
    std::string bytes(size, '\0');
    errno = 0;
    if (call(reinterpret_cast<unsigned char*>(bytes.data())) != 0) {
        // Most of the library's calls fail without a word, and only for what they were given: a text that does not
        // open, or a key that is no key. Its log line must not say "Success".
        errno = errno != 0 ? errno : EBADMSG;
        return false;
    }
    out = std::move(bytes);
    return true;
}

// Fewer bytes than asked for mean that the stream has ended.
std::optional<size_t> readChunk(FILE* source, std::span<unsigned char> chunk) {
    const size_t size = std::fread(chunk.data(), 1, chunk.size(), source);
    return OR_LOG(!std::ferror(source), "failed to fread stream, errno %d, %m", errno) ? std::optional(size)
                                                                                       : std::nullopt;
}

bool writeChunk(FILE* target, const unsigned char* bytes, size_t size) {
    return OR_LOG(std::fwrite(bytes, 1, size, target) == size, "failed to fwrite stream, errno %d, %m", errno);
}

bool encryptStream(FILE* target, FILE* source, const std::string& key) {
    StreamState state;
    StreamHeader header;
    crypto_secretstream_xchacha20poly1305_init_push(&state, header.data(), bytesOf(key));
    if (std::fwrite(header.data(), header.size(), 1, target) != 1) {
        LOG_ERROR("failed to fwrite header, errno %d, %m", errno);
        return false;
    }
    PlainChunk plain;
    CipherChunk cipher;
    for (bool isLast = false; !isLast;) {
        const auto size = readChunk(source, plain);
        if (!size) {
            return false;
        }
        isLast = *size < plain.size();
        unsigned long long cipherSize = 0;
        crypto_secretstream_xchacha20poly1305_push(&state, cipher.data(), &cipherSize, plain.data(), *size, nullptr, 0,
                                                   isLast ? kTagFinal : kTagMessage);
        if (!writeChunk(target, cipher.data(), cipherSize)) {
            return false;
        }
    }
    return true;
}

// What the stream itself gets wrong, told apart from a file that cannot be read or written.
bool isDamaged() {
    errno = EBADMSG;
    return false;
}

bool decryptStream(FILE* target, FILE* source, const std::string& key) {
    StreamState state;
    StreamHeader header;
    const size_t headerSize = std::fread(header.data(), 1, header.size(), source);
    if (std::ferror(source)) {
        LOG_ERROR("failed to fread header, headerCb[%zu], errno %d, %m", headerSize, errno);
        return false;
    }
    if (headerSize != header.size()) {
        // A stream cut short: no call failed, and the log line says what the stream got wrong.
        errno = EBADMSG;
        LOG_ERROR("failed to fread header, headerCb[%zu], errno %d, %m", headerSize, errno);
        return false;
    }
    if (crypto_secretstream_xchacha20poly1305_init_pull(&state, header.data(), bytesOf(key)) != 0) {
        return isDamaged();
    }
    CipherChunk cipher;
    PlainChunk plain;
    for (bool isLast = false; !isLast;) {
        const auto size = readChunk(source, cipher);
        if (!size) {
            return false;
        }
        isLast = *size < cipher.size();
        unsigned long long plainSize = 0;
        unsigned char tag = 0;
        const int pulled = crypto_secretstream_xchacha20poly1305_pull(&state, plain.data(), &plainSize, &tag,
                                                                      cipher.data(), *size, nullptr, 0);
        if (!OR_LOG(pulled == 0, "Error: corrupted chunk") ||
            !OR_LOG(isLast == (tag == kTagFinal), "Error: the stream and its file do not end together")) {
            return isDamaged();
        }
        if (!writeChunk(target, plain.data(), plainSize)) {
            return false;
        }
    }
    return true;
}

bool convertFile(const std::string& dstPath, const std::string& srcPath, const std::string& key,
                 bool (*convert)(FILE* target, FILE* source, const std::string& key)) {
    if (!startSodium() || !isKey(key)) {
        return false;
    }
    const Stream source = openStream(srcPath);
    Stream target = source ? createStream(dstPath) : nullptr;
    return OR_LOG(target, "failed to open %s, errno %d, %m", (source ? dstPath : srcPath).c_str(), errno) &&
           convert(target.get(), source.get(), key) &&
           OR_LOG(finishStream(std::move(target)), "failed to close %s, errno %d, %m", dstPath.c_str(), errno);
}

bool checkDigestStep(bool succeeded, const char* step) {
    if (!succeeded) {
        const char* file = "";
        int line = 0;
        const unsigned long error = ERR_get_error_all(&file, &line, nullptr, nullptr, nullptr);
        LOG_ERROR("Error: %s [%s][%d][%s]", step, file, line, ERR_error_string(error, nullptr));
    }
    return succeeded;
}

// One to three bytes.
void encodeGroup(std::span<const unsigned char> bytes, std::span<char, 4> text) {
    uint32_t bits = 0;
    for (size_t i = 0; i < 3; ++i) {
        bits = bits << 8 | (i < bytes.size() ? bytes[i] : 0);
    }
    for (size_t i = 0; i < text.size(); ++i) {
        text[i] = i <= bytes.size() ? kBase64Alphabet[bits >> (18 - 6 * i) & 0x3F] : kBase64Padding;
    }
}

// Fills the rest of the room with zero bytes. False when the text does not fit a room that is not empty.
bool encodeBase64(std::span<const unsigned char> bytes, std::span<char> room) {
    const bool isEmptyRoom = room.empty();
    std::ranges::fill(room, '\0');
    while (!bytes.empty() && room.size() >= 4) {
        const size_t taken = std::min<size_t>(bytes.size(), 3);
        encodeGroup(bytes.first(taken), room.first<4>());
        bytes = bytes.subspan(taken);
        room = room.subspan(4);
    }
    return bytes.empty() || isEmptyRoom;
}

// Counts the bytes as it writes them, so that the count is right also when the text turns out to be bad.
bool decodeBase64(std::string_view text, std::span<char> out, unsigned& written) {
    const bool isWhole = text.size() % 4 == 0;
    for (int padding = 0; isWhole && padding < 2 && text.ends_with(kBase64Padding); ++padding) {
        text.remove_suffix(1);
    }
    uint32_t bits = 0;
    int bitCount = 0;
    for (const char digit : text) {
        const size_t value = kBase64Alphabet.find(digit);
        if (value == std::string_view::npos) {
            return false;
        }
        bits = bits << 6 | value;
        bitCount += 6;
        if (bitCount >= 8) {
            if (written == out.size()) {
                return false;
            }
            bitCount -= 8;
            out[written++] = static_cast<char>(bits >> bitCount);
        }
    }
    return isWhole;
}

}  // namespace

bool ConfigCrypt::FileStreamEncrypt(const std::string& dstPath, const std::string& srcPath, const std::string& key) {
    return convertFile(dstPath, srcPath, key, encryptStream);
}

uint64_t ConfigCrypt::FileStreamSize(uint64_t plainBytes) {
    // Every chunk carries its tag; the last one is short, and may be empty.
    return uint64_t{crypto_secretstream_xchacha20poly1305_HEADERBYTES} + plainBytes +
           (plainBytes / kChunkSize + 1) * crypto_secretstream_xchacha20poly1305_ABYTES;
}

bool ConfigCrypt::FileStreamDecrypt(const std::string& dstPath, const std::string& srcPath, const std::string& key) {
    return convertFile(dstPath, srcPath, key, decryptStream);
}

bool ConfigCrypt::BoxSealKeyPairGen(std::string& publicKey, std::string& secretKey) try {
    std::array<unsigned char, kKeySize> newPublic{};
    const auto generate = [&](unsigned char* newSecret) { return crypto_box_keypair(newPublic.data(), newSecret); };
    if (!startSodium() ||
        !OR_LOG(produce(secretKey, kKeySize, generate), "failed to crypto_box_keypair, errno %d, %m", errno)) {
        return false;
    }
    publicKey.assign(newPublic.begin(), newPublic.end());
    return true;
} catch (...) {
    return failOnException(false);
}

bool ConfigCrypt::BoxSeal(const std::string& plain, const std::string& publicKey, std::string& sealed) try {
    const auto seal = [&](unsigned char* out) {
        return crypto_box_seal(out, bytesOf(plain), plain.size(), bytesOf(publicKey));
    };
    return startSodium() && isKey(publicKey) &&
           OR_LOG(produce(sealed, plain.size() + crypto_box_SEALBYTES, seal), "failed to crypto_box_seal, errno %d, %m",
                  errno);
} catch (...) {
    return failOnException(false);
}

bool ConfigCrypt::BoxSealOpen(const std::string& sealed, const std::string& publicKey, const std::string& secretKey,
                              std::string& plain) try {
    const auto unseal = [&](unsigned char* out) {
        return crypto_box_seal_open(out, bytesOf(sealed), sealed.size(), bytesOf(publicKey), bytesOf(secretKey));
    };
    return startSodium() && OR_LOG(sealed.size() >= crypto_box_SEALBYTES, "bad cipherText fo seal open") &&
           isKey(publicKey) && isKey(secretKey) &&
           OR_LOG(produce(plain, sealed.size() - crypto_box_SEALBYTES, unseal), "failed to crypto_box_seal_open");
} catch (...) {
    return failOnException(false);
}

bool ConfigCrypt::SecretboxEasy(const std::string& plain, const std::string& key, const std::string& nonce,
                                std::string& boxed) try {
    const auto box = [&](unsigned char* out) {
        return crypto_secretbox_easy(out, bytesOf(plain), plain.size(), bytesOf(nonce), bytesOf(key));
    };
    return startSodium() && isKey(key) && isNonce(nonce) &&
           OR_LOG(produce(boxed, plain.size() + crypto_secretbox_MACBYTES, box),
                  "failed to secretbox easy, errno %d, %m", errno);
} catch (...) {
    return failOnException(false);
}

bool ConfigCrypt::SecretboxEasyOpen(const std::string& boxed, const std::string& key, const std::string& nonce,
                                    std::string& plain) try {
    const auto unbox = [&](unsigned char* out) {
        return crypto_secretbox_open_easy(out, bytesOf(boxed), boxed.size(), bytesOf(nonce), bytesOf(key));
    };
    return startSodium() && OR_LOG(boxed.size() >= crypto_secretbox_MACBYTES, "bad cipherText fo secretbox open") &&
           isKey(key) && isNonce(nonce) &&
           OR_LOG(produce(plain, boxed.size() - crypto_secretbox_MACBYTES, unbox),
                  "failed to secretbox open, errno %d, %m", errno);
} catch (...) {
    return failOnException(false);
}

bool ConfigCrypt::SecretboxNonceGen(std::string& nonce) {
    return getRandomByte(kNonceSize, nonce);
}

bool ConfigCrypt::Argon2SaltGen(std::string& salt) {
    return getRandomByte(kSaltSize, salt);
}

bool ConfigCrypt::Argon2KeyStretch(const std::string& secret, const std::string& salt, std::string& key) try {
    if (!startSodium()) {
        return false;
    }
    key.clear();
    const auto stretch = [&](unsigned char* out) {
        return crypto_pwhash(out, kKeySize, secret.data(), secret.size(), bytesOf(salt), kArgon2Passes, kArgon2Memory,
                             crypto_pwhash_ALG_ARGON2ID13);
    };
    return OR_LOG(!secret.empty() && salt.size() == kSaltSize, "key is empty or salt size is incorrect") &&
           OR_LOG(produce(key, kKeySize, stretch), "failed to Argon2 hash, errno %d, %m", errno);
} catch (...) {
    return failOnException(false);
}

bool ConfigCrypt::Sha256Hash(const std::string& data, std::string& digest) try {
    const Owned<EVP_MD_CTX, EVP_MD_CTX_free> context(EVP_MD_CTX_new());
    const auto finish = [&](unsigned char* out) { return EVP_DigestFinal(context.get(), out, nullptr) ? 0 : -1; };
    return checkDigestStep(context && EVP_DigestInit(context.get(), EVP_sha256()), "SHA256_Init") &&
           checkDigestStep(EVP_DigestUpdate(context.get(), data.data(), data.size()), "SHA256_Update") &&
           checkDigestStep(produce(digest, SHA256_DIGEST_LENGTH, finish), "SHA256_Final");
} catch (...) {
    return failOnException(false);
}

bool ConfigCrypt::getRandomByte(unsigned count, std::string& out) try {
    if (!startSodium()) {
        return false;
    }
    out.assign(count, '\0');
    randombytes_buf(out.data(), out.size());
    return true;
} catch (...) {
    return failOnException(false);
}

int ConfigCrypt::base64Length(int n) {
    return (n + 2) / 3 * 4 + 2;
}

bool ConfigCrypt::base64EncodeBuf(unsigned char* in, unsigned inLen, char* out, unsigned outLen) {
    return in && out && encodeBase64({in, inLen}, {out, outLen});
}

bool ConfigCrypt::base64DecodeBuf(const char* in, unsigned inLen, char* out, unsigned* outLen) {
    if (!in || !out || !outLen) {
        return false;
    }
    const std::span room(out, std::exchange(*outLen, 0));
    return decodeBase64({in, inLen}, room, *outLen);
}

bool ConfigCrypt::base64Encode(const std::string& in, std::string& out) try {
    std::string text(base64Length(static_cast<int>(in.size())), '\0');
    if (!encodeBase64({bytesOf(in), in.size()}, text)) {
        LOG_ERROR("failed to do Base64 Encoding.");
        return false;
    }
    out = text.substr(0, text.find('\0'));
    return true;
} catch (...) {
    return failOnException(false);
}

bool ConfigCrypt::base64Decode(const std::string& in, std::string& out) try {
    std::string bytes(in.size(), '\0');
    unsigned size = bytes.size();
    if (!base64DecodeBuf(in.data(), in.size(), bytes.data(), &size)) {
        LOG_ERROR("failed to do Base64 Decoding.");
        return false;
    }
    out = bytes.substr(0, size);
    return true;
} catch (...) {
    return failOnException(false);
}
