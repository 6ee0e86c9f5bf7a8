#include <strings.h>

#include <algorithm>
#include <string_view>

#include <qorv/user.h>

#include <qorvconf-backup/service/cifs.h>

#include "run/before_restore.h"
#include "settings/settings_record.h"
#include "util/answer.h"
#include "util/features.h"
#include "util/outcome.h"
#include "util/strings.h"
#include "util/system.h"

using namespace confbkp;

namespace {

constexpr char kUnit[] = "pkg-qorvsamba-smbd";
constexpr char kMaxProtocolKey[] = "max protocol";
constexpr char kMinProtocolKey[] = "min protocol";
constexpr char kLocalMasterKey[] = "local master";
constexpr char kTransferLogKey[] = "smbxferlog";
constexpr size_t kValueSize = 128;

constexpr char kSmb1[] = "NT1";
constexpr char kSmb2LargeMtu[] = "SMB2_10";
constexpr char kSmb3[] = "SMB3";

constexpr uint32_t kEventWinsOff = 0x11800501;
constexpr uint32_t kEventWinsFromDhcp = 0x11800502;
constexpr uint32_t kEventWinsSet = 0x11800503;
constexpr uint32_t kEventOptionOn = 0x11800508;
constexpr uint32_t kEventOptionOff = 0x11800509;
constexpr uint32_t kGuestOpenedEvents[] = {0x11800e0a, 0x11800e03};

// The highest protocol has three rows, from the oldest to the newest, so that older systems can read a backup too.
constexpr char kSmb2Row[] = "CIFS_SMB2";
constexpr char kMaxProtocolRow[] = "CIFS_Max_Protocol";
constexpr char kMaxProtocolV2Row[] = "CIFS_Max_Protocol_v2";

using Conf = ConfbkpCIFSConf;
using Advanced = QORVSMBAdvConf;

template <auto member>
constexpr auto advanced = field<&Conf::advConf, member>;

constexpr SettingRow<Conf> kGeneralRows[] = {
    {"CIFS_Enable_Win_File_Service", &Conf::isEnableWinFileService},
    {"CIFS_WinsServer", &Conf::winsServer},
    {"CIFS_Optimize_DB", advanced<&Advanced::optimizeDb>},
    {"CIFS_Enable_Local_Master_Browser", &Conf::isEnableLocalMasterBrowser},
    {"CIFS_Enable_Transfer_Log", &Conf::isEnableTransferLog},
    {"CIFS_Symlinks", advanced<&Advanced::symlinks>},
    {"CIFS_Widelinks", advanced<&Advanced::widelinks>},
    {"CIFS_Msdfs", advanced<&Advanced::msdfs>},
    {"CIFS_Enable_Vetofiles", advanced<&Advanced::enableVetoFiles>},
    {"CIFS_Vetofiles", advanced<&Advanced::vetoFiles>},
    {"CIFS_Level", advanced<&Advanced::level>},
    {"CIFS_DIR_Sort", advanced<&Advanced::dirSort>},
    {"CIFS_Reset_On_Zero_Vc", advanced<&Advanced::resetOnZeroVc>},
};

constexpr SettingRow<Conf> kOptionRows[] = {
    {"CIFS_Min_Protocol", field<&Conf::minProtocol>},
    {kMaxProtocolV2Row, field<&Conf::maxProtocol>},
    {"CIFS_UnixMask", advanced<&Advanced::unixMask>},
    {"CIFS_Encry_Transpose", advanced<&Advanced::encryptTransport>},
    {"CIFS_Disable_Shadow_Copy", advanced<&Advanced::disableShadowCopy>, [] { return supportsSnapshots().isFound(); }},
    {"CIFS_Strict_Allocate", advanced<&Advanced::strictAllocate>},
    {"CIFS_Wildcard_Search", advanced<&Advanced::wildcardSearch>},
    {"CIFS_Durable_Handles", advanced<&Advanced::durableHandles>},
    {"CIFS_SMB2_Leases", advanced<&Advanced::smb2Leases>},
    {"CIFS_Btrfs_Clone", advanced<&Advanced::btrfsClone>, legacyRow},
    {"CIFS_Qorv_Catia", advanced<&Advanced::catia>},
    {"CIFS_Delete_Veto_Files", advanced<&Advanced::deleteVetoFiles>},
    {"CIFS_Enable_Server_Signing", advanced<&Advanced::serverSigning>},
    {"CIFS_Fruit_Locking", advanced<&Advanced::fruitLocking>},
    {"CIFS_Access_Based_Share_Enum", advanced<&Advanced::accessBasedShareEnum>},
};

constexpr SettingRow<Conf> kTransferLogRows[] = {
    {"CIFS_Transferlog_Create", advanced<&Advanced::logCreate>},
    {"CIFS_Transferlog_Write", advanced<&Advanced::logWrite>},
    {"CIFS_Transferlog_Move", advanced<&Advanced::logMove>},
    {"CIFS_Transferlog_Delete", advanced<&Advanced::logDelete>},
    {"CIFS_Transferlog_Read", advanced<&Advanced::logRead>},
    {"CIFS_Transferlog_Rename", advanced<&Advanced::logRename>},
    {"CIFS_Transferlog_PermissionChange", advanced<&Advanced::logPermissionChange>},
};

// The highest protocol by the two older rows.
std::string olderMaxProtocol(const std::vector<StoredSetting>& stored) {
    std::string protocol;
    for (const auto& [key, value] : stored) {
        if (key == kMaxProtocolRow) {
            return value;
        }
        if (key == kSmb2Row) {
            protocol = storedInt(value.c_str(), kSmb2Row) != 0 ? kSmb2LargeMtu : kSmb1;
        }
    }
    return protocol;
}

// Before the operations could be chosen, a transfer log recorded all of them.
void completeOlderTransferLog(const std::vector<StoredSetting>& stored, Conf& conf) {
    const auto isOperation = [](const StoredSetting& setting) {
        return std::ranges::any_of(kTransferLogRows, [&](const auto& row) { return setting.key == row.key; });
    };
    if (conf.isEnableTransferLog == 1 && std::ranges::none_of(stored, isOperation)) {
        for (const auto& row : kTransferLogRows) {
            static_cast<void>(row.of(conf).assign("1", row.key));  // a number field, which takes any value
        }
    }
}

// A configuration that does not state the protocol stands for the oldest, so there is always one unless it cannot
// be read, which is logged.
Answer<std::string> currentProtocol(const char* key) {
    char protocol[kValueSize] = "";
    const int found = BRIKCFileGetSectionValue(kSmbConfig, kSmbGlobalSection, key, protocol, sizeof protocol);
    if (found < 0) {
        LOG_PLATFORM_ERROR("Failed to get %s info from smb.conf.", key);
        return Answer<std::string>::unknown();
    }
    return Answer<std::string>::found(found > 0 ? protocol : kSmb1);
}

// Yes when the setting is "yes"; could not tell, logged, when it cannot be read.
Answer<> isSettingOn(const char* path, const char* key, const char* failure) {
    const Answer<std::string> value = readSetting(path, key);
    if (value.isUnknown()) {
        LOG_ERROR("%s", failure);
        return Answer<>::unknown();
    }
    return Answer<>::of(isYes(value));
}

Answer<> isLocalMasterOn() {
    return isSettingOn(kSmbConfig, kLocalMasterKey, "Failed to get samba local master browser info.");
}

Answer<> isTransferLogOn() {
    return isSettingOn(kSystemSettings, kTransferLogKey, "Failed to get enable smb transfer log info.");
}

bool readFromSystem(Conf& conf) {
    if (!takeState(isUnitEnabled(kUnit), conf.isEnableWinFileService)) {
        return false;
    }
    char winsServer[kValueSize] = "";
    if (QORVWinsGet(winsServer, sizeof winsServer) != 0) {
        LOG_ERROR("Failed to get wins server");
        return false;
    }
    assignText(conf.winsServer, winsServer);
    const auto maxProtocol = currentProtocol(kMaxProtocolKey);
    const auto minProtocol = maxProtocol.isKnown() ? currentProtocol(kMinProtocolKey) : maxProtocol;
    if (minProtocol.isUnknown()) {
        return false;
    }
    assignText(conf.maxProtocol, *maxProtocol);
    assignText(conf.minProtocol, *minProtocol);

    const Answer<> localMaster = isLocalMasterOn();
    const Answer<> transferLog = localMaster.isKnown() ? isTransferLogOn() : localMaster;
    if (transferLog.isUnknown()) {
        return false;
    }
    conf.isEnableLocalMasterBrowser = localMaster.isFound();
    conf.isEnableTransferLog = transferLog.isFound();
    if (QORVSMBAdvConfGet(&conf.advConf) < 0) {
        LOG_ERROR("Failed to get samba advance info.");
        return false;
    }
    // Asked here, so that its row is written or left out on a known answer, which is kept.
    return supportsSnapshots().isKnown();
}

bool writeBackupRows(_tag_qorv_confbkp* h, Conf& conf) {
    const std::string maxProtocol = conf.maxProtocol;
    SettingBatch batch;
    addSettings(batch, kGeneralRows, conf);
    batch.add(kSmb2Row, maxProtocol != kSmb1);
    batch.add(kMaxProtocolRow, maxProtocol == kSmb3 ? kSmb2LargeMtu : maxProtocol);
    addSettings(batch, kOptionRows, conf);
    addSettings(batch, kTransferLogRows, conf);
    if (!batch.write(h)) {
        LOG_ERROR("CIFS DB insert failed!");
        return false;
    }
    return true;
}

// A step of the import whose row an older backup lacks is skipped and logged as failed, but does not fail the import.
using enum StepResult;

// Whether an option is to be switched, and what follows the switch done. A restore that died may have switched it
// and not yet done what follows, so it is done unless the option is as the backup has it both now and as it was before
// the first of the restores since the last one that ended.
Answer<> needsSwitching(const char* key, const Answer<>& isOn, bool on) {
    const Answer<> before = isOn.isKnown() ? stateBeforeRestore(key, isOn.isFound()) : Answer<>::unknown();
    if (before.isUnknown()) {
        return Answer<>::unknown();
    }
    return Answer<>::of(isOn.isFound() != on || before.isFound() != on);
}

StepResult resultOf(const Answer<>& needed) {
    return needed.isUnknown() ? StepResult::Failed : StepResult::Done;
}

void reportOption(const char* name, bool on) {
    raiseEvent({EventLevel::Notice, on ? kEventOptionOn : kEventOptionOff, name});
}

StepResult CIFSWindowsFileServiceRestore(const Conf& conf) {
    const bool on = conf.isEnableWinFileService;
    // A state that cannot be read is neither on nor off, so the unit is then switched in any case.
    if (const Answer<> isEnabled = isUnitEnabled(kUnit);
        (isEnabled.isUnknown() || isEnabled.isFound() != on) && !setUnitInGenerator(kUnit, on)) {
        LOG_ERROR("Failed to save runsamba info to qorvinfo.conf.");
        return Failed;
    }
    return Done;
}

uint32_t winsEvent(const char* server) {
    if (!*server) {
        return kEventWinsOff;
    }
    const Answer<std::string> origin = readSetting(kSystemSettings, "wins");
    if (origin.isUnknown()) {
        LOG_TRACE("BRIKCFileGetKeyValue() failed, qorverr=[0x%04X %s:%d]", PLATFORM_ERROR);
    }
    return strcasecmp(origin.valueOr("").c_str(), "dhcp") == 0 ? kEventWinsFromDhcp : kEventWinsSet;
}

StepResult CIFSWinsServerRestore(const Conf& conf) {
    if (!checkParameters(conf.winsServer)) {
        return Skipped;
    }
    char current[kValueSize] = "";
    if (QORVWinsGet(current, sizeof current) != 0) {
        LOG_ERROR("Failed to get wins server.");
        return Failed;
    }
    // The server is set by what the appliance holds. A restore that died may have set it and not yet said so, so the
    // change is also told when the server was another before the first of the restores since the last one that ended.
    const auto before = stateBeforeRestore("wins server", std::string(current));
    if (!before) {
        return Failed;
    }
    const bool isSet = std::string_view(current) == conf.winsServer;
    if (!isSet && QORVWinsSet(conf.winsServer) != 0) {
        LOG_ERROR("Failed to set wins server.");
        return Failed;
    }
    if (!isSet || *before != conf.winsServer) {
        raiseEvent({EventLevel::Notice, winsEvent(conf.winsServer), conf.winsServer});
    }
    return Done;
}

// A protocol that cannot be read is written in any case.
StepResult restoreProtocol(const char* key, const char* protocol) {
    const Answer<std::string> current = currentProtocol(key);
    if (!(current.isFound() && *current == protocol) &&
        BRIKCFileSetSectionValue(kSmbConfig, kSmbGlobalSection, key, protocol) < 0) {
        LOG_ERROR("Failed to save %s info to smb.conf.", key);
        return Failed;
    }
    return Done;
}

StepResult CIFSSMB2AndLargeMTURestore(const Conf& conf) {
    return checkParameters(*conf.maxProtocol) ? restoreProtocol(kMaxProtocolKey, conf.maxProtocol) : Skipped;
}

StepResult CIFSSMBMinProtocol(const Conf& conf) {
    return *conf.minProtocol ? restoreProtocol(kMinProtocolKey, conf.minProtocol) : Done;
}

// The local master browser serves its list of machines to a guest without a password.
bool openGuestAccount(BRIKUSERSHADOW* shadow, BRIKCMRESULT** refusals) {
    Owned<QORVUSER, QORVUserFree> guest;
    if (QORVUserGet(kGuestName, outPtr(guest)) < 0) {
        LOG_ERROR("Failed to get GUEST info.");
        return false;
    }
    if (BRIKUserShadowPasswordSet(shadow, "") < 0) {
        LOG_ERROR("Failed to set shadow password.");
        return false;
    }
    if (BRIKUserShadowExpiryDaySet(shadow, kNeverExpires) < 0) {
        LOG_ERROR("Failed to set shadow expiry day.");
        return false;
    }
    if (QORVLocalAccountUserSetOne(guest->name, guest.get(), shadow, refusals) < 0) {
        LOG_ERROR("Failed to set GUEST account!");
        return false;
    }
    for (const uint32_t event : kGuestOpenedEvents) {
        raiseEvent({EventLevel::Notice, event, kGuestName});
    }
    return true;
}

StepResult CIFSLocalMasterBrowserRestore(const Conf& conf) {
    Owned<BRIKCMRESULT, BRIKCMResultFree> refusals(BRIKCMResultAlloc());
    Owned<BRIKUSERSHADOW, BRIKUserShadowFree> shadow;
    if (!refusals || BRIKUserShadowAlloc(outPtr(shadow), 1) < 0) {
        LOG_PLATFORM_ERROR("Failed to allocate the records of an account");
        return Failed;
    }
    const bool on = conf.isEnableLocalMasterBrowser;
    const Answer<> needed = needsSwitching("smb local master browser", isLocalMasterOn(), on);
    if (!needed.isFound()) {
        return resultOf(needed);
    }
    if (QORVWinsSetGlobalSectionKey(kLocalMasterKey, on ? "yes" : "no") < 0) {
        LOG_ERROR("Failed to save info to smb.conf.");
        return Failed;
    }
    reportOption("Local Master Browser", on);
    LOG_TRACE("WARRING : enable LMB also need to enable guest with no passwd.");
    return !on || openGuestAccount(shadow.get(), outPtr(refusals)) ? Done : Failed;
}

StepResult CIFSTransferLogRestore(const Conf& conf) {
    const bool on = conf.isEnableTransferLog;
    const Answer<> needed = needsSwitching("smb transfer log", isTransferLogOn(), on);
    if (!needed.isFound()) {
        return resultOf(needed);
    }
    if (!setSystemFlag(kTransferLogKey, on)) {
        LOG_ERROR("Failed to set SMB Log info.");
        return Failed;
    }
    reportOption("Enable SMB Log", on);
    return Done;
}

StepResult CIFSAdvOptRestore(const Conf& conf) {
    return QORVSMBAdvConfSet(conf.advConf, kSmbFileServiceOptions) < 0 ? Failed : Done;
}

struct Step {
    const char* name;
    StepResult (*run)(const Conf&);
};

constexpr Step kSteps[] = {
    {"CIFSWindowsFileServiceRestore", CIFSWindowsFileServiceRestore},
    {"CIFSWinsServerRestore", CIFSWinsServerRestore},
    {"CIFSSMB2AndLargeMTURestore", CIFSSMB2AndLargeMTURestore},
    {"CIFSSMBMinProtocol", CIFSSMBMinProtocol},
    {"CIFSLocalMasterBrowserRestore", CIFSLocalMasterBrowserRestore},
    {"CIFSTransferLogRestore", CIFSTransferLogRestore},
    {"CIFSAdvOptRestore", CIFSAdvOptRestore},
};

bool applyToSystem(const Conf& conf) {
    Outcome outcome;
    for (const Step& step : kSteps) {
        if (outcome.note(step.run(conf)) != Done) {
            LOG_ERROR("%s() Failed!", step.name);
        }
    }
    return outcome.succeeded();
}

using ScopedConf = ScopedRecord<Conf, QORVConfbkpCIFSDestory>;

}  // namespace

