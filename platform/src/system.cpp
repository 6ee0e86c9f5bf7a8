#include <syslog.h>

#include <cstring>

#include <qorv/keyfile.h>
#include <qorv/system.h>
#include <standin/call.h>
#include <standin/files.h>

using namespace standin;

namespace {

constexpr char kHostnameFile[] = "/etc/hostname";

int notify(const char* tag, const BRIKSZHASH* parameters) {
    if (!tag || !parameters) {
        return fail(kErrBadArgument);
    }
    syslog(LOG_NOTICE, "notification %s", tag);
    return 0;
}

}  // namespace

// As the platform's: 0 both for a key that is not set and for a lookup that fails, which sets the error.
int BRIKCSupportGet(const char* key) {
    PLATFORM_CALL(0, key);
    if (!key) {
        return fail(kErrBadArgument, 0);
    }
    if (!readFile(kDefaultSettings)) {
        return fail(kErrIo, 0);
    }
    return BRIKCFileCheckKeyValue(kDefaultSettings, key, "yes", 0);
}

int QORVLnxGetHostname(char* name) {
    PLATFORM_CALL(-1);
    const auto stored = readFile(kHostnameFile);
    return stored && copyOut(trim(*stored), name, kHostnameSize) ? 1 : fail(kErrIo);
}

int QORVLnxSetHostname(const char* name) {
    PLATFORM_CALL(-1, name);
    if (!name || !*name || std::strlen(name) >= kHostnameSize || std::strpbrk(name, " \t\r\n/")) {
        return fail(kErrBadArgument);
    }
    return writeFile(kHostnameFile, std::string(name) + '\n') ? 0 : -1;
}

int QORVLogSet1(int /*log*/, int level, int messageId, const char* s1, const char* s2, const char* s3, const char* s4) {
    PLATFORM_CALL(-1, level, messageId, s1, s2, s3, s4);
    if (!s1 || !s2 || !s3 || !s4) {
        return fail(kErrBadArgument);
    }
    syslog(LOG_NOTICE, "event 0x%08x level %d [%s] [%s] [%s] [%s]", messageId, level, s1, s2, s3, s4);
    return 0;
}

int QORVSysNotifySendNotifiction(const char* tag, BRIKSZHASH** parameters) {
    PLATFORM_CALL(-1, tag);
    return notify(tag, parameters ? *parameters : nullptr);
}

int QORVSysNotifySendNotifictionEx(const char* tag, BRIKSZHASH* parameters, int /*flags*/) {
    PLATFORM_CALL(-1, tag);
    return notify(tag, parameters);
}
