#include "service/nfs.h"

#include <qorv/file.h>

#include <qorvconf-backup/handle.h>
#include <qorvconf-backup/service/nfs.h>
#include <qorvconf-backup/utility.h>

#include "account/here.h"
#include "settings/settings_record.h"
#include "util/backup_path.h"
#include "util/file.h"
#include "util/outcome.h"
#include "util/strings.h"
#include "util/system.h"
#include "util/text_limit.h"

using namespace confbkp;

namespace {

using Conf = ConfbkpNFSConf;

constexpr char kUnit[] = "nfs-server";
constexpr char kIdMapTable[] = "confbkp_nfs_idmap_tb";
constexpr char kKeytabArchive[] = "nfsBackupInfo";
constexpr char kKeytabMember[] = "krb5.keytab";
// The archive holds the keytab alone; a few more members leave room for the folder entries of another packer.
constexpr size_t kKeytabArchiveMembers = 8;
constexpr int kDefaultTransferSize = 8192;
constexpr int kEntryCapacity = 1024;

constexpr SettingRow<Conf> kRows[] = {
    {"NFS_isEnableNFS", &Conf::isEnableNFS},
    {"NFS_ReadSize", &Conf::readSize},
    {"NFS_WriteSize", &Conf::writeSize},
    {"NFS_Principal", field<&Conf::principal>},
    {"NFS_V4Enable", &Conf::v4Enable},
    {"NFS_DefUnixEnable", &Conf::defUnixEnable},
    {"NFS_CustomPortEnable", &Conf::customPortEnable},
    {"NFS_StatdPort", &Conf::statdPort},
    {"NFS_NlmPort", &Conf::nlmPort},
};

constexpr SettingRow<QORVNFSIDMap> kIdMapRows[] = {
    {"NFS_Domain", &QORVNFSIDMap::domain},
    {"NFS_NobodyUser", &QORVNFSIDMap::nobodyUser},
    {"NFS_NobodyGroup", &QORVNFSIDMap::nobodyGroup},
    {"NFS_MapMethod", &QORVNFSIDMap::mapMethod},
    {"NFS_GSSMapMethod", &QORVNFSIDMap::gssMapMethod},
};

constexpr std::pair<char * QORVNFSIDMap::*, const char*> kIdMapDefaults[] = {
    {&QORVNFSIDMap::domain, ""},
    {&QORVNFSIDMap::nobodyUser, "guest"},
    {&QORVNFSIDMap::nobodyGroup, "users"},
    {&QORVNFSIDMap::mapMethod, "nsswitch"},
    {&QORVNFSIDMap::gssMapMethod, "static,qorvmap"},
};

// The platform's record and the backup's name these settings alike.
template <class From, class To>
void copySettings(const From& from, To& to) {
    to.readSize = from.readSize;
    to.writeSize = from.writeSize;
    assignText(to.principal, from.principal);
    to.v4Enable = from.v4Enable != 0;
    to.defUnixEnable = from.defUnixEnable != 0;
    to.customPortEnable = from.customPortEnable != 0;
    to.statdPort = from.statdPort;
    to.nlmPort = from.nlmPort;
}

bool allocateIdMap(Conf& conf) {
    conf.idMap = static_cast<QORVNFSIDMap*>(std::calloc(1, sizeof(QORVNFSIDMap)));
    if (!conf.idMap) {
        LOG_ERROR("Failed to allocate memory");
        return false;
    }
    conf.idMap->entries = BRIKCSzHashAlloc(kEntryCapacity);
    return conf.idMap->entries != nullptr;
}

bool ConfbkpNFSIdMapQuery(_tag_qorv_confbkp* h, QORVNFSIDMap& idMap) {
    if (!checkParameters(idMap.entries)) {
        return false;
    }
    if (!ConfBkpDBHasTable(h, kIdMapTable)) {
        return true;  // Older backups lack it.
    }
    const auto rows = query(h, Sql("SELECT * FROM '%q'", kIdMapTable));
    const auto entries = rows ? settingsIn(*rows) : std::nullopt;
    if (!entries) {
        return false;
    }
    for (const auto& [key, value] : *entries) {
        if (BRIKCSzHashSetValue(&idMap.entries, key.c_str(), value.c_str()) < 0) {
            LOG_ERROR("BRIKCSzHashSetValue Failed");
            return false;
        }
    }
    return true;
}

bool readFromSystem(Conf& conf) {
    QORVNFSConf live{};
    if (QORVNFSConfGet(&live) < 0) {
        LOG_ERROR("QORVNFSConfGet failed");
        return false;
    }
    if (!takeState(isUnitEnabled(kUnit), conf.isEnableNFS)) {
        return false;
    }
    copySettings(live, conf);
    return true;
}

bool ConfbkpNFSExportIDMap(_tag_qorv_confbkp* h) {
    const Owned<QORVNFSIDMap, QORVNFSIDMapFree> idMap(QORVNFSIDMapGet());
    if (!idMap) {
        LOG_ERROR("QORVNFSIDMapGet failed");
        return false;
    }
    StringList keys;
    if (BRIKCSzHashPairNum(idMap->entries) < 0 || BRIKCSzHashEnumKey(idMap->entries, keys.out()) < 0) {
        LOG_ERROR("BRIKCSzHashPairNum failed when get number of nfs idmap entry");
        return false;
    }
    SettingBatch settings;
    addSettings(settings, kIdMapRows, *idMap);
    SettingBatch entries(kIdMapTable);
    for (const char* key : keys) {
        if (const char* value = BRIKCSzHashGetValue(idMap->entries, key)) {
            entries.add(key, value);
        }
    }
    return writeRows(h, settings) && writeRows(h, entries);
}

bool QORVBackupNFSKerberosKeyBkp(_tag_qorv_confbkp* h) {
    if (!BRIKCFileExist(kNfsKeytabFile)) {
        return true;
    }
    const auto kerberos = supportsNfsKerberos();
    if (!kerberos.isFound()) {
        return kerberos.isKnown();
    }
    // A copy is packed: of a keytab that is a link, tar would store the link and not the keys.
    const std::string backupFolder = ConfBkpDirPathGet(h);
    const TemporaryFolder folder(backupFolder + "/keytab_XXXXXX");
    const std::string copy = folder.path() + '/' + kKeytabMember;
    const std::string archive = backupFolder + '/' + kKeytabArchive;
    if (!folder || !copyFile(kNfsKeytabFile, copy, kSecretFile) || ConfBkpTarDir(copy.c_str(), archive.c_str()) < 0) {
        LOG_ERROR("ConfBkpTarDir() %s failed.", kNfsKeytabFile);
        return false;
    }
    return true;
}

bool writeToBackup(_tag_qorv_confbkp* h, Conf& conf) {
    return writeSettings(h, kRows, conf) && OR_LOG(ConfbkpNFSExportIDMap(h), "ConfbkpNFSExportIDMap failed") &&
           OR_LOG(QORVBackupNFSKerberosKeyBkp(h), "QORVBackupNFSKerberosKeyBkp Failed!");
}

// The map names accounts as the backup knew them. One that the restore renamed to make room for an account of this
// system is known here by its new name, and the old one may well be that other account's. A principal never maps to
// one of the system's own accounts: that pair is left out.
bool mapAsHere(_tag_qorv_confbkp* h, QORVNFSIDMap& idMap) {
    assignText(idMap.nobodyUser, ConfBkpRestoreUserRenameGet(h, idMap.nobodyUser));
    assignText(idMap.nobodyGroup, ConfBkpRestoreGroupRenameGet(h, idMap.nobodyGroup));
    StringList principals;
    if (BRIKCSzHashEnumKey(idMap.entries, principals.out()) < 0) {
        LOG_PLATFORM_ERROR("BRIKCSzHashEnumKey failed");
        return false;
    }
    Owned<BRIKSZHASH, BRIKCSzHashFree> kept(BRIKCSzHashAlloc(kEntryCapacity));
    if (!kept) {
        LOG_PLATFORM_ERROR("BRIKCSzHashAlloc failed");
        return false;
    }
    for (const char* principal : principals) {
        const char* nameHere = ConfBkpRestoreUserRenameGet(h, BRIKCSzHashGetValue(idMap.entries, principal));
        const auto isSystem = accountsHere(*h).isSystem(kUsers, nameHere, "mapped to an NFS principal");
        if (isSystem.isUnknown()) {
            return false;
        }
        if (isSystem.isAbsent() && BRIKCSzHashSetValue(outPtr(kept), principal, nameHere) < 0) {
            LOG_ERROR("BRIKCSzHashSetValue Failed");
            return false;
        }
    }
    BRIKCSzHashFree(std::exchange(idMap.entries, kept.release()));
    return true;
}

// Clients that NFS does not know act as these accounts.
bool isAnonymousMappingHarmless(_tag_qorv_confbkp* h, const QORVNFSIDMap& idMap) {
    constexpr char kWould[] = "NFS's anonymous account";
    AccountsHere& here = accountsHere(*h);
    const Answer<> isSystemUser = here.isSystem(kUsers, idMap.nobodyUser, kWould);
    const Answer<> isSystemGroup = here.isSystem(kGroups, idMap.nobodyGroup, kWould);
    const FoundAccount group = here.byName(kGroups, idMap.nobodyGroup);
    const bool isAdministrators = group.isFound() && group->id == kAdministratorsGid;
    if (isAdministrators) {
        LOG_ERROR("The administrators group is not %s from a backup", kWould);
    }
    return isSystemUser.isAbsent() && isSystemGroup.isAbsent() && group.isKnown() && !isAdministrators;
}

bool applyToSystem(const Conf& conf) {
    if (!setUnitInGenerator(kUnit, conf.isEnableNFS)) {
        LOG_ERROR("Failed set NFS");
        return false;
    }
    QORVNFSConf settings{};
    copySettings(conf, settings);
    if (QORVNFSConfSet(&settings) < 0) {
        LOG_ERROR("QORVNFSConfSet failed");
        return false;
    }
    if (QORVNFSIDMapSet(kNfsIdMapFile, conf.idMap) < 0) {
        LOG_PLATFORM_ERROR("QORVNFSIDMapSet failed");
        return false;
    }
    return true;
}

// The backup's keytab, unpacked and checked before anything is changed. A backup without one had none to carry, so
// this system is then left without one too.
class BackupKeytab {
public:
    [[nodiscard]] bool unpack(const std::string& backupFolder) {
        const BackupEntry archive = findInBackup(backupFolder, kKeytabArchive);
        if (archive.isRefused() || archive.isAbsent()) {
            return archive.isAbsent();
        }
        // The archive gets an empty folder of its own. Beside the backup's other files it could replace them, and
        // tar would write through any link among them.
        _folder = std::make_unique<TemporaryFolder>(backupFolder + "/keytab_XXXXXX");
        const UnpackOptions bounds{.largestMembers = kKeytabArchiveMembers, .largestBytes = kLargestKeytab};
        if (!*_folder || unpackArchive(archive.path, _folder->path(), bounds) != Unpacked::Done) {
            LOG_ERROR("unTar %s failed.", archive.path.c_str());
            return false;
        }
        const BackupEntry keytab = findInBackup(_folder->path(), kKeytabMember);
        if (!keytab.isFile()) {
            LOG_ERROR("QORVNFSKeytabImport file %s/%s failed.", _folder->path().c_str(), kKeytabMember);
            return false;
        }
        _path = keytab.path;
        return true;
    }

