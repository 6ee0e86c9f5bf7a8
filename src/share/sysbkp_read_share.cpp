#include <climits>

#include <qorvconf-backup/record_stream.h>

#include "share/share_record.h"
#include "util/sysbkp_read.h"

using namespace confbkp;

namespace {

using Record = _tag_qorv_conf_share;

constexpr int kFirstWithFtpPrivilege = 2;
constexpr int kFirstWithFtpPrivilegeBits = 4;
constexpr int kFirstWithStatus = 8;
constexpr int kAllFtpPrivilegeBits = 7;

constexpr struct {
    char* Record::*member;
    const char* label;
} kTexts[] = {
    {&Record::name, "share name"},      {&Record::path, "share path"},      {&Record::description, "share comment"},
    {&Record::rwList, "share rw list"}, {&Record::roList, "share ro list"}, {&Record::denyList, "share deny list"},
};

constexpr struct {
    int Record::*member;
    const char* label;
    int firstVersion;
} kNumbers[] = {
    {&Record::fType, "ftype", INT_MIN},
    {&Record::notHideShare, "fBrowseable", INT_MIN},
    {&Record::FTPPrivilege, "fFTPPrivilege", kFirstWithFtpPrivilege},
    {&Record::ShareStatus, "status", kFirstWithStatus},
};

bool readShares(int fd, int version, Record& rec, const std::function<bool()>& isLast) {
    const auto count = readCount(fd);
    if (!count) {
        LOG_TRACE("fail to read share count");
        return false;
    }
    for (size_t i = 0; i < *count; ++i) {
        if (QORVSysbkpIReadShare(fd, version, &rec) < 0) {
            LOG_ERROR("Fail to read share parameters");
            return false;
        }
        if (isLast()) {
            break;
        }
    }
    return true;
}

}  // namespace

int QORVSysbkpIReadShare(int fd, int version, _tag_qorv_conf_share* out) try {
    if (fd < 0 || !out) {
        BRIKCErrSetEx(kErrBadArgument, __FILE__, __LINE__);
        LOG_TRACE("parameter wrong");
        return -1;
    }
    resetRecord(*out);
    for (const auto& text : kTexts) {
        if (QORVSysbkpIReadString(fd, &(out->*text.member)) < 0) {
            LOG_TRACE("fail to read %s", text.label);
            return -1;
        }
    }
    for (const auto& number : kNumbers) {
        const auto value = version >= number.firstVersion ? readNumber(fd) : 0;
        if (!value) {
            LOG_TRACE("fail to read %s", number.label);
            return -1;
        }
        out->*number.member = static_cast<int>(*value);
    }
    if (version < kFirstWithFtpPrivilegeBits && out->FTPPrivilege != 0) {
        out->FTPPrivilege = kAllFtpPrivilegeBits;
    }
    return 0;
} catch (...) {
    return failOnException(-1);
}

bool confbkp::walkStreamShares(_tag_qorv_confbkp* h, _tag_qorv_conf_share& rec, const std::function<bool()>& isLast) {
    const int fd = ConfBkpV1fdGet(h);
    const ScopeExit rewind([fd] {
        if (lseek(fd, 0, SEEK_SET) != 0) {
            LOG_ERROR("seek pConfbkp->v1fdHandle to begining error.");
        }
    });
    return readShares(fd, ConfBkpV1VersionGet(h), rec, isLast);
}
