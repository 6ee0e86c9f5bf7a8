#include <filesystem>

#include <qorvconf-backup/record_stream.h>
#include <qorvconf-backup/service/group.h>
#include <qorvconf-backup/service/user.h>

#include "support/accounts.h"
#include "support/old_stream.h"

namespace {

using standin::putGroup;
using standin::putUser;
using testing::Pair;

using OldAccounts = OnFactoryAppliance;

std::string backupOf(const std::vector<OldUser>& users, const std::vector<OldGroup>& groups) {
    return folderWithStream(
        streamOf(record(kRecordUsers, 7, usersBody(7, users)) + record(kRecordGroups, 1, groupsBody(groups))));
}

RestoreOutcome restoreAccounts(const std::string& path, bool overwrite) {
    return restore(path, {.services = {"user", "group"}, .overwrite = overwrite, .fast = true});
}

Handle onRecord(long id, int version, const std::string& body, bool overwrite = false, bool withIds = false) {
    const std::string folder = folderWithStream(streamOf(record(id, version, body)));
    if (withIds) {
        runSql(folder + "/_Qorv_UserBkp.db",
               "create table user_id_tb(name TEXT, uid INTEGER, gid INTEGER);"
               "create table group_id_tb(name TEXT, gid INTEGER)");
    }
    Handle h(ConfBkpAllocV1V2(folder.c_str(), overwrite), QORVConfbkpClose);
    EXPECT_EQ(ConfBkpGetNextFd(h.get(), &id), 0);
    return h;
}

TEST_F(OldAccounts, WithoutIdsTheyAreRestoredByName) {
    const standin::User admin = userNamed("admin");
    putUser({.name = "Bob", .id = 1040, .gid = 65536});
    putGroup({"crew", 65540});
    putGroup({"users", kUsersGid, AUTH_LOCAL, "", {"Bob"}});
    const std::string folder = backupOf({{"admin"}, {"guest"}, {"bob"}, {"http"}, {"dave"}},
                                        {{"users", 100, {"dave"}}, {"crew", 70000, {"http", "bob"}}, {"empty", 70001}});
    ASSERT_EQ(restoreAccounts(folder + "/configbackup.kfg", true).result, ConfigRestore::kOk) << systemLog();

    EXPECT_THAT(addedUsers(), ElementsAre("http_1=1026", "dave=1027", "bob=1040"));
    EXPECT_TRUE(userNamed("bob") == (standin::User{"bob", 1040, AUTH_LOCAL, 100, "restored", "restored@example.com", "",
                                                   "hash-bob", "LM", "NT", -1, false}));
    EXPECT_EQ(userNamed("guest").passwordHash, "hash-guest");
    standin::User described = admin;
    described.description = "restored";
    EXPECT_TRUE(userNamed("admin") == described) << "the operator keeps the password, admin the mail and shell";

    EXPECT_THAT(addedGroups(), ElementsAre("empty=65536", "crew=65540"));
    EXPECT_THAT(groupNamed("crew").members, ElementsAre("http_1", "bob"));
    EXPECT_THAT(groupNamed("users").members, ElementsAre("bob"));
    EXPECT_EQ(groupNamed("users").description, "restored");
    EXPECT_THAT(accountEvents(), ElementsAre("1 0x12100057 [User] [http] [http_1]"));
}

TEST_F(OldAccounts, ByNameTheSystemsOwnAccountsAndTheOperatorAreLeftAlone) {
    standin::User alice{"alice", 1026};
    standin::setPassword(alice, "salt", "secret");
    putUser(alice);
    putGroup({"administrators", kAdministratorsGid, AUTH_LOCAL, "", {"admin", "alice"}});
    const Texts users = heldUsers();
    const Texts groups = heldGroups();
    const std::string folder =
        backupOf({{"ALICE"}, {"alice"}, {"root"}}, {{"root", 0, {"guest"}}, {"Administrators", 101, {"alice"}}});
    const RestoreChoice choice{.services = {"user", "group"}, .overwrite = true, .fast = true, .user = "alice"};
    ASSERT_EQ(restore(folder + "/configbackup.kfg", choice).result, ConfigRestore::kOk) << systemLog();

    EXPECT_TRUE(standin::logsIn("alice", "secret")) << "every row of the operator is left out";
    EXPECT_EQ(heldUsers()[0], users[0]) << "root";
    EXPECT_THAT(addedUsers(), ElementsAre("alice=1026", "root_1=1027"));
    EXPECT_EQ(userNamed("root_1").passwordHash, "hash-root");
    EXPECT_EQ(heldGroups()[0], groups[0]) << "root";
    EXPECT_THAT(addedGroups(), ElementsAre("root_1=65536"));
    EXPECT_TRUE(groupNamed("administrators") ==
                (standin::Group{"administrators", kAdministratorsGid, AUTH_LOCAL, "restored", {"alice", "admin"}}));

    const std::string twice = backupOf({{"dave"}, {"dave"}}, {{"crew", 70000}, {"crew", 70001}});
    EXPECT_THAT(restoreAccounts(twice + "/configbackup.kfg", true).failedServices, ElementsAre("user", "group"));
    EXPECT_THAT(addedUsers(), ElementsAre("alice=1026", "root_1=1027"));
    EXPECT_THAT(addedGroups(), ElementsAre("root_1=65536"));
}

TEST_F(OldAccounts, WithAUserDatabaseTheyAreRestoredById) {
    putUser({"bob", 1040});
    const std::string folder = backupOf({{"bob"}, {"cms"}}, {{"crew", 70000, {"bob", "cms"}}});
    const std::string database = folder + "/_Qorv_UserBkp.db";
    runSql(database, R"(create table user_id_tb(name TEXT, uid INTEGER, gid INTEGER);
                        create table group_id_tb(name TEXT, gid INTEGER);
                        create table user_app_privilege_tb(username TEXT, appname TEXT);
                        insert into user_id_tb values('bob', 1030, 70000); insert into group_id_tb values('crew', 70000))");
    EXPECT_THAT(restoreAccounts(folder, false).failedServices, ElementsAre("user")) << "one user has no id";
    EXPECT_THAT(addedUsers(), ElementsAre("bob=1040"));

    runSql(database, "insert into user_id_tb values('cms', 50000, 100)");
    ASSERT_EQ(restoreAccounts(folder, true).result, ConfigRestore::kOk) << systemLog();
    EXPECT_THAT(addedUsers(), ElementsAre("bob=1030", "bob_1=1040"));
    EXPECT_EQ(userNamed("bob").gid, 70000);
    EXPECT_EQ(userNamed("bob").passwordHash, "hash-bob");
    EXPECT_THAT(addedGroups(), ElementsAre("crew=70000"));
    EXPECT_THAT(groupNamed("crew").members, ElementsAre("bob"));

    const std::string twice = backupOf({{"bob"}, {"bob"}}, {{"crew", 70000}, {"band", 70000}});
    std::filesystem::copy_file(database, twice + "/_Qorv_UserBkp.db");
    EXPECT_THAT(restoreAccounts(twice, true).failedServices, ElementsAre("user", "group"));
    runSql(database, "update user_id_tb set uid = 1030 where name = 'cms'");
    const RestoreOutcome repeated = restoreAccounts(folder, true);
    EXPECT_EQ(repeated.result, ConfigRestore::kFailed);
    EXPECT_EQ(repeated.errCode, 2) << "an id twice is refused before anything is written";
    EXPECT_THAT(repeated.failedServices, IsEmpty());
    EXPECT_THAT(addedUsers(), ElementsAre("bob=1030", "bob_1=1040"));
    EXPECT_THAT(addedGroups(), ElementsAre("crew=70000"));
}

TEST_F(OldAccounts, WithoutOverwriteNamesThatExistAreSkipped) {
    putUser({"eve@example.com", 1000001, AUTH_LDAP});
    const Handle h =
        onRecord(kRecordUsers, 7, usersBody(7, {{"GUEST", 1}, {"zed", 2}, {"eve@example.com", 3}, {"amy", 4}}));
    ASSERT_EQ(QORVSysbkpUserImport(h.get()), 0);
    BRIKSZLIST* names = nullptr;
    unsigned* words = nullptr;
    ASSERT_EQ(ConfBkpUserOldAppPrivListGet(h.get(), &names, &words), 0);
    ASSERT_THAT(textsOf(names), ElementsAre("zed", "amy"));
    EXPECT_THAT(std::vector(words, words + 2), ElementsAre(2, 4));

    const Handle groups = onRecord(kRecordGroups, 1, groupsBody({{"Administrators", 101}, {"crew", 70000}}));
    ASSERT_EQ(QORVSysbkpGroupImport(groups.get()), 0);
    EXPECT_THAT(groupNamed("administrators").members, ElementsAre("admin"));
    EXPECT_THAT(addedGroups(), ElementsAre("crew=65536"));
}

TEST_F(OldAccounts, TheVersionOfAUserRecordDecidesOnItsFields) {
    for (const auto& [version, expiryDay, mayChangePassword, word] :
         {std::tuple{2, -1, true, -1}, {3, -1, false, -1}, {5, -1, false, -1}, {6, 0, false, -1}, {7, 0, false, 9}}) {
        SCOPED_TRACE(version);
        const Handle h = onRecord(kRecordUsers, version, usersBody(version, {{"dave", 9, 0}, {"eve", 9, 77}}), true);
        ASSERT_EQ(QORVSysbkpUserImport(h.get()), 0);
        EXPECT_EQ(userNamed("dave").expiryDay, expiryDay);
        EXPECT_EQ(userNamed("dave").mayChangePassword, mayChangePassword);
        EXPECT_EQ(userNamed("eve").expiryDay, 77);
        BRIKSZLIST* names = nullptr;
        unsigned* words = nullptr;
        ASSERT_EQ(ConfBkpUserOldAppPrivListGet(h.get(), &names, &words), 0);
        EXPECT_EQ(static_cast<int>(words[0]), word);
    }
}

TEST_F(OldAccounts, ARecordThatCannotBeReadInFullWritesNothing) {
    const std::string users = usersBody(7, {{"dave"}, {"eve"}});
    for (size_t size = 0; size < users.size(); size += 7) {
        EXPECT_EQ(QORVSysbkpUserImport(onRecord(kRecordUsers, 7, users.substr(0, size)).get()), -1) << size;
    }
    const std::string groups = groupsBody({{"crew", 70000}, {"band", 70001, {"admin", "guest"}}});
    for (size_t size = 0; size < groups.size(); size += 7) {
        EXPECT_EQ(QORVSysbkpGroupImport(onRecord(kRecordGroups, 1, groups.substr(0, size)).get()), -1) << size;
    }
    for (const long count : {-1L, 0x7FFFFFFFL}) {
        EXPECT_EQ(QORVSysbkpUserImport(onRecord(kRecordUsers, 7, numberValue(count)).get()), -1);
        EXPECT_EQ(QORVSysbkpGroupImport(onRecord(kRecordGroups, 1, numberValue(count)).get()), -1);
    }
    EXPECT_THAT(addedUsers(), IsEmpty());
    EXPECT_THAT(addedGroups(), IsEmpty());
    EXPECT_THAT(events(), testing::AllOf(Not(IsEmpty()), testing::Each("3 0x12100014")));
}

TEST_F(OldAccounts, LimitsGoByName) {
    const std::string users = usersBody(7, {{"ADMIN"}, {"dave"}, {"eve"}});
    const std::string groups = groupsBody({{"users", 7}, {"crew", 100}, {"band", 101}});
    for (const auto& [capacity, result] : {std::pair{4, 0}, {3, 1}}) {
        setCapacity("maxaccounts", std::to_string(capacity).c_str());
        setCapacity("maxgroups", std::to_string(capacity).c_str());
        EXPECT_THAT(limitCheck(ConfbkpUserLimitCheckV1, onRecord(kRecordUsers, 7, users)), Pair(result, capacity));
        EXPECT_THAT(limitCheck(ConfbkpGroupLimitCheckV1, onRecord(kRecordGroups, 1, groups)), Pair(result, capacity));
    }
    EXPECT_EQ(QORVSysbkpUserImport(onRecord(kRecordUsers, 7, users).get()), -1);
    EXPECT_EQ(QORVSysbkpGroupImport(onRecord(kRecordGroups, 1, groups).get()), -1);
    EXPECT_THAT(addedUsers(), IsEmpty());
    EXPECT_THAT(addedGroups(), ElementsAre("crew=65536"));
    EXPECT_THAT(events(), ElementsAre("3 0x12100052 [eve]", "3 0x12100053 [band]", "3 0x12100014"));
}

TEST_F(OldAccounts, TheAdministratorsOfARecordAreChecked) {
    putUser({"deputy", 1040});
    const auto isLost = [](const OldGroup& group, bool overwrite, bool withIds = false) {
        return QORVConfbkpGroupNotAdminV2(onRecord(kRecordGroups, 1, groupsBody({group}), overwrite, withIds).get(),
                                          "deputy");
    };
    EXPECT_EQ(isLost({"administrators", 101, {"guest"}}, true), 1);
    EXPECT_EQ(isLost({"administrators", 101, {"guest"}}, false), 0);
    EXPECT_EQ(isLost({"administrators", 101, {"Deputy"}}, true), 0);
    EXPECT_EQ(isLost({"crew", 70000}, true), 0);
    EXPECT_EQ(isLost({"Administrators", 70000, {"guest"}}, true), 1) << "the name decides without ids";
    EXPECT_EQ(isLost({"admins", 101, {"guest"}}, true, true), 1) << "the id decides with them";
    EXPECT_EQ(isLost({"administrators", 70000, {"guest"}}, true, true), 0);
}

}  // namespace