    [[nodiscard]] bool install() const {
        if (_path.empty()) {
            return OR_LOG(QORVNFSKeytabRemove() >= 0, "QORVNFSKeytabRemove failed");
        }
        return OR_LOG(QORVNFSKeytabImport(_path.c_str()) >= 0, "QORVNFSKeytabImport file %s failed.", _path.c_str());
    }

private:
    std::unique_ptr<TemporaryFolder> _folder;
    std::string _path;
};

bool restore(_tag_qorv_confbkp* h, Conf& conf) {
    const auto kerberos = supportsNfsKerberos();
    if (kerberos.isUnknown() || !mapAsHere(h, *conf.idMap) || !isAnonymousMappingHarmless(h, *conf.idMap)) {
        return false;
    }
    BackupKeytab keytab;
    if (kerberos.isFound() && !keytab.unpack(ConfBkpDirPathGet(h))) {
        return false;
    }
    return applyToSystem(conf) && (kerberos.isAbsent() || keytab.install());
}

}  // namespace

Answer<> confbkp::supportsNfsKerberos(Where where) {
    const int supported = QORVNFSSupportKerberos();
    if (supported < 0) {
        LOG_PLATFORM_ERROR_AT(where, "QORVNFSSupportKerberos() failed");
        return Answer<>::unknown();
    }
    return Answer<>::of(supported != 0);
}

