#include <qorv/domain.h>
#include <qorv/home.h>
#include <qorv/ldap.h>
#include <qorv/system.h>

#include <qorvconf-backup/service/homeservice.h>
#include <qorvconf-backup/utility.h>

#include "settings/settings_record.h"
#include "util/features.h"
#include "util/outcome.h"
#include "util/share_ref.h"
#include "util/strings.h"
#include "util/system.h"

using namespace confbkp;

namespace {

using Conf = ConfbkpHomeServiceConf;

constexpr int kErrBadSharePath = 0x9A00;

constexpr SettingRow<Conf> kRows[] = {
    {"Homeservice_isEnableHomeService", &Conf::isEnableHomeService},
    {"Homeservice_volumeID", &Conf::volumeID},
    {"Homeservice_isIncludeLDAPUser", &Conf::isIncludeLDAPUser},
    {"Homeservice_isIncludeDomainUser", &Conf::isIncludeDomainUser},
    {"Homeservice_isEnableRecycleBin", &Conf::isEnableRecycleBin},
    {"Homeservice_volumePath", +[](Conf& conf) { return SettingField(conf.volumePath); }},
};

bool readSwitch(AUTH_TYPE origin, int& isOn, const char* failure) {
    const Answer<std::string> stated = readSetting(kSystemSettings, homeServiceKey(origin));
    if (stated.isUnknown()) {
        LOG_ERROR("%s", failure);
    }
    isOn = isYes(stated);
    return stated.isKnown();
}

bool readFromSystem(Conf& conf) {
    const auto found = lookUpShare(kHomesShare);
    if (!found) {
        return false;
    }
    if (const ShareRef& homes = *found) {
        QORVVolumeNumber volume{};
        if (VolumePathParse(homes->path, &volume) < 0) {
            LOG_ERROR("Fail to parse homes path info");
            return false;
        }
        conf.volumeID = volume.id;
        assignText(std::span(conf.volumePath), volume.id > 0 ? homes->path : "");
    }
    conf.isEnableRecycleBin = QORVRecycleHomeShareStatusGet();
    return readSwitch(AUTH_LOCAL, conf.isEnableHomeService, "Fail to get Home service enable") &&
           readSwitch(AUTH_LDAP, conf.isIncludeLDAPUser, "Fail to get LDAPUserHome service enable") &&
           readSwitch(AUTH_DOMAIN, conf.isIncludeDomainUser, "Fail to get DomainUserHome service enable");
}

// The backup's volume when this system has it, else the first that can hold homes.
std::optional<std::string> chooseVolume(const Conf& conf) {
    const std::string path = *conf.volumePath ? conf.volumePath : "/volume" + std::to_string(conf.volumeID);
    const auto wanted = volumeOfPath(path.c_str());
    if (!wanted) {
        return std::nullopt;
    }
    if (wanted->empty()) {
        LOG_ERROR("path parse error, maybe [%s] does not exist on this KX.", path.c_str());
    }
    auto listed = mountedVolumes();
    if (!listed || !*listed) {
        LOG_ERROR("Fail to enum volumeID");
        return std::nullopt;
    }
    VolumeList volumes = std::move(*listed);
    if (ConfBkpVolumeFSFilter(outPtr(volumes)) < 0) {
        LOG_ERROR("ConfBkpVolumeFSFilter failed");
        return std::nullopt;
    }
    if (!volumes) {
        LOG_ERROR("no supported volume");
        return std::nullopt;
    }
    for (const auto* volume = volumes.get(); volume; volume = volume->pNext) {
        if (wanted == volume->info.mountPath) {
            return volume->info.mountPath;
        }
    }
    return volumes->info.mountPath;
}

bool enableLocalHomes(const Conf& conf) {
    int isOn = 0;
    if (!readSwitch(AUTH_LOCAL, isOn, "get SZK_USER_HOME failed")) {
        return false;
    }
    auto volume = chooseVolume(conf);
    if (!volume || isOn) {
        return volume.has_value();
    }
    const auto found = lookUpShare(kHomesShare);
    if (!found) {
        return false;
    }
    if (const ShareRef& homes = *found) {
        volume = volumeOfPath(homes->path);
        if (volume && volume->empty()) {
            LOG_ERROR("share path parse error");
            return false;
        }
    }
    if (!volume) {
        return false;
    }
    if (QORVUserHomeEnablePure(volume->c_str(), AUTH_LOCAL, 0, 0) < 0) {
        LOG_ERROR("Failed QORVUserHomeEnablePure");
        return false;
    }
    return true;
}

// The homes of a directory service's users are local from now on.
bool dropRemoteHomes() {
    constexpr char kRemoteHomesKey[] = "remote_userhome";
    constexpr char kDirectoryHomes[] = "/var/services/dirhomes";
    if (BRIKCINFORemoveKey(kRemoteHomesKey) < 0) {
        LOG_ERROR("Failed to remove '%s' [0x%04X %s:%d]", kRemoteHomesKey, PLATFORM_ERROR);
        return false;
    }
    unlink(kDirectoryHomes);
    if (symlink("/volume1/@fake_home_link", kDirectoryHomes) != 0) {
        LOG_ERROR("Failed to create fake home link '%s', %m", kDirectoryHomes);
        return false;
    }
    return true;
}

bool HomeServiceTypeEnable(AUTH_TYPE origin) {
    int isOn = 0;
    if (!readSwitch(origin, isOn, "Fail to get the home service of a directory's users")) {
        return false;
    }
    if (isOn) {
        return true;
    }
    const ShareRef homes = findShare(kHomesShare);
    if (!homes) {
        LOG_ERROR("Failed to get share '%s' [0x%04X %s:%d]", kHomesShare, PLATFORM_ERROR);
        return false;
    }
    const auto volume = volumeOfPath(homes->path);
    if (!volume) {
        return false;
    }
    if (volume->empty()) {
        BRIKCErrSetEx(kErrBadSharePath, SourceName(Where()).text, __LINE__);
        return false;
    }
    return QORVUserHomeEnablePure(volume->c_str(), origin, 0, 0) >= 0 && dropRemoteHomes();
}

// None of this needs the directory's server, so a failure is the routine's.
bool setDirectoryHomes(AUTH_TYPE origin, bool on) {
    if (on ? !HomeServiceTypeEnable(origin) : QORVUserHomeDisablePure(origin) < 0) {
        LOG_ERROR("Fail to %s the homes of %s users", on ? "enable" : "disable",
                  origin == AUTH_DOMAIN ? "domain" : "LDAP");
        return false;
    }
    return true;
}

bool applyToSystem(const Conf& conf) {
    if (!conf.isEnableHomeService) {
        if (QORVUserHomeDisable() < 0) {
            LOG_ERROR("fail to QORVUserHomeDisable");
            return false;
        }
        return true;
    }
    if (!enableLocalHomes(conf)) {
        LOG_ERROR("fail to EnableHomeService homeservice conf form db");
        return false;
    }
    Outcome outcome;
    if (const Answer<> domain = isSupported("supportdomain"); !domain.isAbsent()) {
        outcome.note(domain.isFound() &&
                     setDirectoryHomes(AUTH_DOMAIN, conf.isIncludeDomainUser && QORVWinsIsJoined()));
    }
    if (const Answer<> ldap = isSupported("supportldap"); !ldap.isAbsent()) {
        outcome.note(ldap.isFound() && setDirectoryHomes(AUTH_LDAP, conf.isIncludeLDAPUser && QORVLDAPIsBinded()));
    }
    if (QORVRecycleHomeShareStatusSet(conf.isEnableRecycleBin) < 0) {
        LOG_ERROR("fail to QORVRecycleHomeShareStatusSet");
        outcome.fail();
    }
    return outcome.succeeded();
}

}  // namespace

int QORVConfbkpHomeServiceQuery(_tag_qorv_confbkp* h, ConfbkpHomeServiceConf* conf) {
    return queryRecord(h, conf, "Homeservice", kRows);
}

int QORVConfbkpHomeServiceExport(_tag_qorv_confbkp* h) {
    return exportRecord<Conf>(h, readFromSystem, tableWriter(kRows));
}

int QORVConfbkpHomeServiceImport(_tag_qorv_confbkp* h) try {
    if (!h) {
        LOG_ERROR("Bad parameter");
        return -1;
    }
    Conf conf{};
    if (QORVConfbkpHomeServiceQuery(h, &conf) < 0) {
        LOG_ERROR("fail to query homeservice conf form db");
        return -1;
    }
    return applyToSystem(conf) ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}
