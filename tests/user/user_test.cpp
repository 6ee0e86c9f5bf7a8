#include <chrono>
#include <ranges>

#include <qorvconf-backup/service/group.h>
#include <qorvconf-backup/service/name_map.h>
#include <qorvconf-backup/service/user.h>

#include "support/accounts.h"

namespace {

using standin::isLocked;
using standin::logsIn;
using standin::putUser;
using testing::Pair;

using UserExport = OnSampleAppliance;

struct Users : OnFactoryAppliance {
    ConfigRestore::ErrorCode restoreUsers(bool overwrite, const char* user = "admin") const {
        return restoreOnly(backup, {"user"}, overwrite, user).result;
    }

    Texts conflicts(bool overwrite) const {
        return pairsFrom(
            [&](BRIKSZHASH** out) { return QORVConfbkpUserConflictList(backup.open(overwrite).get(), out); });
    }

    void addRows(int count) const {
        for (int i = 0; i < count; ++i) {
            addUserRow(backup, "u" + std::to_string(i), 3000 + i);
        }
    }

    const Backup backup = Backup::withoutRows();
};

/// A change to a backup, and the services whose restore it makes fail, or whether the checks before the restore
/// refuse the backup whole.
struct BackupEdit {
    const char* what;
    std::string edit;
    Texts failed;
    bool isRefused = false;
    bool restoresTheRest = false;  ///< When a service fails.
};

// The sample's users and groups as it backs them up. Each case of a test edits that backup and restores it onto the
// sample, which it thus leaves as it was unless the edit changes something.
struct SampleAccounts : OnSampleAppliance {
    static Backup backupWith(const std::string& edit) {
        const Backup backup = Backup::ofRoutine("user");
        EXPECT_EQ(backup.exportRoutine("group"), 0);
        backup.sql(edit);
        return backup;
    }

    /// A row that is alice's but for its name and uid.
    static std::string rowLike(const std::string& name, const std::string& uid) {
        return "insert into confbkp_user_tb select '" + name + "'," + uid +
               ",gid,description,mail,passwd,LMPW,NTPW,disallowChPasswd,expire,authType,pwd_no_expiry "
               "from confbkp_user_tb where name = 'alice';";
    }
};

TEST_F(SampleAccounts, OnlyRowsThatEachNameOneAccountAreRestored) {
    const BackupEdit cases[] = {
        {"the operator's uid twice", rowLike("evil", "1024"), {}, true},
        {"the operator's uid read modulo 2^32", rowLike("evil", "4294968320"), {}, true},
        {"central management twice", rowLike("cms", "50000") + rowLike("cms2", "50000"), {}, true},
        {"a name twice", rowLike("alice", "1040"), {}, true},
        {"an id with a sign", rowLike("evil", "-1040"), {}, true},
        {"an id with letters", rowLike("evil", "'1040x'"), {}, true},
        {"a group id read modulo 2^32", "update confbkp_user_tb set gid = 4294967397 where name = 'bob'", {"user"}},
        {"central management once", rowLike("cms", "50000"), {}},
        {"the system's own users",
         rowLike("root", "0") + rowLike("daemon", "2") + rowLike("www", "1023"),
         {"user"},
         false,
         true},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.what);
        becomeSampleAppliance();
        const Backup backup = backupWith("update confbkp_user_tb set passwd = 'chosen';" + expected.edit);
        Texts held = heldUsers();
        if ((expected.failed.empty() && !expected.isRefused) || expected.restoresTheRest) {
            // All but root, http and the operator take its hash.
            std::ranges::for_each(held | std::views::drop(3),
                                  [](std::string& user) { user = user.substr(0, user.rfind(' ') + 1) + "chosen"; });
        }
        const RestoreOutcome outcome = restoreOnly(backup, {"user", "group"}, true);
        EXPECT_EQ(outcome.failedServices, expected.failed);
        EXPECT_EQ(outcome.errCode, expected.isRefused ? 2 : expected.failed.empty() ? 0 : 4);
        EXPECT_EQ(heldUsers(), held);
        EXPECT_TRUE(logsIn("admin", "Open Sesame, admin"));
    }
    EXPECT_THAT(systemLog(), HasSubstr("The system's own user [root] of uid [0] is not restored"));
}