int QORVConfbkpCIFSQuery(_tag_qorv_confbkp* h, ConfbkpCIFSConf* conf) try {
    if (!checkParameters(h && conf)) {
        return -1;
    }
    const auto stored = loadSettings(h, "CIFS_", {.badRowMessage = " Failed to get cifs config info from import DB "});
    if (!stored) {
        return -1;
    }
    *conf = {};
    // The newest row, where there is one, replaces this.
    assignText(conf->maxProtocol, olderMaxProtocol(*stored));
    if (!allSucceeded({applySettings(*stored, kGeneralRows, *conf), applySettings(*stored, kOptionRows, *conf),
                       applySettings(*stored, kTransferLogRows, *conf)})) {
        return -1;
    }
    completeOlderTransferLog(*stored, *conf);
    return 0;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpCIFSDestory(ConfbkpCIFSConf* conf) {
    return releaseSettings(kGeneralRows, conf);
}

int QORVConfbkpCIFSExport(_tag_qorv_confbkp* h) {
    return exportRecord<ScopedConf>(h, readFromSystem, writeBackupRows);
}

int QORVConfbkpCIFSImport(_tag_qorv_confbkp* h) {
    return importRecord<ScopedConf>(h, QORVConfbkpCIFSQuery, "Failed to QORVConfbkpCIFSQuery!", applyToSystem);
}
