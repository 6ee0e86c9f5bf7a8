#include "coreservice/stored_password.h"

#include <qorv/string_cipher.h>

#include "util/strings.h"

namespace confbkp {

bool encryptPassword(const char* password, char*& field, Where where) {
    char cipher[kCipherTextSize] = "";
    if (!BRIKCCryptSzEncrypt(password, cipher, sizeof cipher)) {
        LOG_ERROR_AT(where, "Fail to encrypt passwd");
        return false;
    }
    assignText(field, cipher);
    return true;
}

bool decryptPassword(char*& field, Where where) {
    char password[kPlainTextSize] = "";
    if (!BRIKCCryptSzDecrypt(field, password, sizeof password)) {
        LOG_ERROR_AT(where, "Fail to decrpty");
        return false;
    }
    assignText(field, password);
    return true;
}

}  // namespace confbkp
