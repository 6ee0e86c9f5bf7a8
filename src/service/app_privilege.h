// The readers of application privileges, one for each layout in which backups have stored them.
//
// A reader reads an account's rules before it drops those that the account has here, so that rules which cannot be read
// cost none. After one account's failure it goes on with the others, and gives false at the end.
#pragma once

#include <list>
#include <string>

#include <qorvconf-backup/handle.h>

#include "service/app_privilege_rules.h"

namespace QORV::Backup {

class AppPrivilege {
public:
    explicit AppPrivilege(_tag_qorv_confbkp* h) : _handle(h) {}
    AppPrivilege(const AppPrivilege&) = delete;
    AppPrivilege& operator=(const AppPrivilege&) = delete;

    /// The local accounts are those that were restored through the handle.
    virtual bool localUserImport() = 0;
    virtual bool localGroupImport() { return true; }
    virtual bool domainLdapImport() { return true; }
    virtual ~AppPrivilege() = default;

protected:
    /// True for admin and guest, whose rules no backup changes.
    static bool shouldSkipLocalUser(const char* name);
    static bool shouldSkipLocalUser(unsigned uid);

    /// Appends the applications that a new user may use.
    bool defaultAppGet(std::list<std::string>& apps);
    /// The backup application once went by the privilege for rsync: appends a copy of such a rule in its own name.
    static bool copyRsyncRuleToVersion(BRIKCDLIST* rules, const QORV_APPPRIV_RULE* rule);

    /// Appends rules that allow the listed applications and deny the default ones that are not listed.
    bool addAdvanceRuleByOldList(unsigned uid, BRIKSZLIST* apps, BRIKCDLIST* rules);
    /// Stores those rules beside the user's others, or in their place.
    bool userPrivilegeAddByUid(unsigned uid, BRIKSZLIST* apps);
    bool userPrivilegeSetByName(const char* name, BRIKSZLIST* apps);

    /// Drops the rules of this system's domain and LDAP accounts.
    static bool domainLdapRemove(bool users, bool groups);

    _tag_qorv_confbkp* const _handle;

private:
    static bool _appendOldRule(unsigned uid, const char* app, bool isAllowed, BRIKCDLIST* rules);

    std::list<std::string> _defaultApps;
    bool _defaultAppsLoaded = false;
};

/// A privilege mask in each user's record of the stream.
class AppPrivilegeV1 : public AppPrivilege {
public:
    using AppPrivilege::AppPrivilege;

    bool localUserImport() override;
};

/// A row for each user name and allowed application.
class AppPrivilegeV2 : public AppPrivilege {
public:
    using AppPrivilege::AppPrivilege;

    bool localUserImport() override;

    /// In place of an application: the user may use the default ones.
    static constexpr char kDefaultApps[] = "default";

protected:
    /// The applications that the user may use; NULL on failure.
    virtual confbkp::AppList userQueryByName(const char* name);
    confbkp::AppList userQueryByTableByName(const char* name, const char* table, const char* nameColumn,
                                            const char* appColumn);

    /// A user who does not exist here is no failure.
    bool userImportByName(const char* backupName, const char* localName);
    bool userImportByName(const char* name) { return userImportByName(name, name); }
};

/// The same in another table, which also holds domain and LDAP users.
class AppPrivilegeV3 : public AppPrivilegeV2 {
public:
    using AppPrivilegeV2::AppPrivilegeV2;

    /// Some backups of this layout have no table of privileges: they hold none, and nothing is restored from them.
    bool localUserImport() override;
    bool domainLdapImport() override;

protected:
    confbkp::AppList userQueryByName(const char* name) override;
};

/// The same for local users, and a row for each uid with all its applications.
class AppPrivilegeV4Basic : public AppPrivilegeV3 {
public:
    using AppPrivilegeV3::AppPrivilegeV3;

    static constexpr char kUidTable[] = "confbkp_app_privilege_uid_tb";

    bool domainLdapImport() override;

private:
    bool _importRow(const char* uid, const char* apps);
};

/// A row for each rule.
class AppPrivilegeV4Advanced : public AppPrivilege {
public:
    using AppPrivilege::AppPrivilege;

    bool localUserImport() override;
    bool localGroupImport() override;
    bool domainLdapImport() override;

protected:
    /// Appends the backup's rules of one account, which may be none.
    virtual bool advanceRullQuery(unsigned id, RULE_TYPE type, BRIKCDLIST* rules);
    /// Hands each of those rules, just as it is stored, to take.
    bool readRules(unsigned id, RULE_TYPE type, const confbkp::RuleVisitor& take);

    bool distinctIdQuery(RULE_TYPE type, std::list<unsigned>& ids);
    /// Both leave an account alone whose origin is not in the mask.
    bool userImportById(unsigned uid, AUTH_TYPE mask) { return _importById(RULE_USER, uid, mask); }
    bool groupImportById(unsigned gid, AUTH_TYPE mask) { return _importById(RULE_GROUP, gid, mask); }

private:
    confbkp::PrivilegeRules _rulesOf(RULE_TYPE type, unsigned id);
    bool _importById(RULE_TYPE type, unsigned id, AUTH_TYPE mask);
    bool _importDefaultRules();
    bool _findDirectoryAccounts(RULE_TYPE type, std::list<unsigned>& ids);
};

/// The same, from a system whose backup application has rules of its own.
class AppPrivilegeV5 : public AppPrivilegeV4Advanced {
public:
    using AppPrivilegeV4Advanced::AppPrivilegeV4Advanced;

protected:
    bool advanceRullQuery(unsigned id, RULE_TYPE type, BRIKCDLIST* rules) override;
};

}  // namespace QORV::Backup
