#include <qorv/keyfile.h>
#include <qorv/smb.h>
#include <standin/record.h>

using namespace standin;

namespace {

constexpr char kWinsServerKey[] = "wins server";
constexpr char kFileServiceSetting[] = "smb.file_service";
constexpr char kDomainSetting[] = "smb.domain";

#define OPTION(member) RECORD_MEMBER(QORVSMBAdvConf, member)
// clang-format off
constexpr Member kFileServiceMembers[] = {
    OPTION(symlinks), OPTION(widelinks), OPTION(msdfs), OPTION(level), OPTION(enableVetoFiles), OPTION(vetoFiles),
    OPTION(serverSigning), OPTION(dirSort), OPTION(resetOnZeroVc), OPTION(unixMask), OPTION(disableShadowCopy),
    OPTION(encryptTransport), OPTION(strictAllocate), OPTION(wildcardSearch), OPTION(durableHandles),
    OPTION(smb2Leases), OPTION(btrfsClone), OPTION(catia), OPTION(optimizeDb), OPTION(deleteVetoFiles),
    OPTION(fruitLocking), OPTION(accessBasedShareEnum), OPTION(logCreate), OPTION(logWrite), OPTION(logMove),
    OPTION(logDelete), OPTION(logRead), OPTION(logRename), OPTION(logPermissionChange),
};
// clang-format on
constexpr Member kDomainMembers[] = {OPTION(nestedGroups), OPTION(rpcEnum)};
#undef OPTION

}  // namespace

int QORVSMBAdvConfGet(QORVSMBAdvConf* conf) {
    PLATFORM_CALL(-1);
    *conf = {};
    return getRecord(kFileServiceSetting, kFileServiceMembers, conf) < 0
               ? -1
               : getRecord(kDomainSetting, kDomainMembers, conf);
}

int QORVSMBAdvConfSet(QORVSMBAdvConf conf, int options) {
    PLATFORM_CALL(-1, options);
    if (options == kSmbDomainOptions) {
        return setRecord(kDomainSetting, kDomainMembers, &conf);
    }
    if (options != kSmbFileServiceOptions || conf.serverSigning < kSigningDisabled ||
        conf.serverSigning > kSigningForced) {
        return fail(kErrBadArgument);
    }
    return setRecord(kFileServiceSetting, kFileServiceMembers, &conf);
}

int QORVWinsGet(char* server, int size) {
    PLATFORM_CALL(-1);
    return BRIKCFileGetSectionValue(kSmbConfig, kSmbGlobalSection, kWinsServerKey, server, size) < 0 ? -1 : 0;
}

int QORVWinsSet(const char* server) {
    PLATFORM_CALL(-1, server);
    return QORVWinsSetGlobalSectionKey(kWinsServerKey, server);
}

int QORVWinsSetGlobalSectionKey(const char* key, const char* value) {
    PLATFORM_CALL(-1, key, value);
    return BRIKCFileSetSectionValue(kSmbConfig, kSmbGlobalSection, key, value);
}