TEST_F(SampleAccounts, TheSystemsOwnGroupsKeepTheirPlace) {
    const BackupEdit cases[] = {
        {"administrators by another name",
         "update confbkp_group_tb set name = 'admins' where gid = 101;"
         "update confbkp_group_member_list_tb set group_name = 'admins' where group_name = 'administrators'",
         {}},
        {"users by another name", "update confbkp_group_tb set name = 'everyone' where gid = 100", {}},
        {"the system's own groups",
         "insert into confbkp_group_tb values('wheel', 0, ''), ('www', 1023, ''), ('daemon', 2, '');"
         "insert into confbkp_group_member_list_tb values('wheel', 'alice')",
         {"group"}},
        {"the system's own users as administrators",
         "insert into confbkp_group_member_list_tb values('administrators', 'root'), ('administrators', 'http')",
         {}},
        {"the web server's uid under another name",
         rowLike("www", "1023") + "insert into confbkp_group_member_list_tb values('staff', 'www')",
         {"user"}},
        {"the administrators' gid twice", "insert into confbkp_group_tb values('admins', 101, '')", {}, true},
        {"their gid read modulo 2^32", "insert into confbkp_group_tb values('admins', 4294967397, '')", {}, true},
        {"a name twice", "insert into confbkp_group_tb values('staff', 65600, '')", {}, true},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.what);
        becomeSampleAppliance();
        const Backup backup = backupWith(expected.edit);
        const Texts held = heldGroups();
        const RestoreOutcome outcome = restoreOnly(backup, {"user", "group"}, true);
        EXPECT_EQ(outcome.failedServices, expected.failed);
        EXPECT_EQ(outcome.errCode, expected.isRefused ? 2 : expected.failed.empty() ? 0 : 4);
        EXPECT_EQ(heldGroups(), held);
        EXPECT_EQ(QORVConfbkpGroupNotAdminV3(backupWith("").open(true).get(), "alice"), 0);
    }
}

// A text that the platform cannot hold fails the service, and none of its account is written; the other accounts are
// restored. Every case restores carol as the sample has her, and the other users with a new hash.
TEST_F(SampleAccounts, ATextLongerThanThePlatformHoldsIsNeverWritten) {
    const auto overLimit = [](const char* column, size_t limit, const char* table, const char* name) {
        return "update " + std::string(table) + " set " + column + " = printf('%.*c', " + std::to_string(limit + 1) +
               ", 'x') where name = '" + name + "';";
    };
    const BackupEdit cases[] = {
        {"a mail", overLimit("mail", kLongestUserMail, "confbkp_user_tb", "carol"), {"user"}},
        {"a name", overLimit("name", kLongestUserName, "confbkp_user_tb", "carol"), {"user"}},
        {"a name of 40 characters in 80 bytes",
         "update confbkp_user_tb set name = replace(printf('%.40c', 'x'), 'x', 'é') where name = 'Zoë'",
         {}},
        {"a group's description",
         overLimit("description", kLongestGroupDescription, "confbkp_group_tb", "media"),
         {"group"}},
        {"a group's name", overLimit("name", kLongestGroupName, "confbkp_group_tb", "media"), {"group"}},
        {"a description", overLimit("description", kLongestUserDescription, "confbkp_user_tb", "carol"), {"user"}},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.what);
        becomeSampleAppliance();
        const standin::User carol = userNamed("carol");
        const Texts groups = heldGroups();
        const RestoreOutcome outcome = restoreOnly(
            backupWith("update confbkp_user_tb set passwd = 'chosen' where name != 'carol';" + expected.edit),
            {"user", "group"}, true);
        EXPECT_EQ(outcome.failedServices, expected.failed);
        EXPECT_TRUE(userNamed("carol") == carol);
        EXPECT_EQ(userNamed("alice").passwordHash, "chosen");
        EXPECT_EQ(heldGroups(), groups);
    }
    EXPECT_THAT(systemLog(), HasSubstr("The description of user [carol] is 1025 bytes long, more than the 1024"))
        << "the last case's";
}

