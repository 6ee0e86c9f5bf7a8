#include <qorv/app_privilege.h>
#include <qorv/keyfile.h>
#include <standin/accounts.h>

#include <qorvconf-backup/routine.h>

#include "support/backup.h"
#include "support/old_stream.h"

using QORV::Backup::ConfbkpOPGet;

namespace {

constexpr char kDirectory[] = "workgroup_domain_ldap";
const std::string kTable = "confbkp_app_advanced_privilege_tb";
const std::string kBackupApp = "QORV.VNT.Vaultkeeper.Instance";

const Texts kSampleRules{"0|1026|QORV.Rsync|192.0.2.0/24,2001:db8::7|", "0|1027|QORV.FTP||0.0.0.0",
                         "1|65536|QORV.FileBrowser|0.0.0.0|198.51.100.9", "2|0|QORV.Desktop|0.0.0.0|"};

constexpr uid_t kDomainUser = 3000001;
constexpr uid_t kLdapUser = 1000001;
constexpr gid_t kLdapGroup = 2000001;

Texts rulesHere(const std::string& condition = "1") {
    return Backup::ofRoutine("app_privilege").sql("select * from " + kTable + " where " + condition);
}

// An account's rules as "+app" where it may use the application from anywhere, and "-app" where it may not.
Texts appsOf(unsigned id) {
    return Backup::ofRoutine("app_privilege")
        .sql(
            "select case AllowIP || '/' || DenyIP when '0.0.0.0/' then '+' when '/0.0.0.0' then '-' else '?' end || App "
            "from " +
            kTable + " where ID = " + std::to_string(id));
}

// A rule that no backup holds.
void addStaleRule(RULE_TYPE type, unsigned id) {
    char app[] = "Stale";
    const List allow{"0.0.0.0"};
    const QORV_APPPRIV_RULE rule{type, id, app, allow, nullptr};
    ASSERT_EQ(BRIKAppPrivRuleSetOne(&rule), 0);
}

struct AppPrivileges : OnSampleAppliance {
    void SetUp() override {
        OnSampleAppliance::SetUp();
        backup = Backup::ofRoutine("user");
        for (const char* routine : {"group", kDirectory, "app_privilege"}) {
            ASSERT_EQ(backup->exportRoutine(routine), 0);
        }
        standin::putUser({.name = "CORP\\dana", .id = kDomainUser, .origin = AUTH_DOMAIN});
        standin::putUser({.name = "erin@example.com", .id = kLdapUser, .origin = AUTH_LDAP});
        standin::putGroup({.name = "sales@example.com", .id = kLdapGroup, .origin = AUTH_LDAP});
    }

    void setInfo(const char* key, const char* value) const {
        BRIKCFileSetKeyValue((backup->folder() + "/config_info").c_str(), key, value, nullptr);
    }

    void addRules(const std::string& values) const { backup->sql("insert into " + kTable + " values " + values); }

    void useNameList(const std::string& values) const {
        setInfo("conf_version", "3");
        backup->sql("drop table " + kTable +
                    "; create table confbkp_app_privilege_tb(user_name TEXT, app_name TEXT);"
                    "insert into confbkp_app_privilege_tb values " +
                    values);
    }

    void useUidList(const std::string& values) const {
        useNameList("('alice', 'QORV.FTP')");
        setInfo("conf_version", "4");
        backup->sql(
            "create table confbkp_app_privilege_uid_tb(uid INTEGER, app_name TEXT);"
            "insert into confbkp_app_privilege_uid_tb values " +
            values);
    }

    // Restores the chosen local accounts and gives the result of restoring the privileges after them.
    int import(const Texts& services, const char* failingCall = nullptr) const {
        const Handle h(ConfBkpAllocV3(backup->folder().c_str(), List(services), 1), QORVConfbkpClose);
        for (const std::string& service : services) {
            if (service == "user" || service == "group") {
                EXPECT_EQ(ConfbkpOPGet(service.c_str())->importFn(h.get()), 0) << systemLog();
            }
        }
        if (failingCall) {
            failCall(failingCall, {.times = 1});
        }
        return ConfbkpOPGet("app_privilege")->importFn(h.get());
    }

