/*
 * Reads a run of 32-bit big-endian words from a descriptor and hands them over in host order. The
 * caller's buffer is written only once all n bytes have arrived and n has proved to be a multiple
 * of 4, so a failed check leaves it as it was.
 */
#include <endian.h>

#include <cerrno>
#include <cstring>

#include <qorvconf-backup/record_stream.h>

#include "util/file.h"
#include "util/log.h"

using namespace confbkp;

#define LOG_READ_ERROR(format, ...) \
    confbkp_message(0, "%s:%d(%s) " format, SourceName(Where()).text, __LINE__, __func__ __VA_OPT__(, ) __VA_ARGS__)

ssize_t QORVSysbkpRawIntRead(int fd, void* buf, size_t n) try {
    if (n == 0 || fd < 0 || !buf) {
        LOG_READ_ERROR("parameter error");
        return -1;
    }
    const auto bytes = readUpTo(fd, n);
    const ssize_t count = bytes ? std::ssize(*bytes) : -1;
    // Input that ends before its first byte gives 0 without a log line; input that ends midway
    // gives -1.
    if (count == 0) {
        return 0;
    }
    if (!bytes || bytes->size() != n) {
        LOG_READ_ERROR("read(%zd/%zd):[%d(%m)]", count, n, errno);
        return -1;
    }
    uint32_t word = 0;
    if (n % sizeof word != 0) {
        LOG_READ_ERROR("bytes error:[%zd]", n);
        return -1;
    }
    for (size_t offset = 0; offset < n; offset += sizeof word) {
        std::memcpy(&word, &(*bytes)[offset], sizeof word);
        word = be32toh(word);
        std::memcpy(static_cast<char*>(buf) + offset, &word, sizeof word);
    }
    return count;
} catch (...) {
    return failOnException(-1);
}
