/*
 * Reads one number of a record, three 32-bit words of type, length and value, and builds on it an
 * optional number and a count held against the bytes that are left.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <qorvconf-backup/record_stream.h>

#include "util/log.h"
#include "util/sysbkp_read.h"

int QORVSysbkpIReadLong(int fd, long* out) {
    constexpr int32_t kNumberType = 2;
    if (fd < 0 || !out) {
        LOG_ERROR("parameter error");
        return -1;
    }
    struct {
        int32_t type, length, value;
    } number{};
    // The end of the file gives 0 here, not 12, so a number that is missing altogether fails like
    // one that is cut.
    if (QORVSysbkpRawIntRead(fd, &number, sizeof number) != sizeof number) {
        LOG_ERROR("QORVSysbkpRawIntRead() failed");
        return -1;
    }
    if (number.type != kNumberType || number.length != sizeof number.value) {
        LOG_ERROR("invalid type(%d, %d)", number.type, number.length);
        return -1;
    }
    *out = number.value;
    return 0;
}

namespace confbkp {

std::optional<long> readNumber(int fd) {
    long number = 0;
    return QORVSysbkpIReadLong(fd, &number) == 0 ? std::optional(number) : std::nullopt;
}

std::optional<size_t> readCount(int fd) {
    constexpr off_t kSmallestValue = 8;  // An empty text.
    const auto count = readNumber(fd);
    if (!count) {
        return std::nullopt;
    }
    struct stat body {};
    // With 40 bytes left, 40 / 8 lets 5 entries pass and refuses 6.
    if (*count < 0 || fstat(fd, &body) != 0 || *count > (body.st_size - lseek(fd, 0, SEEK_CUR)) / kSmallestValue) {
        LOG_ERROR("The record cannot hold [%ld] entries", *count);
        return std::nullopt;
    }
    return *count;
}

}  // namespace confbkp