    std::optional<Backup> backup;
};

TEST_F(AppPrivileges, GoOutAndComeBackWithTheirAccounts) {
    EXPECT_EQ(backup->sql("select * from " + kTable), kSampleRules);
    becomeFactoryAppliance();
    ASSERT_THAT(rulesHere(), IsEmpty());
    const RestoreChoice choice{.services = {"user", "group", "app_privilege", "pure"}};
    EXPECT_EQ(restore(backup->archive(), choice).result, ConfigRestore::kOk);
    EXPECT_EQ(rulesHere(), kSampleRules);
}

TEST_F(AppPrivileges, EachChoiceReplacesTheRulesOfItsOwnAccountsOnly) {
    backup->sql("delete from " + kTable + " where Type = 2");
    addRules("(0, 1024, 'A', '', ''), (0, 3000001, 'A', '', ''), (1, 2000001, 'A', '', ''), (0, 3999999, 'A', '', '')");
    const std::pair<RULE_TYPE, unsigned> owners[] = {
        {RULE_USER, kAdminUid}, {RULE_USER, 1028},        {RULE_USER, kLdapUser}, {RULE_USER, 3888888},
        {RULE_GROUP, 65537},    {RULE_GROUP, kLdapGroup}, {RULE_DEFAULT, 0},
    };
    const std::pair<const char*, std::vector<unsigned>> cases[] = {
        {"share", {}}, {"user", {1028}}, {"group", {65537, 0}}, {kDirectory, {kLdapUser, kLdapGroup}}};
    for (const auto& [service, cleared] : cases) {
        for (const auto& [type, id] : owners) {
            addStaleRule(type, id);
        }
        ASSERT_EQ(import({service}), 0) << service;
        for (const auto& [type, id] : owners) {
            EXPECT_EQ(std::ranges::count(appsOf(id), "+Stale"), !std::ranges::count(cleared, id)) << service << id;
        }
    }
    EXPECT_THAT(rulesHere("App = 'A'"), ElementsAre("0|3000001|A||", "1|2000001|A||"));
}

TEST_F(AppPrivileges, AnOlderRuleTableGivesTheBackupApplicationTheRulesOfRsync) {
    addRules("(2, 0, 'QORV.Rsync', '', '10.0.0.1')");
    setInfo("conf_version", "4");
    ASSERT_EQ(import({"user", "group"}), 0);
    EXPECT_THAT(rulesHere("App = '" + kBackupApp + "'"),
                ElementsAre("0|1026|" + kBackupApp + "|192.0.2.0/24,2001:db8::7|", "2|0|" + kBackupApp + "||10.0.0.1"));
    EXPECT_THAT(rulesHere("App = 'QORV.Rsync'"), testing::SizeIs(2));
}

TEST_F(AppPrivileges, WhatWasOpenToEveryoneInTheBackupsBuildIsOpenedAgain) {
    backup->sql("delete from " + kTable);
    const Texts both{"+QORV.Desktop", "+QORV.VNT.PostwareServer.Instance"};
    const std::pair<const char*, Texts> cases[] = {
        {"7099", both}, {"7100", {"+QORV.Desktop"}}, {"8426", {"+QORV.Desktop"}}, {"8427", {}}};
    for (const auto& [build, apps] : cases) {
        setInfo("hvn_buildnumber", build);
        ASSERT_EQ(import({"group"}), 0);
        EXPECT_EQ(appsOf(0), apps) << build;
    }
    BRIKCFileRemoveKey((backup->folder() + "/config_info").c_str(), "hvn_buildnumber");
    ASSERT_EQ(import({"share"}), 0);
    EXPECT_THAT(appsOf(0), IsEmpty());
    EXPECT_EQ(import({"user"}, "BRIKAppPrivRuleSetOne"), -1);
    ASSERT_EQ(import({"user"}), 0);
    EXPECT_EQ(appsOf(0), both);

    // A build that cannot be read is not taken for an old one.
    setInfo("hvn_buildnumber", "8427");
    failCall("BRIKCFileGetKeyValue", {.argument = "hvn_buildnumber"});
    EXPECT_EQ(import({"group"}), -1);
    releaseCall("BRIKCFileGetKeyValue");
    EXPECT_THAT(appsOf(0), IsEmpty());
}

TEST_F(AppPrivileges, ANameListAllowsWhatItHoldsAndDeniesTheOtherDefaults) {
    useNameList(R"(('alice', 'QORV.Rsync'), ('alice', 'Extra'), ('o''neil', 'Extra'), ('o''neil', 'default'),
        ('admin', 'Extra'), ('CORP\dana', 'Extra'), ('erin@example.com', 'Extra'), ('gone@example.com', 'Extra'))");
    addStaleRule(RULE_USER, 1026);
    addStaleRule(RULE_USER, kDomainUser);
    ASSERT_EQ(import({"user", "group", kDirectory}), 0);
    EXPECT_THAT(appsOf(1026), ElementsAre("+Extra", "-QORV.FTP", "-QORV.FileBrowser", "+QORV.Rsync", '+' + kBackupApp));
    EXPECT_THAT(appsOf(1027), ElementsAre("-QORV.FTP", "-QORV.FileBrowser", "-QORV.Rsync", '-' + kBackupApp));
    EXPECT_THAT(appsOf(1029), ElementsAre("+QORV.FTP", "+QORV.FileBrowser", "+QORV.Rsync", '+' + kBackupApp));
    EXPECT_THAT(appsOf(kAdminUid), IsEmpty());
    EXPECT_THAT(appsOf(kLdapUser), Contains("+Extra"));
    EXPECT_THAT(appsOf(kDomainUser), IsEmpty()) << "the backed-up appliance was in no domain";

    backup->set("LDAP_isEnableLDAP", "0");
    backup->set("Ad_isDomain", "1");
    ASSERT_EQ(import({kDirectory}), 0);
    EXPECT_THAT(appsOf(kDomainUser), Contains("+Extra"));
    EXPECT_THAT(appsOf(kLdapUser), IsEmpty());
}

TEST_F(AppPrivileges, AUidListAddsToTheRulesOfEveryUserWhoExistsHere) {
    useUidList("(1026, 'Extra'), (3000001, 'Extra:QORV.FTP'), (1024, 'Extra'), (3999999, 'Extra'), ('7x', 'Extra')");
    addStaleRule(RULE_USER, 1026);
    addStaleRule(RULE_USER, kDomainUser);
    ASSERT_EQ(import({kDirectory}), 0);
    EXPECT_THAT(rulesHere("App in ('Extra', 'Stale')"),
                ElementsAre("0|1026|Extra|0.0.0.0|", "0|1026|Stale|0.0.0.0|", "0|3000001|Extra|0.0.0.0|"));
    EXPECT_THAT(appsOf(kDomainUser),
                ElementsAre("+Extra", "+QORV.FTP", "-QORV.FileBrowser", "-QORV.Rsync", '-' + kBackupApp));
}

TEST_F(AppPrivileges, TheOldestFormatHasAMaskAndTheNextANameList) {
    const auto user = [](const std::string& name, int mask) {
        return textValue(name) + textValue("$1$salt$hash") + textValue("") + textValue(kNoSmbHash) +
               textValue(kNoSmbHash) + numberValue(-1) + numberValue(mask) + textValue("") + numberValue(0);
    };
    // The system's own account keeps the name "http", so the backup's user of that name is renamed.
    const std::string stream =
        streamOf(record(0x100, 7, numberValue(3) + user("guest", 1) + user("http", 0b0101) + user("yves", -1)));
    const auto appsByName = [](const char* name) { return appsOf(standin::findUser(name).value().id); };
    const RestoreChoice choice{.services = {"user", "group"}, .overwrite = true};

    becomeFactoryAppliance();
    ASSERT_EQ(restore(folderWithStream(stream), choice).result, ConfigRestore::kOk) << systemLog();
    EXPECT_THAT(appsByName("http_1"),
                ElementsAre("+QORV.AudioPlayer", "+QORV.FTP", "-QORV.FileBrowser", "-QORV.Rsync", '-' + kBackupApp));
    EXPECT_THAT(appsByName("yves"), ElementsAre("+QORV.FTP", "+QORV.FileBrowser", "+QORV.Rsync", '+' + kBackupApp));
    EXPECT_THAT(rulesHere("ID in (0, 1023, 1025)"), IsEmpty());

    becomeFactoryAppliance();
    const std::string folder = folderWithStream(stream);
    runSql(folder + "/_Qorv_UserBkp.db", R"(
        create table user_id_tb(name TEXT, uid INTEGER, gid INTEGER); create table group_id_tb(name TEXT, gid INTEGER);
        insert into user_id_tb values('guest', 1025, 100), ('http', 1030, 100), ('yves', 1031, 100);
        create table user_app_privilege_tb(username TEXT, appname TEXT);
        insert into user_app_privilege_tb values('guest', 'Extra'), ('http', 'QORV.FileBrowser'))");
    ASSERT_EQ(restore(folder, choice).result, ConfigRestore::kOk) << systemLog();
    EXPECT_THAT(appsByName("http_1"), ElementsAre("-QORV.FTP", "+QORV.FileBrowser", "-QORV.Rsync", '-' + kBackupApp));
    EXPECT_THAT(rulesHere("ID in (0, 1023, 1025)"), IsEmpty());
}

TEST_F(AppPrivileges, ANameListThatSomeBackupsLackMeansNoStoredPrivileges) {
    for (const std::string version : {"3", "4"}) {
        SetUp();
        useUidList("(3000001, 'Extra')");
        setInfo("conf_version", version.c_str());
        backup->sql("drop table confbkp_app_privilege_tb");
        if (version == "3") {
            backup->sql("drop table confbkp_app_privilege_uid_tb");
        }
        addStaleRule(RULE_USER, 1026);
        const Texts before = appsOf(1026);
        EXPECT_EQ(import({"user", "group", kDirectory}), 0) << version;
        EXPECT_EQ(appsOf(1026), before) << version;
    }
    EXPECT_THAT(appsOf(kDomainUser),
                ElementsAre("+Extra", "-QORV.FTP", "-QORV.FileBrowser", "-QORV.Rsync", '-' + kBackupApp));
}

// The platform keeps an application's rules under its name, so a rule of one that cannot be a name is left out, and
// the account's other rules still come back.
TEST_F(AppPrivileges, AnApplicationIsAPlainName) {
    const struct {
        std::function<void()> edit;
        const char* service;
        Texts apps;
    } cases[] = {
        {[this] { addRules("(0, 1026, '../../../etc/x', '0.0.0.0', ''), (0, 1026, '-x', '0.0.0.0', '')"); },
         "user",
         {"?QORV.Rsync"}},
        {[this] { addRules("(2, 0, 'a/b', '0.0.0.0', ''), (2, 0, '..', '0.0.0.0', '')"); }, "group", {"+QORV.Desktop"}},
        {[this] { useNameList("('alice', '../x'), ('alice', 'Extra')"); },
         "user",
         {"+Extra", "-QORV.FTP", "-QORV.FileBrowser", "-QORV.Rsync", '-' + kBackupApp}},
        {[this] { useUidList("(1026, 'Extra:../x:.')"); },
         kDirectory,
         {"+Extra", "-QORV.FTP", "-QORV.FileBrowser", "-QORV.Rsync", '-' + kBackupApp}},
    };
    for (const auto& [edit, service, apps] : cases) {
        SCOPED_TRACE(service);
        SetUp();
        edit();
        EXPECT_EQ(import({service}), 0);
        EXPECT_EQ(appsOf(std::string_view(service) == "group" ? 0 : 1026), apps);
        EXPECT_THAT(rulesHere("App like '%/%' or App like '-%' or App = '..' or App = '.'"), IsEmpty());
        EXPECT_THAT(systemLog(), HasSubstr("is not a plain name"));
    }
}

TEST_F(AppPrivileges, RulesThatCannotBeReadStayAsTheyAreAndFailTheRoutine) {
    const struct {
        std::function<void()> damage;
        const char* service;
        RULE_TYPE type;
        unsigned id;
    } cases[] = {
        {[this] { addRules("(0, 1026, 'A', NULL, '')"); }, "user", RULE_USER, 1026},
        {[this] { addRules("(1, 65536, NULL, '', '')"); }, "group", RULE_GROUP, 65536},
        {[this] { addRules("(2, 0, 'A', '', NULL)"); }, "group", RULE_DEFAULT, 0},
        {[this] { addRules("(2, 0, 'A', 'no address', '')"); }, "group", RULE_DEFAULT, 0},
        {[this] { addRules("(1, 2000001, 'A', NULL, '')"); }, kDirectory, RULE_GROUP, kLdapGroup},
        {[this] { addRules("(1, '7x', 'A', '', '')"); }, kDirectory, RULE_USER, kLdapUser},
        {[this] { backup->sql("drop table " + kTable); }, "user", RULE_USER, 1026},
        {[this] { useNameList("('alice', 'A'); alter table confbkp_app_privilege_tb rename user_name to nobody"); },
         "user", RULE_USER, 1026},
        {[this] { useNameList("('alice', 'A'), ('alice', NULL)"); }, "user", RULE_USER, 1026},
        {[this] { useNameList("('erin@example.com', 'A'), ('erin@example.com', NULL)"); }, kDirectory, RULE_USER,
         kLdapUser},
        {[this] { useUidList("(1000001, NULL)"); }, kDirectory, RULE_USER, kLdapUser},
    };
    for (const auto& [damage, service, type, id] : cases) {
        SCOPED_TRACE(testing::Message() << service << ' ' << id);
        SetUp();
        damage();
        addStaleRule(type, id);
        const Texts before = appsOf(id);
        EXPECT_EQ(import({service}), -1);
        EXPECT_EQ(appsOf(id), before);
    }
}

TEST_F(AppPrivileges, AFailureOfTheStoreIsReportedAndCostsNoOtherAccountItsRules) {
    for (const char* call : {"BRIKAppPrivRuleList", "BRIKCDListForEach", "BRIKCStrJoin"}) {
        failCall(call, {.times = 1});
        EXPECT_EQ(Backup::withoutRows().exportRoutine("app_privilege"), -1) << call;
    }
    EXPECT_EQ(backup->exportRoutine("app_privilege"), -1) << "the rows are there already";

    for (const char* call : {"QORVUserGetByUID", "BRIKAppPrivUserDel", "BRIKAppPrivRuleSet"}) {
        addStaleRule(RULE_USER, 1027);
        EXPECT_EQ(import({"user"}, call), -1) << call;
        EXPECT_THAT(appsOf(1027), ElementsAre("-QORV.FTP")) << call;
    }
    for (const char* call : {"BRIKAppPrivGroupDel", "BRIKAppPrivRuleDefaultGet", "BRIKAppPrivRuleDel"}) {
        EXPECT_EQ(import({"group"}, call), -1) << call;
    }
}

}  // namespace
