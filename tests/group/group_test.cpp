#include <qorvconf-backup/service/group.h>

#include "support/accounts.h"

namespace {

using standin::putGroup;
using standin::putUser;
using testing::Pair;

using GroupExport = OnSampleAppliance;

struct Groups : OnFactoryAppliance {
    ConfigRestore::ErrorCode restoreAccounts(bool overwrite) const {
        return restoreOnly(backup, {"user", "group"}, overwrite).result;
    }

    Texts conflicts(bool overwrite) const {
        return pairsFrom(
            [&](BRIKSZHASH** out) { return QORVConfbkpGroupConflictList(backup.open(overwrite).get(), out); });
    }

    const Backup backup = Backup::withoutRows();
};

TEST_F(GroupExport, GroupsComeBackByIdWithMembersAndDelegations) {
    const Backup backup = Backup::ofRoutine("user");
    ASSERT_EQ(backup.exportRoutine("group"), 0);
    EXPECT_THAT(backup.sql("select name, gid from confbkp_group_tb"),
                ElementsAre("users|100", "administrators|101", "staff|65536", "media|65537", "l'équipe|65538"));
    std::vector<standin::Group> before;
    for (const std::string& name : backup.sql("select name from confbkp_group_tb")) {
        before.push_back(groupNamed(name));
    }

    becomeFactoryAppliance();
    ASSERT_EQ(restoreOnly(backup, {"user", "group"}, true).result, ConfigRestore::kOk) << systemLog();
    for (const standin::Group& group : before) {
        EXPECT_TRUE(groupNamed(group.name) == group) << group.name;
    }
    EXPECT_THAT(groupNamed("staff").members, ElementsAre("alice", "bob", "o'neil"));
    EXPECT_THAT(delegations("group"), ElementsAre("65536=system_monitoring"));
}

TEST_F(GroupExport, OnlyAVanishedGroupIsPassedOver) {
    failCall("QORVGroupGet", {.error = kErrNoSuchGroup, .argument = "staff"});
    failCall("QORVGroupDescGet", {.error = kErrNoSuchGroup, .argument = "media"});
    EXPECT_THAT(Backup::ofRoutine("group").sql("select * from confbkp_group_tb where gid > 101"),
                ElementsAre("l'équipe|65538|L'équipe de nuit"));
    releaseCall("QORVGroupGet");
    releaseCall("QORVGroupDescGet");

    for (const char* call : {"QORVGroupGet", "QORVGroupDescGet", "BRIKGroupEnum", "QORVActionPrivGet"}) {
        failCall(call);
        EXPECT_EQ(Backup::withoutRows().exportRoutine("group"), -1) << call;
        releaseCall(call);
    }
    for (const std::string table : {"confbkp_group_tb", "confbkp_group_member_list_tb"}) {
        const Backup backup = Backup::withoutRows();
        backup.sql("drop table " + table);
        EXPECT_EQ(backup.exportRoutine("group"), -1) << table;
    }
}

TEST_F(Groups, NamesAreSettledAsTheConflictListForetells) {
    putGroup({"staff", 65536, AUTH_LOCAL, "local", {"guest"}});
    putGroup({"old", 65540});
    addGroupRow(backup, "Staff", 65537);
    addGroupRow(backup, "http", 65538);
    addGroupRow(backup, "new", 65540);

    EXPECT_THAT(conflicts(true), ElementsAre("old=new", "staff=staff_1"));
    EXPECT_THAT(conflicts(false), ElementsAre("staff=staff_1"));
    Handle h = backup.open();
    ASSERT_EQ(QORVConfbkpGroupImport(h.get()), 0);
    EXPECT_THAT(addedGroups(), ElementsAre("staff_1=65536", "Staff=65537", "http_1=65538", "old=65540"));
    EXPECT_THAT(events(), ElementsAre("1 0x12100057 [Group] [http] [http_1]", "1 0x11800602 [staff] [staff_1]"));
    EXPECT_TRUE(groupNamed("staff_1") == (standin::Group{"staff_1", 65536, AUTH_LOCAL, "local", {"guest"}}));
    EXPECT_THAT(textsOf(ConfBkpGroupNameListGet(h.get())), ElementsAre("http", "Staff"));
    EXPECT_STREQ(ConfBkpRestoreGroupRenameGet(h.get(), "http"), "http_1");

    h.reset();
    ASSERT_EQ(restoreAccounts(true), ConfigRestore::kOk);
    EXPECT_EQ(groupNamed("new").id, 65540);
    EXPECT_EQ(accountEvents().back(), "1 0x11800602 [old] [new]");
}

TEST_F(Groups, MembersAreTheSameUsersUnderTheirNamesHere) {
    putUser({"robert", 1030});
    addUserRow(backup, "bob", 1030);
    addUserRow(backup, "http", 1031);
    addUserRow(backup, "cms", kCentralManagementUid);
    addGroupRow(backup, "crew", 65536, {"bob", "cms", "http", "CORP\\dave"});
    ASSERT_EQ(restoreAccounts(false), ConfigRestore::kOk);
    EXPECT_THAT(groupNamed("crew").members, ElementsAre("robert", "http_1", "CORP\\dave"));
}

TEST_F(Groups, TheBuiltInGroupsKeepWhatThisSystemNeeds) {
    putUser({"CORP\\dave", 200001, AUTH_DOMAIN});
    putUser({"deputy", 1040});
    putGroup({"administrators", kAdministratorsGid, AUTH_LOCAL, "", {"admin", "deputy", "CORP\\dave"}});
    putGroup({"users", kUsersGid, AUTH_LOCAL, "", {"deputy"}});
    addUserRow(backup, "guest", 1030);
    addGroupRow(backup, "everyone", kUsersGid, {"guest"});
    addGroupRow(backup, "administrators", kAdministratorsGid, {"stranger", "guest"});

    for (const auto& [user, isLost] : {std::pair{"deputy", 1}, {"ADMIN", 0}, {"corp\\dave", 0}, {"guest", 0}}) {
        EXPECT_EQ(QORVConfbkpGroupNotAdminV3(backup.open(true).get(), user), isLost) << user;
    }
    EXPECT_EQ(QORVConfbkpGroupNotAdminV3(backup.open(false).get(), "deputy"), 0);

    ASSERT_EQ(restoreAccounts(true), ConfigRestore::kOk);
    EXPECT_THAT(groupNamed("administrators").members, ElementsAre("guest_1", "admin", "CORP\\dave"));
    EXPECT_TRUE(groupNamed("users") == (standin::Group{"users", kUsersGid, AUTH_LOCAL, "restored", {"deputy"}}));

    backup.sql(
        "update confbkp_group_tb set name = 'admins' where gid = 101;"
        "update confbkp_group_member_list_tb set group_name = 'admins' where group_name = 'administrators'");
    addGroupRow(backup, "administrators", 65540, {"deputy"});
    EXPECT_EQ(QORVConfbkpGroupNotAdminV3(backup.open(true).get(), "deputy"), 1) << "the gid decides, not the name";
}

// What the restore asks of the platform about users grows with the users, not with how many groups name them.
TEST_F(Groups, EachUserIsLookedUpOnceHoweverManyGroupsNameIt) {
    Texts members;
    for (int i = 0; i < 30; ++i) {
        members.push_back("u" + std::to_string(i));
        addUserRow(backup, members.back(), 3000 + i);
    }
    members.emplace_back("CORP\\dave");
    const auto userLookups = [&](int groups) {
        becomeFactoryAppliance();
        for (int i = 0; i < groups; ++i) {
            addGroupRow(backup, "g" + std::to_string(i), 70000 + i, members);
        }
        addGroupRow(backup, "administrators", kAdministratorsGid, members);
        standin::startJournal();
        EXPECT_EQ(restoreAccounts(true), ConfigRestore::kOk);
        return callsOf(
                   {"QORVUserGet", "QORVUserGetByUID", "QORVUserGetLocal", "QORVUserGetLocalByUID", "QORVUserGetUGID"})
            .size();
    };
    const size_t withOneGroup = userLookups(1);
    backup.sql("delete from confbkp_group_tb; delete from confbkp_group_member_list_tb");
    EXPECT_EQ(userLookups(20), withOneGroup);
    EXPECT_EQ(groupNamed("g19").members, members);
}

TEST_F(Groups, TheRestoreStopsAtTheFirstThatDoesNotFit) {
    addGroupRow(backup, "first", 65536);
    addGroupRow(backup, "second", 65537);
    for (const auto& [capacity, result] : {std::pair{4, 0}, {1, 1}, {3, 1}}) {
        setCapacity("maxgroups", std::to_string(capacity).c_str());
        EXPECT_THAT(limitCheck(ConfbkpGroupLimitCheckV2V3V4, backup.open()), Pair(result, capacity));
    }
    EXPECT_EQ(restoreAccounts(false), ConfigRestore::kFailed);
    EXPECT_THAT(addedGroups(), ElementsAre("first=65536"));
    EXPECT_THAT(events(), Contains("3 0x12100053 [second]"));
}

TEST_F(Groups, ADamagedTableWritesNothing) {
    for (const char* damage :
         {"update confbkp_group_tb set name = NULL", "update confbkp_group_tb set name = cast(name as blob)",
          "update confbkp_group_tb set gid = NULL", "update confbkp_group_member_list_tb set member_name = NULL"}) {
        const Backup damaged = Backup::withoutRows();
        addGroupRow(damaged, "crew", 65536, {"admin"});
        damaged.sql(damage);
        EXPECT_EQ(damaged.importRoutine("group"), -1) << damage;
        EXPECT_THAT(addedGroups(), IsEmpty()) << damage;
    }
}

TEST_F(Groups, AMemberWhoCannotBeLookedUpIsNotDropped) {
    standin::putGroup({.name = "administrators", .id = kAdministratorsGid, .members = {"admin", "guest"}});
    addUserRow(backup, "admin", kAdminUid);
    addGroupRow(backup, "administrators", kAdministratorsGid, {"admin"});
    for (const auto& [call, argument] :
         {std::pair{"QORVUserGetLocalByUID", "1024"}, {"QORVUserGetUGID", "admin"}, {"QORVUserGetUGID", "guest"}}) {
        failCall(call, {.times = 1, .argument = argument});
        EXPECT_EQ(backup.importRoutine("group", true), -1) << call << ' ' << argument;
        EXPECT_THAT(groupNamed("administrators").members, ElementsAre("admin", "guest"));
        releaseCall(call);
    }
}

TEST_F(Groups, EveryFailureOfThePlatformIsReported) {
    addGroupRow(backup, "crew", 65536);
    for (const char* call : {"QORVGroupGetLocalByGID", "BRIKGroupEnum", "QORVGroupGetLocal", "QORVGroupTotalNum",
                             "QORVLocalAccountGroupSet", "QORVLocalAccountGroupDescSet", "QORVActionPrivSet"}) {
        failCall(call);
        EXPECT_EQ(backup.importRoutine("group", true), -1) << call;
        releaseCall(call);
    }
}

}  // namespace