int QORVConfbkpNFSQuery(_tag_qorv_confbkp* h, ConfbkpNFSConf* conf) try {
    if (!checkParameters(h && conf) || (!conf->idMap && !allocateIdMap(*conf))) {
        return -1;
    }
    conf->readSize = kDefaultTransferSize;
    conf->writeSize = kDefaultTransferSize;
    conf->v4Enable = 0;
    conf->defUnixEnable = 1;

    const auto stored = loadSettings(h, "NFS_");
    if (!stored) {
        return -1;
    }
    QORVNFSIDMap& idMap = *conf->idMap;
    if (!allSucceeded({applySettings(*stored, kRows, *conf), applySettings(*stored, kIdMapRows, idMap)})) {
        return -1;
    }
    if (!ConfbkpNFSIdMapQuery(h, idMap)) {
        LOG_ERROR("Failed to ConfbkpNFSIdMapQuery!");
        return -1;
    }
    for (const auto& [text, byDefault] : kIdMapDefaults) {
        if (!(idMap.*text)) {
            assignText(idMap.*text, byDefault);
        }
    }
    return 0;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpNFSDestory(ConfbkpNFSConf* conf) {
    if (conf) {
        QORVNFSIDMapFree(std::exchange(conf->idMap, nullptr));
    }
    return releaseSettings(kRows, conf);
}

int QORVConfbkpNFSExport(_tag_qorv_confbkp* h) {
    return exportRecord<Conf>(h, readFromSystem, writeToBackup);
}

int QORVConfbkpNFSImport(_tag_qorv_confbkp* h) {
    return importRecord<ScopedRecord<Conf, QORVConfbkpNFSDestory>>(h, QORVConfbkpNFSQuery,
                                                                   "Failed to QORVConfbkpNFSQuery!", restore);
}