TEST_F(SampleAccounts, AHundredMegabytesOfDescriptionFailAtOnceAndLeaveNothingBehind) {
    const std::string before = configurationHere();
    const Backup backup =
        backupWith("update confbkp_user_tb set description = printf('%.*c', 100000000, 'x') where name = 'bob'");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THAT(restoreOnly(backup, {"user"}, true).failedServices, ElementsAre("user"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(configurationHere(), before);
}

TEST_F(SampleAccounts, NoAccountIsEverOpenWithoutAPassword) {
    const std::string dave =
        rowLike("dave", "1040") + "update confbkp_user_tb set passwd = 'new' where name = 'alice';";
    for (const std::string& hash :
         {"NTPW = '" + std::string(40, 'A') + "'", std::string("passwd = 'x:0:0:'"),
          std::string("passwd = 'x' || char(10) || 'root::0:0:'"), "passwd = '" + std::string(128, 'x') + "'"}) {
        SCOPED_TRACE(hash);
        becomeSampleAppliance();
        const Texts held = heldUsers();
        EXPECT_THAT(
            restoreOnly(backupWith(dave + "update confbkp_user_tb set " + hash + " where name = 'bob'"), {"user"}, true)
                .failedServices,
            ElementsAre("user"));
        EXPECT_EQ(heldUsers(), held) << "nothing is written";
    }

    const Backup backup = backupWith(dave);
    failCall("QORVLocalAccountUserImportPasswd");
    EXPECT_THAT(restoreOnly(backup, {"user"}, true).failedServices, ElementsAre("user"));
    EXPECT_TRUE(logsIn("alice", "Open Sesame, alice")) << "she keeps her password until the new one is in place";
    EXPECT_TRUE(isLocked(userNamed("dave")));
    EXPECT_FALSE(logsIn("dave", ""));

    releaseCall("QORVLocalAccountUserImportPasswd");
    ASSERT_EQ(restoreOnly(backup, {"user"}, true).result, ConfigRestore::kOk);
    EXPECT_EQ(userNamed("alice").passwordHash, "new");
    EXPECT_TRUE(logsIn("dave", "Open Sesame, alice"));
}

TEST_F(UserExport, UsersComeBackByIdWithHashesAndDelegations) {
    putUser({.name = "CORP\\dave", .id = 200001, .origin = AUTH_DOMAIN});
    const Backup backup = Backup::ofRoutine("user");
    EXPECT_THAT(
        backup.sql("select name, uid, gid, disallowChPasswd, expire, authType, pwd_no_expiry from confbkp_user_tb"),
        ElementsAre("admin|1024|100|0|-1|1|1", "guest|1025|100|0|1|1|1", "alice|1026|100|0|-1|1|1",
                    "bob|1027|100|0|-1|1|0", "carol|1028|100|0|21915|1|1", "o'neil|1029|100|0|-1|1|1",
                    "Zoë|1030|100|1|-1|1|1"));
    std::vector<standin::User> before;
    for (const std::string& name : backup.sql("select name from confbkp_user_tb")) {
        before.push_back(userNamed(name));
    }

    becomeFactoryAppliance();
    const BRIKSZHASH rights{{{"1025", "system_monitoring"}, {"4000", "share_management"}}};
    ASSERT_EQ(QORVActionPrivSet("user", &rights), 0);
    ASSERT_EQ(restoreOnly(backup, {"user"}, true).result, ConfigRestore::kOk) << systemLog();
    for (const standin::User& user : before) {
        EXPECT_TRUE(userNamed(user.name) == user) << user.name;
    }
    EXPECT_THAT(delegations("user"), ElementsAre("1027=user_management,share_management", "4000=share_management"));
    EXPECT_THAT(accountEvents(), IsEmpty());
}

TEST_F(UserExport, APrimaryGroupIsNeverOneOfTheSystemsOwn) {
    const Backup backup = Backup::ofRoutine("user");
    backup.sql(
        "update confbkp_user_tb set gid = case name when 'alice' then 1023 when 'bob' then 0 when 'carol' then "
        "65536 when 'Zoë' then 101 else gid end");
    becomeFactoryAppliance();
    EXPECT_EQ(restoreOnly(backup, {"user"}, true).failedServices, Texts{"user"});
    const std::pair<const char*, gid_t> primaryGroups[] = {
        {"alice", kUsersGid}, {"bob", kUsersGid}, {"carol", 65536}, {"Zoë", kAdministratorsGid}};
    for (const auto& [name, gid] : primaryGroups) {
        EXPECT_EQ(userNamed(name).gid, gid) << name;
    }
    EXPECT_THAT(systemLog(), HasSubstr("The system's own group of gid [1023] is not made the primary group of the "
                                       "user [alice] from a backup; it gets the default group [100]"));
    EXPECT_THAT(systemLog(), HasSubstr("The user [bob] has gid 0 in the backup; it gets the default group [100]"));

    backup.sql("update confbkp_user_tb set gid = 100 where name in ('alice', 'Zoë')");
    EXPECT_EQ(restoreOnly(backup, {"user"}, true).result, ConfigRestore::kOk) << "gid 0 is no failure";
}

TEST_F(UserExport, ADelegationGivesOnlyPrivilegesThatThisSystemDelegates) {
    const Backup backup = Backup::ofThisAppliance();
    backup.sql(
        "update confbkp_user_delegation_table set priv = 'root,user_management,../x,' where id = '1027';"
        "update confbkp_group_delegation_table set priv = 'administrators' where id = '65536'");
    becomeFactoryAppliance();
    ASSERT_EQ(restoreOnly(backup, {"user", "group"}, true).result, ConfigRestore::kOk) << systemLog();
    EXPECT_THAT(delegations("user"), ElementsAre("1027=user_management"));
    EXPECT_THAT(delegations("group"), IsEmpty());
    EXPECT_THAT(systemLog(), HasSubstr("A right of the user of uid [1027] is no privilege that this system delegates"));
}

TEST_F(UserExport, FailsWithAnyOfItsStepsAndLogsNoHash) {
    for (const char* call :
         {"BRIKUserEnum", "QORVUserGet", "BRIKUserPasswordGet", "BRIKUserExpiryDayGet", "BRIKUserAllowChPasswordGet",
          "QORVLocalAccountUserSmbPasswdGet", "QORVLocalAccountPasswordNeverExpireGet", "QORVActionPrivGet"}) {
        failCall(call);
        EXPECT_EQ(Backup::withoutRows().exportRoutine("user"), -1) << call;
        releaseCall(call);
    }
    for (const std::string table : {"confbkp_user_tb", "confbkp_user_delegation_table"}) {
        const Backup backup = Backup::withoutRows();
        backup.sql("drop table " + table);
        EXPECT_EQ(backup.exportRoutine("user"), -1) << table;
    }
    EXPECT_THAT(systemLog(), HasSubstr("Cann't insert user table: insert into confbkp_user_tb values('admin',"));
    EXPECT_THAT(systemLog(), Not(HasSubstr("Sesame")));
    EXPECT_THAT(systemLog(), Not(HasSubstr(userNamed("admin").ntHash)));
}

TEST_F(Users, AnOlderRowGetsTodaysDefaultsAndNoLanManagerHash) {
    addUserRow(backup, "dave", 1030);
    backup.sql(R"(alter table confbkp_user_tb drop column pwd_no_expiry; update confbkp_user_tb set gid = 0;
                  drop table confbkp_user_delegation_table)");
    ASSERT_EQ(restoreUsers(false), ConfigRestore::kOk);
    const standin::User dave = userNamed("dave");
    EXPECT_EQ(dave.gid, kUsersGid);
    EXPECT_FALSE(dave.passwordExpires);
    EXPECT_EQ(dave.lmHash, kNoSmbHash);
    EXPECT_EQ(dave.ntHash, "NT");
}

TEST_F(Users, NamesAreSettledAsTheConflictListForetells) {
    using Named = std::vector<std::pair<std::string, uid_t>>;
    const struct {
        const char* what;
        Named local, stored;
        bool overwrite;
        Texts conflicts, users, events;
    } cases[] = {
        {"a local user gives way, to a name that neither side has",
         {{"bob", 1030}, {"BOB_1", 1032}},
         {{"Bob", 1031}, {"bob_2", 1033}},
         false,
         {"bob=bob_3"},
         {"bob_3=1030", "Bob=1031", "BOB_1=1032", "bob_2=1033"},
         {"1 0x11800e02 [bob] [bob_3]"}},
        {"a reserved user does not",
         {},
         {{"guest", 1040}, {"http", 1041}},
         false,
         {},
         {"guest_1=1040", "http_1=1041"},
         {"1 0x12100057 [User] [guest] [guest_1]", "1 0x12100057 [User] [http] [http_1]"}},
        {"central management keeps its id and its name",
         {},
         {{"cms", 50000}, {"tallwickcms", 1030}},
         true,
         {},
         {"tallwickcms_1=1030"},
         {"1 0x12100057 [User] [tallwickcms] [tallwickcms_1]"}},
        {"overwrite gives an id the backup's name",
         {{"carol", 1030}, {"zoë", 1031}},
         {{"dave", 1030}, {"ZOË", 1031}},
         true,
         {"carol=dave"},
         {"dave=1030", "ZOË=1031"},
         {"1 0x11800e02 [carol] [dave]"}},
        {"without it the id is left alone", {{"carol", 1030}}, {{"dave", 1030}}, false, {}, {"carol=1030"}, {}},
        {"two users swap their names",
         {{"ann", 1030}, {"ben", 1031}},
         {{"ben", 1030}, {"ann", 1031}},
         true,
         {"ann=ben", "ben=ann"},
         {"ben=1030", "ann=1031"},
         {"1 0x11800e02 [ann] [ann_1]", "1 0x11800e02 [ben] [ben_1]", "1 0x11800e02 [ann_1] [ben]",
          "1 0x11800e02 [ben_1] [ann]"}},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.what);
        becomeFactoryAppliance();
        backup.sql("delete from confbkp_user_tb");
        for (const auto& [name, uid] : expected.local) {
            putUser({name, uid});
        }
        for (const auto& [name, uid] : expected.stored) {
            addUserRow(backup, name, uid);
        }
        EXPECT_EQ(conflicts(expected.overwrite), expected.conflicts);
        EXPECT_EQ(restoreUsers(expected.overwrite), ConfigRestore::kOk);
        EXPECT_EQ(addedUsers(), expected.users);
        EXPECT_EQ(accountEvents(), expected.events);
    }
}

TEST_F(Users, AUserWhoGivesWayLosesNothingElse) {
    standin::User local{"bob",  1030, AUTH_LOCAL, 65536, "Bob", "bob@here", "/bin/sh",
                        "mine", "lm", "nt",       9,     false, true};
    putUser(local);
    addUserRow(backup, "bob", 1031);
    ASSERT_EQ(restoreUsers(true), ConfigRestore::kOk);
    local.name = "bob_1";
    EXPECT_TRUE(userNamed("bob_1") == local);
    EXPECT_EQ(userNamed("bob").passwordHash, "hash-bob");
}

TEST_F(Users, WithoutAFreeNameNothingIsWritten) {
    const std::string longest(64, 'n');
    putUser({longest, 1030});
    addUserRow(backup, longest, 1031);
    EXPECT_EQ(backup.importRoutine("user"), -1);
    EXPECT_THAT(addedUsers(), ElementsAre(longest + "=1030"));
    EXPECT_THAT(events(), ElementsAre("3 0x12100054 [" + longest + ']'));
}

TEST_F(Users, TheOperatorKeepsThePasswordAndAdminThisSystemsName) {
    standin::User admin = userNamed("admin");
    admin.name = "chief";
    admin.mail = "chief@here";
    putUser(admin);
    putUser({.name = "op", .id = 1030, .passwordHash = "mine", .ntHash = "nt", .passwordExpires = true});
    addUserRow(backup, "admin", kAdminUid);
    addUserRow(backup, "op", 1030);
    backup.sql("update confbkp_user_tb set expire = 5, disallowChPasswd = 1, pwd_no_expiry = 0");
    ASSERT_EQ(restoreUsers(true, "op"), ConfigRestore::kOk);

    const standin::User op{"op", 1030,   AUTH_LOCAL, 100, "restored", "restored@example.com",
                           "",   "mine", kNoSmbHash, "nt"};
    EXPECT_TRUE(userNamed("op") == op);
    const standin::User chief{"chief",      kAdminUid,  AUTH_LOCAL, 100, "restored", "chief@here", "/bin/sh",
                              "hash-admin", kNoSmbHash, "NT",       5,   false,      true};
    EXPECT_TRUE(userNamed("chief") == chief);
    EXPECT_THAT(accountEvents(), ElementsAre("1 0x12100131 [op]"));
}

TEST_F(Users, AreWrittenInBatchesOfTwentyWithPausesBetween) {
    const std::string full = "QORVLocalAccountUserSet(20)";
    const std::string pause = "BRIKCSleep(1.5)";
    for (const auto& [count, calls] : {std::pair<int, Texts>{20, {full}},
                                       {40, {full, pause, full}},
                                       {45, {full, pause, full, pause, "QORVLocalAccountUserSet(5)"}}}) {
        becomeFactoryAppliance();
        backup.sql("delete from confbkp_user_tb");
        addRows(count);
        EXPECT_EQ(restoreUsers(false), ConfigRestore::kOk);
        EXPECT_EQ(callsOf({"QORVLocalAccountUserSet", "BRIKCSleep"}), calls);
        EXPECT_EQ(std::ssize(addedUsers()), count);
    }
}

TEST_F(Users, AFailureHalfwayLeavesNobodyWithoutAPassword) {
    addRows(25);
    failCall("QORVLocalAccountUserSet", {.times = 1});
    EXPECT_THAT(restoreOnly(backup, {"user"}, true).failedServices, ElementsAre("user"));
    EXPECT_EQ(addedUsers().size(), 5) << "the second batch still runs";
    EXPECT_EQ(userNamed("u24").passwordHash, "hash-u24");

    backup.sql("insert into confbkp_user_delegation_table values('3000', NULL)");
    EXPECT_THAT(restoreOnly(backup, {"user"}, true).failedServices, ElementsAre("user"));
    EXPECT_EQ(userNamed("u0").passwordHash, "hash-u0");
    EXPECT_EQ(userNamed("u24").passwordHash, "hash-u24");
}

TEST_F(Users, TooManyAreFoundOutBeforeAnyIsWritten) {
    EXPECT_THAT(limitCheck(ConfbkpUserLimitCheckV2V3V4, backup.open()), Pair(0, 0));
    addUserRow(backup, "guest", kGuestUid);
    addUserRow(backup, "cms", kCentralManagementUid);
    addRows(2);
    for (const auto& [capacity, result, max] :
         {std::tuple{"4", 0, 4}, {"2", 1, 2}, {"0", 1, 0}, {"many", -1, -1}, {"-5", -1, -1}, {"3", 1, 3}}) {
        setCapacity("maxaccounts", capacity);
        EXPECT_THAT(limitCheck(ConfbkpUserLimitCheckV2V3V4, backup.open()), Pair(result, max)) << capacity;
    }
    EXPECT_EQ(restoreUsers(true), ConfigRestore::kFailed);
    EXPECT_THAT(events(), Contains("3 0x12100052 [u1]"));
    EXPECT_THAT(callsOf({"QORVLocalAccountUserSet", "QORVLocalAccountUserImportPasswd"}), IsEmpty());
}

TEST_F(Users, ADamagedTableWritesNothing) {
    for (const char* damage :
         {"update confbkp_user_tb set name = NULL where uid = 3001",
          "update confbkp_user_tb set passwd = NULL where uid = 3001",
          "update confbkp_user_tb set pwd_no_expiry = NULL", "update confbkp_user_tb set name = 'u0'",
          "alter table confbkp_user_tb drop column mail"}) {
        backup.sql("delete from confbkp_user_tb");
        addRows(2);
        backup.sql(damage);
        EXPECT_EQ(backup.importRoutine("user"), -1) << damage;
        EXPECT_THAT(addedUsers(), IsEmpty()) << damage;
    }
}

TEST_F(Users, EveryFailureOfThePlatformIsReported) {
    addUserRow(backup, "bob", 1031);
    for (const char* call : {"BRIKUserShadowAlloc", "BRIKUserShadowExpiryDaySet", "BRIKUserShadowPasswordMaxAgeSet",
                             "QORVUserGetLocalByUID", "BRIKUserEnum", "QORVUserGetLocal", "BRIKUserNumRemained",
                             "BRIKCMResultAlloc", "QORVActionPrivSet", "QORVLocalAccountUserImportPasswd"}) {
        failCall(call);
        EXPECT_EQ(backup.importRoutine("user", true), -1) << call;
        releaseCall(call);
    }
}

TEST_F(Users, TheHandleTellsLaterImportsWhatWasRestored) {
    putUser({"here", 1029});
    for (const auto& [name, uid] : {std::pair{"Zed", 1032}, {"skipped", 1029}, {"http", 1031}, {"amy", 1033}}) {
        addUserRow(backup, name, uid);
    }
    for (const char* round : {"the first restore", "another, from the backup that now has an index"}) {
        SCOPED_TRACE(round);
        const Handle h = backup.open();
        ASSERT_EQ(QORVConfbkpUserImport(h.get()), 0);
        EXPECT_THAT(textsOf(ConfBkpUserNameListGet(h.get())), ElementsAre("amy", "http", "Zed"));
        uid_t* uids = nullptr;
        int count = 0;
        ConfBkpUserIdArrayGet(h.get(), &uids, &count);
        EXPECT_THAT(std::vector(uids, uids + count), ElementsAre(1032, 1031, 1033));
        EXPECT_STREQ(ConfBkpRestoreUserRenameGet(h.get(), "http"), "http_1");
        std::ranges::for_each(Texts{"Zed", "http_1", "amy"}, standin::removeUser);
    }
}

TEST_F(Users, TheRenameTablesHoldEveryNameThatChanged) {
    for (const auto& [name, uid] : {std::pair{"boss", kAdminUid}, {"http", 1031}, {"staff", 1032}}) {
        addUserRow(backup, name, uid);
    }
    addGroupRow(backup, "admins", kAdministratorsGid, {"boss"});
    addGroupRow(backup, "everyone", kUsersGid);
    addGroupRow(backup, "http", 65540);
    EXPECT_THAT(conflicts(true), IsEmpty()) << "admin keeps its name";

    const Handle h = backup.open(true);
    ASSERT_EQ(QORVConfbkpUserImport(h.get()), 0);
    ASSERT_EQ(QORVConfbkpGroupImport(h.get()), 0);
    for (const auto& [stored, here] : {std::pair{"boss", "admin"}, {"http", "http_1"}, {"staff", "staff"}}) {
        EXPECT_STREQ(ConfBkpRestoreUserRenameGet(h.get(), stored), here);
    }
    for (const auto& [stored, here] :
         {std::pair{"admins", "administrators"}, {"everyone", "users"}, {"http", "http_1"}}) {
        EXPECT_STREQ(ConfBkpRestoreGroupRenameGet(h.get(), stored), here);
    }
    EXPECT_THAT(groupNamed("administrators").members, ElementsAre("admin"));
    EXPECT_THAT(addedUsers(), ElementsAre("http_1=1031", "staff=1032"));
}

TEST_F(Users, TheStandInTellsALockedAccountFromAnOpenOne) {
    standin::User hashed;
    standin::setPassword(hashed, "salt", "secret");
    BRIKCMRESULT* collector = BRIKCMResultAlloc();
    for (const bool isLockedFirst : {false, true}) {
        SCOPED_TRACE(isLockedFirst);
        standin::removeUser("newbie");
        BRIKUSERSHADOW* shadow = nullptr;
        ASSERT_EQ(BRIKUserShadowAlloc(&shadow, 1), 0);
        if (isLockedFirst) {
            EXPECT_EQ(BRIKUserShadowPasswordLock(shadow), 0);
        }
        std::string name = "newbie";
        QORVUSER record{.name = name.data(), .uid = 1040, .gid = kUsersGid};
        QORVUSER* records = &record;
        EXPECT_EQ(QORVLocalAccountUserSetOne(nullptr, records, shadow, &collector), 0);
        BRIKUserShadowFree(shadow);
        EXPECT_EQ(logsIn("newbie", ""), !isLockedFirst);
        EXPECT_EQ(userNamed("newbie").passwordHash, isLockedFirst ? "!" : "");

        char* hashes[] = {hashed.passwordHash.data()};
        char* lmHashes[] = {hashed.lmHash.data()};
        char* ntHashes[] = {hashed.ntHash.data()};
        EXPECT_EQ(QORVLocalAccountUserImportPasswd(&records, hashes, lmHashes, ntHashes, 1), 0);
        EXPECT_TRUE(logsIn("newbie", "secret"));
        EXPECT_FALSE(logsIn("newbie", ""));
    }
    BRIKCMResultFree(collector);
}

TEST_F(Users, TheStandInStoresNoTextBeyondItsLimits) {
    BRIKCMRESULT* collector = BRIKCMResultAlloc();
    BRIKUSERSHADOW* shadow = nullptr;
    ASSERT_EQ(BRIKUserShadowAlloc(&shadow, 1), 0);
    std::string fits(kLongestUserDescription, 'x');
    std::string tooLong = fits + 'x';
    const auto userSet = [&](char* name, char* description, char* mail) {
        QORVUSER record{.name = name, .uid = 1040, .gid = kUsersGid, .description = description, .mail = mail};
        BRIKCErrSetEx(0, "", 0);
        const int result = QORVLocalAccountUserSetOne(nullptr, &record, shadow, &collector);
        return result < 0 ? BRIKCErrGet() : 0;
    };
    const auto groupSet = [](char* name) {
        const QORVGROUP record{.name = name, .gid = 70000};
        return QORVLocalAccountGroupSet(nullptr, &record) < 0 ? BRIKCErrGet() : 0;
    };
    std::string name = "newbie";
    EXPECT_EQ(userSet(std::string(kLongestUserName + 1, 'n').data(), nullptr, nullptr), kErrBadArgument);
    EXPECT_EQ(userSet(name.data(), tooLong.data(), nullptr), kErrBadArgument);
    EXPECT_EQ(userSet(name.data(), nullptr, tooLong.substr(0, kLongestUserMail + 1).data()), kErrBadArgument);
    EXPECT_THAT(addedUsers(), IsEmpty());
    EXPECT_EQ(groupSet(std::string(kLongestGroupName + 1, 'n').data()), kErrBadArgument);
    EXPECT_THAT(addedGroups(), IsEmpty());

    EXPECT_EQ(userSet(std::string(kLongestUserName, 'n').data(), fits.data(), fits.substr(0, kLongestUserMail).data()),
              0);
    EXPECT_EQ(groupSet(name.data()), 0);
    EXPECT_EQ(QORVLocalAccountGroupDescSet("newbie", tooLong.data()), -1);
    EXPECT_EQ(BRIKCErrGet(), kErrBadArgument);
    EXPECT_EQ(QORVLocalAccountGroupDescSet("newbie", fits.data()), 0);
    EXPECT_EQ(groupNamed("newbie").description, fits);
    BRIKUserShadowFree(shadow);
    BRIKCMResultFree(collector);
}

TEST_F(Users, NamesOfABackupAreMappedThroughTheirIds) {
    putUser({"robert", 1030});
    standin::putGroup({"crew", 65536});
    for (const auto& [name, uid] : {std::pair{"bob", 1030}, {"gone", 1031}, {"twice", 1030}, {"twice", 1030}}) {
        addUserRow(backup, name, uid);
    }
    addGroupRow(backup, "staff", 65536);
    backup.sql("insert into confbkp_user_tb(name, uid) values('odd', '1030x'), ('none', NULL)");

    const Handle h = backup.open();
    for (const auto& [stored, mapped] :
         {std::pair{"bob,gone,CORP\\o'neil,twice,odd,none", "robert,CORP\\o'neil"}, {"gone", ""}, {"", ""}}) {
        char* names = strdup(stored);
        EXPECT_EQ(QORVConfbkpUserMapSzNames(h.get(), ",", &names), 0);
        EXPECT_EQ(takeText(names), mapped);
    }
    char* name = nullptr;
    EXPECT_EQ(QORVConfbkpUserMapOne(h.get(), "gone", &name), -1);
    EXPECT_EQ(QORVConfbkpGroupMapOne(h.get(), "staff", &name), 0);
    EXPECT_EQ(takeText(name), "crew");
}

// A map remembers what it found, but the restore of the accounts changes that.
TEST_F(Users, WhatAMapFoundBeforeTheRestoreIsNotTakenForTrueAfterIt) {
    putUser({"robert", 1030});
    addUserRow(backup, "bob", 1030);
    addUserRow(backup, "newbie", 1031);
    const Handle h = backup.open(true);
    const auto mapped = [&h](const char* backupName) {
        char* name = nullptr;
        return QORVConfbkpUserMapOne(h.get(), backupName, &name) == 0 ? takeText(name) : "(none)";
    };
    EXPECT_EQ(mapped("bob"), "robert");
    EXPECT_EQ(mapped("newbie"), "(none)");
    ASSERT_EQ(QORVConfbkpUserImport(h.get()), 0);
    EXPECT_EQ(mapped("bob"), "bob");
    EXPECT_EQ(mapped("newbie"), "newbie");
}

TEST_F(Users, NamesAndUidsOfThisSystemConvertBothWays) {
    putUser({"eve@example.com", 1000001, AUTH_LDAP});
    char* text = nullptr;
    ASSERT_EQ(ConfBkpUserNameListToSzUids(List{"ADMIN", "nobody", "eve@example.com"}, ":", &text), 0);
    EXPECT_EQ(takeText(text), "1024:1000001");
    for (const auto& [uids, names] :
         {std::pair{"1024,12ab,7777,1000001", "admin,eve@example.com"}, {"", ""}, {nullptr, ""}}) {
        ASSERT_EQ(ConfBkpSzUidsToSzUserNames(uids, ",", &text), 0);
        EXPECT_EQ(takeText(text), names);
    }

    failCall("QORVUserGet");
    failCall("QORVUserGetByUID");
    EXPECT_EQ(ConfBkpUserNameListToSzUids(List{"admin"}, ":", &text), -1);
    EXPECT_EQ(ConfBkpSzUidsToSzUserNames("1024", ",", &text), -1);
}

}  // namespace
