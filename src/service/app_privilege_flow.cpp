#include <qorvconf-backup/service/app_privilege.h>

#include "confbkp_handle.h"
#include "service/app_privilege.h"
#include "settings/settings_record.h"
#include "util/backup_path.h"
#include "util/system.h"

using namespace confbkp;

namespace QORV::Backup {
namespace {

constexpr int kUnknownBuild = -1;

struct ImportStep {
    const char* service;
    bool (AppPrivilege::*run)();
    const char* name;
};

constexpr ImportStep kLocalUserStep{"user", &AppPrivilege::localUserImport, "localUserImport"};
constexpr ImportStep kImportSteps[] = {
    kLocalUserStep,
    {"group", &AppPrivilege::localGroupImport, "localGroupImport"},
    {"workgroup_domain_ldap", &AppPrivilege::domainLdapImport, "domainLdapImport"},
};

// Before that build the application was open to everyone, so an older backup has no rule that says so.
struct DefaultRule {
    int build;
    const char* app;
};

constexpr DefaultRule kDefaultRules[] = {{8427, "QORV.Desktop"}, {7100, "QORV.VNT.PostwareServer.Instance"}};

// NULL on failure.
CString joinAddresses(const BRIKSZLIST* addresses) {
    const auto items = itemsOf(addresses);
    CString text;
    size_t size = 0;
    if (BRIKCStrJoin(items.data(), static_cast<int>(items.size()), kAddressSeparator, outPtr(text), &size) < 0) {
        LOG_PLATFORM_ERROR("BRIKCStrJoin() failed");
        return nullptr;
    }
    return text;
}

bool exportRule(_tag_qorv_confbkp* h, const QORV_APPPRIV_RULE& rule) {
    const CString allow = joinAddresses(rule.allow);
    const CString deny = joinAddresses(rule.deny);
    if (!allow || !deny) {
        return false;
    }
    const Sql insert("insert into %s values(%d,%u,'%q','%q','%q')", kPrivilegeRuleTable, static_cast<int>(rule.type),
                     rule.id, rule.app, allow.get(), deny.get());
    if (std::string reason; !tryExecute(h, insert, reason)) {
        LOG_ERROR("Cann't insert data: %s %s", insert.c_str(), reason.c_str());
        return false;
    }
    return true;
}

bool advanced_app_privilege_export(_tag_qorv_confbkp* h) {
    const PrivilegeRules rules = storedRules();
    return rules && forEachRule(rules.get(), [h](const QORV_APPPRIV_RULE& rule) { return exportRule(h, rule); });
}

// A backup that states no build is older than any. Nothing when the file is there but cannot be read: which default
// rules it lacks is then unknown.
std::optional<int> buildNumberOf(_tag_qorv_confbkp* h) {
    if (const BackupEntry info = findInBackup(ConfBkpDirPathGet(h), kInfoFile); info.isFile()) {
        const Answer<std::string> build = readSetting(info.path, "hvn_buildnumber");
        if (build.isFound()) {
            return storedInt(build->c_str(), "hvn_buildnumber");
        }
        if (build.isUnknown()) {
            LOG_PLATFORM_ERROR("get hvn version failed");
            return std::nullopt;
        }
    }
    LOG_ERROR("get hvn version failed");
    return kUnknownBuild;
}

// NULL when the backup's format cannot be read: an older layout's reader would take its tables for something else.
std::unique_ptr<AppPrivilege> chooseReader(_tag_qorv_confbkp* h) {
    const int version = ConBkpKfgVersionGet(h);
    if (version < 0) {
        LOG_ERROR("get kfg version failed");
        return nullptr;
    }
    if (version > 4) {
        return std::make_unique<AppPrivilegeV5>(h);
    }
    if (ConfBkpDBHasTable(h, kPrivilegeRuleTable)) {
        return std::make_unique<AppPrivilegeV4Advanced>(h);
    }
    if (ConfBkpDBHasTable(h, AppPrivilegeV4Basic::kUidTable)) {
        return std::make_unique<AppPrivilegeV4Basic>(h);
    }
    return std::make_unique<AppPrivilegeV3>(h);
}

std::unique_ptr<AppPrivilege> chooseOldReader(_tag_qorv_confbkp* h) {
    if (ConfBkpHasDb(h)) {
        return std::make_unique<AppPrivilegeV2>(h);
    }
    return std::make_unique<AppPrivilegeV1>(h);
}

bool runStep(const ImportStep& step, AppPrivilege& reader) {
    if (!(reader.*step.run)()) {
        LOG_ERROR("%s() failed!", step.name);
        return false;
    }
    return true;
}

bool allowEveryone(const char* app) {
    const PrivilegeRule rule(BRIKAppPrivRuleAlloc());
    if (!rule) {
        LOG_ERROR("BRIKAppPrivRuleAlloc failed.[0x%04X %s:%d]", PLATFORM_ERROR);
        return false;
    }
    rule->type = RULE_DEFAULT;
    assignText(rule->app, app);
    if (BRIKCSzListPush(&rule->allow, kAnyAddress) < 0) {
        LOG_ERROR("BRIKCSzListPush failed.[0x%04X %s:%d]", PLATFORM_ERROR);
        return false;
    }
    if (BRIKAppPrivRuleSetOne(rule.get()) < 0) {
        LOG_ERROR("BRIKAppPrivRuleSetOne failed.[0x%04X %s:%d]", PLATFORM_ERROR);
        return false;
    }
    return true;
}

bool addDefaultRules(int backupBuild) {
    for (const auto& [build, app] : kDefaultRules) {
        if (backupBuild < build && !allowEveryone(app)) {
            LOG_ERROR("add default app[%s] priv failed", app);
            return false;
        }
    }
    return true;
}

}  // namespace

int QORVConfbkpAppPrivilegeExport(_tag_qorv_confbkp* h) try {
    if (!checkParameters(h)) {
        return -1;
    }
    if (!advanced_app_privilege_export(h)) {
        LOG_ERROR("advanced_app_privilege_export() failed");
        return -1;
    }
    return 0;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpAppPrivilegeImport(_tag_qorv_confbkp* h) try {
    if (!checkParameters(h)) {
        return -1;
    }
    const std::optional<int> build = buildNumberOf(h);
    const auto reader = chooseReader(h);
    if (!reader) {
        return -1;
    }
    bool hasAccounts = false;
    for (const ImportStep& step : kImportSteps) {
        if (ConfBkpIsRstService(h, step.service)) {
            hasAccounts = true;
            if (!runStep(step, *reader)) {
                return -1;
            }
        }
    }
    return !hasAccounts || (build && addDefaultRules(*build)) ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpAppPrivilegeImportV1V2(_tag_qorv_confbkp* h) try {
    return checkParameters(h) && runStep(kLocalUserStep, *chooseOldReader(h)) ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}

}  // namespace QORV::Backup
