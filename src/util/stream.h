// Buffered files. An empty or false result leaves its reason in errno.
#pragma once

#include <fcntl.h>

#include <cstdio>
#include <string>

#include "util/file.h"

namespace confbkp {

inline void discardStream(FILE* stream) {
    static_cast<void>(std::fclose(stream));
}

using Stream = Owned<FILE, discardStream>;

inline Stream openStream(const std::string& path) {
    return Stream(std::fopen(path.c_str(), "rbe"));
}

/// Truncates the file, or makes it for its owner alone.
inline Stream createStream(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kSecretFile);
    Stream stream(fd < 0 ? nullptr : fdopen(fd, "wb"));
    if (fd >= 0 && !stream) {
        close(fd);
    }
    return stream;
}

/// False when what was still buffered could not be written.
[[nodiscard]] inline bool finishStream(Stream stream) {
    return std::fclose(stream.release()) == 0;
}

}  // namespace confbkp
