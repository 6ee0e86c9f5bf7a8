#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <qorv/keyfile.h>
#include <qorv/nfs_service.h>
#include <qorv/system.h>
#include <standin/hash.h>
#include <standin/ports.h>
#include <standin/record.h>

using namespace standin;

namespace {

constexpr char kSetting[] = "nfs.service";
constexpr Member kMembers[] = {
    RECORD_MEMBER(QORVNFSConf, readSize),      RECORD_MEMBER(QORVNFSConf, writeSize),
    RECORD_MEMBER(QORVNFSConf, principal),     RECORD_MEMBER(QORVNFSConf, v4Enable),
    RECORD_MEMBER(QORVNFSConf, defUnixEnable), RECORD_MEMBER(QORVNFSConf, statdPort),
    RECORD_MEMBER(QORVNFSConf, nlmPort),       RECORD_MEMBER(QORVNFSConf, customPortEnable),
};

constexpr char kGeneralSection[] = "General";
constexpr char kEntrySection[] = "Static";
constexpr std::pair<const char*, char * QORVNFSIDMap::*> kGeneralKeys[] = {
    {"Domain", &QORVNFSIDMap::domain},
    {"Nobody-User", &QORVNFSIDMap::nobodyUser},
    {"Nobody-Group", &QORVNFSIDMap::nobodyGroup},
    {"Method", &QORVNFSIDMap::mapMethod},
    {"GSS-Methods", &QORVNFSIDMap::gssMapMethod},
};

}  // namespace

int QORVNFSConfGet(QORVNFSConf* conf) {
    PLATFORM_CALL(-1);
    return getRecord(kSetting, kMembers, conf);
}

int QORVNFSConfSet(const QORVNFSConf* conf) {
    PLATFORM_CALL(-1);
    if (conf->readSize <= 0 || conf->writeSize <= 0 || !isPort(conf->statdPort) || !isPort(conf->nlmPort)) {
        return fail(kErrBadArgument);
    }
    return setRecord(kSetting, kMembers, conf);
}

QORVNFSIDMap* QORVNFSIDMapGet() {
    PLATFORM_CALL(nullptr);
    BRIKSZHASH general;
    BRIKSZHASH entries;
    for (auto [section, pairs] : {std::pair{kGeneralSection, &general}, std::pair{kEntrySection, &entries}}) {
        if (BRIKCFileGetSection(kNfsIdMapFile, section, &pairs) < 0) {
            return nullptr;
        }
    }
    auto* idMap = static_cast<QORVNFSIDMap*>(std::calloc(1, sizeof(QORVNFSIDMap)));
    if (!idMap) {
        return fail(kErrOutOfMemory, nullptr);
    }
    for (const auto& [key, text] : kGeneralKeys) {
        idMap->*text = copyOf(general.pairs[key]);
    }
    idMap->entries = new BRIKSZHASH(std::move(entries));
    return idMap;
}

int QORVNFSIDMapSet(const char* path, const QORVNFSIDMap* idMap) {
    PLATFORM_CALL(-1, path);
    BRIKSZHASH general;
    for (const auto& [key, text] : kGeneralKeys) {
        if (!(idMap->*text)) {
            return fail(kErrBadArgument);
        }
        general.pairs[key] = idMap->*text;
    }
    const std::string staged = path + ('.' + randomId());
    if (BRIKCFileAddSection(staged.c_str(), kGeneralSection, &general, nullptr) < 0 ||
        BRIKCFileAddSection(staged.c_str(), kEntrySection, idMap->entries, nullptr) < 0 ||
        std::rename(staged.c_str(), path) != 0) {
        unlink(staged.c_str());
        return -1;
    }
    return 0;
}

void QORVNFSIDMapFree(QORVNFSIDMap* idMap) {
    if (idMap) {
        for (const auto& [key, text] : kGeneralKeys) {
            std::free(idMap->*text);
        }
        BRIKCSzHashFree(idMap->entries);
        std::free(idMap);
    }
}

int QORVNFSSupportKerberos() {
    PLATFORM_CALL(-1);
    return BRIKCSupportGet("support_nfs_kerberos");
}

int QORVNFSKeytabImport(const char* path) {
    PLATFORM_CALL(-1, path);
    const auto keytab = readFile(path);
    if (!keytab) {
        return fail(kErrNotFound);
    }
    return writeFile(kNfsKeytabFile, *keytab, 0600) ? 0 : -1;
}

int QORVNFSKeytabRemove() {
    PLATFORM_CALL(-1);
    return unlink(kNfsKeytabFile) == 0 || errno == ENOENT ? 0 : fail(kErrIo);
}
