#include <sodium.h>

#include <qorv/base64.h>
#include <standin/call.h>

using namespace standin;

int BRIKCBase64SzEncodeFull(const char* bytes, size_t size, char* text, size_t textSize, int /*flags*/) {
    PLATFORM_CALL(0, size);
    if (textSize < sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL)) {
        return fail(kErrBadArgument, 0);
    }
    sodium_bin2base64(text, textSize, reinterpret_cast<const unsigned char*>(bytes), size,
                      sodium_base64_VARIANT_ORIGINAL);
    return 1;
}

int BRIKCBase64Decode(const char* text, size_t length, char* bytes, size_t* size) {
    PLATFORM_CALL(0, length);
    const int result = sodium_base642bin(reinterpret_cast<unsigned char*>(bytes), *size, text, length, "\r\n", size,
                                         nullptr, sodium_base64_VARIANT_ORIGINAL);
    return result == 0 ? 1 : fail(kErrBadArgument, 0);
}
