#include <cstdint>

#include <qorvconf-backup/db_share.h>

#include "util/share_ref.h"

using namespace confbkp;

namespace QORV::Backup {
namespace {

constexpr uint8_t kMetaVersion = 1;

enum Kind : uint8_t { kEncryption = 0x01, kWinShare = 0x02, kAcl = 0x04, kVora = 0x08, kZ9 = 0x10 };

constexpr struct {
    Kind kind;
    int (*get)(const _tag_QORVSHARE* share, int* on);
    const char* word;
} kPlatformFlags[] = {
    {kEncryption, BRIKShareIsEncryptionGet, "encryption"},
    {kWinShare, BRIKShareIsWinShareGet, "win share"},
    {kAcl, BRIKShareACLStatusGet, "acl"},
    {kVora, BRIKShareIsClusterGet, "vora"},
    {kZ9, BRIKShareIsZ9Share, "z9 share"},
};

}  // namespace

struct DBShare::Record {
    bool set(Kind kind, bool on) {
        flags = on ? flags | kind : flags & ~kind;
        return true;
    }

    std::string name;
    uint8_t metaVersion = kMetaVersion;
    uint8_t flags = 0;
};

DBShare::DBShare() : DBShare(std::string()) {}

DBShare::DBShare(const std::string& name) : _record(new Record{name}) {}

DBShare::DBShare(const DBShare& other) : _record(new Record(*other._record)) {}

DBShare& DBShare::operator=(const DBShare& other) {
    *_record = *other._record;
    return *this;
}

DBShare::~DBShare() = default;

std::string DBShare::getName() const {
    return _record->name;
}

bool DBShare::setAtEncName(const std::string& name) {
    if (!IsEncryptionShareName(name.c_str())) {
        _record->name = name;
        return true;
    }
    _record->name = name.substr(1, std::min(name.size() - 2, kShareNameSize - 1));
    return setEncryption(true);
}

bool DBShare::loadQorvShare(const std::string& name) try {
    const ShareRef share = findShare(name.c_str());
    if (!share) {
        LOG_ERROR("QORVShareGet() failed, name=[%s][0x%04X %s:%d]", name.c_str(), PLATFORM_ERROR);
        return false;
    }
    for (const auto& flag : kPlatformFlags) {
        int on = 0;
        if (flag.get(share.get(), &on) < 0) {
            LOG_ERROR("failed to set %s bit", flag.word);
            return false;
        }
        _record->set(flag.kind, on);
    }
    _record->name = name;
    return true;
} catch (...) {
    return failOnException(false);
}

void DBShare::clear() {
    *_record = {};
}

bool DBShare::isEncryption() const {
    return _record->flags & kEncryption;
}

bool DBShare::isWinShare() const {
    return _record->flags & kWinShare;
}

bool DBShare::isACL() const {
    return _record->flags & kAcl;
}

bool DBShare::isVora() const {
    return _record->flags & kVora;
}

bool DBShare::isZ9Share() const {
    return _record->flags & kZ9;
}

bool DBShare::setEncryption(bool on) {
    return _record->set(kEncryption, on);
}

bool DBShare::setWinShare(bool on) {
    return _record->set(kWinShare, on);
}

bool DBShare::setACL(bool on) {
    return _record->set(kAcl, on);
}

bool DBShare::setVora(bool on) {
    return _record->set(kVora, on);
}

bool DBShare::setZ9Share(bool on) {
    return _record->set(kZ9, on);
}

std::string DBShare::exportMeta() const {
    return {static_cast<char>(_record->metaVersion), static_cast<char>(_record->flags)};
}

bool DBShare::importMeta(const std::string& meta) {
    if (meta.size() != 2) {
        LOG_ERROR("Failed to import meta with size[%d]", static_cast<int>(meta.size()));
        return false;
    }
    _record->metaVersion = meta[0];
    _record->flags = meta[1];
    return true;
}

bool DBShare::isMetaValid() const {
    return _record->metaVersion == kMetaVersion;
}

void DBShare::clearMetaVersion() {
    _record->metaVersion = 0;
}

}  // namespace QORV::Backup
