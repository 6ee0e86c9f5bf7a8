#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/md5.h>

#include <array>
#include <cerrno>

#include <qorvconf-backup/crypt.h>

#include "util/log.h"
#include "util/owned.h"

using namespace confbkp;

namespace {

bool feed(EVP_MD_CTX* context, int fd, const std::string& path) {
    std::array<char, 4096> piece;
    for (ssize_t size = 1; size > 0;) {
        size = TEMP_FAILURE_RETRY(read(fd, piece.data(), piece.size()));
        if (!OR_LOG(size >= 0, "failed to read flie[%s], %m", path.c_str()) ||
            !OR_LOG(EVP_DigestUpdate(context, piece.data(), size), "failed to update MD5")) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool ConfigChecksum::getFileMD5(const std::string& path, std::string& digest) try {
    const Owned<EVP_MD_CTX, EVP_MD_CTX_free> context(EVP_MD_CTX_new());
    const FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    std::array<unsigned char, MD5_DIGEST_LENGTH> bytes{};
    const bool isHashed = OR_LOG(file, "failed to open file[%s], %m", path.c_str()) &&
                          OR_LOG(context && EVP_DigestInit(context.get(), EVP_md5()), "failed to init MD5") &&
                          feed(context.get(), file.get(), path) &&
                          OR_LOG(EVP_DigestFinal(context.get(), bytes.data(), nullptr), "failed to final MD5");
    if (isHashed) {
        digest.assign(bytes.begin(), bytes.end());
    }
    return isHashed;
} catch (...) {
    return failOnException(false);
}
