// A cipher text is the base64 of a nonce and a secret box. The nonce is a keyed hash of the plain text: two backups
// of an unchanged appliance are then equal, and a nonce still never serves two different texts.
#include <sodium.h>

#include <array>
#include <cstring>

#include <qorv/keyfile.h>
#include <qorv/string_cipher.h>
#include <standin/call.h>
#include <standin/files.h>

using namespace standin;

namespace {

constexpr char kKeyFile[] = "/etc.defaults/string_cipher.conf";
constexpr int kBase64 = sodium_base64_VARIANT_ORIGINAL;
constexpr size_t kNonceSize = crypto_secretbox_NONCEBYTES;
constexpr size_t kOverhead = kNonceSize + crypto_secretbox_MACBYTES;

using Key = std::array<unsigned char, crypto_kdf_KEYBYTES>;
using Bytes = std::vector<unsigned char>;

struct Keys {
    Key nonce;
    Key box;
};

std::optional<Keys> loadKeys() {
    Key master;
    char hex[2 * sizeof master + 1] = "";
    size_t length = 0;
    if (sodium_init() < 0 || BRIKCFileGetKeyValue(kKeyFile, "key", hex, sizeof hex, 0) <= 0 ||
        sodium_hex2bin(master.data(), master.size(), hex, std::strlen(hex), nullptr, &length, nullptr) != 0 ||
        length != master.size()) {
        return fail(kErrNotFound, std::nullopt);
    }
    constexpr char kContext[crypto_kdf_CONTEXTBYTES + 1] = "strcrypt";
    Keys keys;
    crypto_kdf_derive_from_key(keys.nonce.data(), keys.nonce.size(), 1, kContext, master.data());
    crypto_kdf_derive_from_key(keys.box.data(), keys.box.size(), 2, kContext, master.data());
    return keys;
}

std::optional<std::string> seal(std::string_view text, const Keys& keys) {
    const Bytes plain(text.begin(), text.end());
    Bytes sealed(kOverhead + plain.size());
    crypto_generichash(sealed.data(), kNonceSize, plain.data(), plain.size(), keys.nonce.data(), keys.nonce.size());
    crypto_secretbox_easy(&sealed[kNonceSize], plain.data(), plain.size(), sealed.data(), keys.box.data());
    std::string encoded(sodium_base64_encoded_len(sealed.size(), kBase64), '\0');
    return sodium_bin2base64(encoded.data(), encoded.size(), sealed.data(), sealed.size(), kBase64);
}

std::optional<std::string> unseal(std::string_view text, const Keys& keys) {
    Bytes sealed(text.size());
    size_t size = 0;
    if (sodium_base642bin(sealed.data(), sealed.size(), text.data(), text.size(), nullptr, &size, nullptr, kBase64) ||
        size <= kOverhead) {
        return std::nullopt;
    }
    Bytes plain(size - kOverhead);
    if (crypto_secretbox_open_easy(plain.data(), &sealed[kNonceSize], size - kNonceSize, sealed.data(),
                                   keys.box.data()) != 0) {
        return std::nullopt;
    }
    return std::string(plain.begin(), plain.end());
}

int convert(decltype(seal) conversion, const char* in, char* out, size_t size) {
    if (!in || !out) {
        return fail(kErrBadArgument, 0);
    }
    const auto keys = loadKeys();
    if (!keys) {
        return 0;
    }
    const auto converted = *in ? conversion(in, *keys) : "";
    return converted && copyOut(*converted, out, size) ? 1 : fail(kErrBadArgument, 0);
}

}  // namespace

int BRIKCCryptSzEncrypt(const char* plain, char* cipher, size_t size) {
    PLATFORM_CALL(0);
    return convert(seal, plain, cipher, size);
}

int BRIKCCryptSzDecrypt(const char* cipher, char* plain, size_t size) {
    PLATFORM_CALL(0);
    return convert(unseal, cipher, plain, size);
}
