/*
 * Reads one text of a record, a heading of type and length followed by that many bytes, into a
 * terminated copy. The C function gives the copy out, and the C++ one turns it into a string.
 */
#include <cerrno>
#include <cstring>

#include <qorvconf-backup/record_stream.h>

#include "util/file.h"
#include "util/log.h"
#include "util/sysbkp_read.h"

using namespace confbkp;

int QORVSysbkpIReadString(int fd, char** out) try {
    constexpr int32_t kTextType = 1;
    if (fd < 0 || !out) {
        LOG_ERROR("parameter error");
        return -1;
    }
    struct {
        int32_t type, length;
    } heading{};
    if (QORVSysbkpRawIntRead(fd, &heading, sizeof heading) != sizeof heading) {
        LOG_ERROR("read failed err=[%d/%m]", errno);
        return -1;
    }
    if (heading.type != kTextType || heading.length < 0) {
        LOG_ERROR("Invalid Type(%d, %d)", heading.type, heading.length);
        return -1;
    }
    const auto bytes = readUpTo(fd, heading.length);
    if (!bytes || std::ssize(*bytes) != heading.length) {
        LOG_ERROR("read() failed err=[%d/%m]", errno);
        return -1;
    }
    // The extra byte holds the terminator of c_str(), so a length of 0 still gives a valid empty
    // text. Memory from malloc has to be released with free.
    void* text = std::malloc(bytes->size() + 1);
    if (!text) {
        LOG_ERROR("malloc() failed err=[%d/%m]", errno);
        return -1;
    }
    *out = static_cast<char*>(std::memcpy(text, bytes->c_str(), bytes->size() + 1));
    return 0;
} catch (...) {
    return failOnException(-1);
}

std::optional<std::string> confbkp::readText(int fd) {
    CString text;
    if (QORVSysbkpIReadString(fd, outPtr(text)) != 0) {
        return std::nullopt;
    }
    return text.get();
}
