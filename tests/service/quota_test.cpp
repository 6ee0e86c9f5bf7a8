/*
 * Checks how volume and share quotas of users and groups are exported and restored. An export
 * fills two generations of tables, and an import reads the newer ones if the backup has a volume
 * list and the older ones if not; quotas from an old stream are restored with its users. The
 * import acts on accounts that the same handle restored before, so the accounts have to go first.
 * The tests compare the journal of setter calls with the expected ones, which shows both what was
 * set and what was left alone.
 */
#include <cstring>

#include <qorv/quota.h>
#include <standin/accounts.h>
#include <standin/store.h>

#include <qorvconf-backup/routine.h>
#include <qorvconf-backup/service/quota.h>

#include "support/shares.h"

using namespace QORV::Backup;

namespace {

constexpr uid_t kBob = 1027;
constexpr uid_t kCarol = 1028;
constexpr uid_t kDomainUser = 700001;

// Holds what the tests share: ways to change live quotas, the two-step import, and readers for the
// journal and the newer tables.
struct Quotas : OnSampleAppliance {
    static QORVVOLInfo volume1() {
        QORVVOLInfo volume{};
        QORVMountVolInfoGet("/volume1", &volume);
        return volume;
    }

    static void setOnVolume(uid_t uid, unsigned quota) {
        const QORVVOLInfo volume = volume1();
        ASSERT_EQ(QORVQuotaUsrQuotaSet(&volume, uid, quota), 0);
    }

    static void addDomainUser(uid_t uid) {
        ASSERT_TRUE(standin::putUser({.name = "CORP\\u" + std::to_string(uid), .id = uid, .origin = AUTH_DOMAIN}));
    }

    // Restores the chosen accounts and then their quotas, and gives the result of the latter.
    static int import(const Backup& backup, const Texts& services = {"user", "group"}, bool overwrite = true) {
        // The handle lives through both steps, since the quota import takes from it which accounts
        // were restored.
        const Handle h(ConfBkpAllocV3(backup.folder().c_str(), List(services), overwrite), QORVConfbkpClose);
        for (const char* accounts : {"user", "group"}) {
            // A selection such as workgroup_domain_ldap matches neither name, so no local account
            // is restored, yet the quota import still runs.
            if (ConfBkpIsRstService(h.get(), accounts)) {
                EXPECT_EQ(ConfbkpOPGet(accounts)->importFn(h.get()), 0);
            }
        }
        // Starting the journal only here keeps calls made while restoring the accounts out of
        // changes().
        standin::startJournal();
        return QORVConfbkpQuotaImport(h.get());
    }

    // The setters' calls, as "Usr(place, id, quota)" and "Grp(...)".
    static Texts changes() {
        Texts calls = callsOf({"QORVQuotaUsrQuotaSet", "QORVQuotaGrpQuotaSet"});
        for (std::string& call : calls) {
            // The prefix has 9 characters and the next three are Usr or Grp, so
            // QORVQuotaUsrQuotaSet(/volume1, 1027, 10240) becomes Usr(/volume1, 1027, 10240).
            call = call.substr(std::strlen("QORVQuota"), 3) + call.substr(call.find('('));
        }
        return calls;
    }

    // Rows read as origin, id, place and quota, where the place is a volume number or a share
    // name. The tables follow one another in the order of the query: user volumes, user shares,
    // group volumes, group shares.
    static Texts setRows(const Backup& backup) {
        return backup.sql(R"(select * from confbkp_user_set_volume_quota_tb union all
                             select * from confbkp_user_set_share_quota_tb union all
                             select * from confbkp_group_set_volume_quota_tb union all
                             select * from confbkp_group_set_share_quota_tb)");
    }

    // Adds one directory user with a quota of 77 and three more volumes that differ in file
    // system, location or state; the newer tables still name volume 1 only.
    static void addVolumesAndADomainUser() {
        addDomainUser(kDomainUser);
        setOnVolume(kDomainUser, 77);
        standin::putVolume({5, kLocationInternal, FsType::Ext3, 1, 1, "/volumeX3", 1 << 30});
        standin::putVolume({6, kLocationExternal, FsType::Ext4, 1, 1, "/volume6", 1 << 30});
        standin::putVolume({7, kLocationInternal, FsType::Ext4, 0, 1, "/volume7", 1 << 30});
    }
};

TEST_F(Quotas, GoOutIntoBothGenerationsOfTables) {
    addVolumesAndADomainUser();
    const Backup backup = Backup::ofRoutine("volume_quota");
    // A quota of 0 gets no row here, so carol is missing; the leading 1 marks the directory user.
    EXPECT_THAT(setRows(backup), ElementsAre("0|1026|1|51200", "0|1027|1|10240", "1|700001|1|77",
                                             "0|1026|projects|20480", "0|65536|1|204800", "0|65537|projects|4096"));
    // The older table names users instead of ids and does hold zeros, as for carol. No row has 77,
    // so directory users are left out of it.
    EXPECT_THAT(backup.sql("select * from confbkp_user_quota_tb where user_name in ('bob', 'carol') or quota = 77"),
                ElementsAre("bob|1|10240", "carol|1|0", "bob|3|0", "carol|3|0"));
    EXPECT_THAT(backup.sql(R"(select * from confbkp_user_share_quota_tb where quota union all
                              select * from confbkp_group_volume_quota_tb where quota union all
                              select * from confbkp_group_share_quota_tb where quota)"),
                ElementsAre("alice|projects|20480", "65536|1|204800", "65537|projects|4096"));
}

// A process asks a support key once, so the model is set before anything asks.
TEST_F(Quotas, AModelWithoutUserQuotasExportsOnlyTheSettingsRows) {
    setSupport("supportquota", false);
    setSupport("support_share_user_quota", false);
    addVolumesAndADomainUser();
    const Backup unsupported = Backup::ofRoutine("volume_quota");
    EXPECT_THAT(unsupported.sql("select * from confbkp_user_quota_tb"), IsEmpty());
    // The same appliance gives six rows when the model supports user quotas.
    EXPECT_THAT(setRows(unsupported), testing::SizeIs(4));
}

// A backup without a place's rows would have the restore set every restored account's quota there to 0.
TEST_F(Quotas, WhatCannotBeReadOrWrittenFailsTheExport) {
    for (const char* call : {"QORVQuotaUsrQuotaGet", "QORVQuotaGrpQuotaGet", "QORVQuotaUsrQuotaEnum",
                             "QORVQuotaGrpQuotaEnum", "QORVShareEnumByMntPathAndEnumType", "QORVShareGet"}) {
        const Backup backup = Backup::withoutRows();
        failCall(call);
        EXPECT_EQ(backup.exportRoutine("volume_quota"), -1) << call;
        // A fault without a count stays armed, so it has to be released before the next call is
        // tried.
        releaseCall(call);
    }
    // The argument limits the fault to one place, while enumerating the other volumes works.
    failCall("QORVQuotaGrpQuotaEnum", {.argument = "/volume1"});
    EXPECT_EQ(Backup::withoutRows().exportRoutine("volume_quota"), -1) << "one volume is enough";
    releaseCall("QORVQuotaGrpQuotaEnum");

    // The first two statements take a table away. The third leaves it there with a check that is
    // false for any value, so that the insert is what fails.
    for (const char* damage :
         {"drop table confbkp_group_volume_quota_tb", "drop table confbkp_user_set_share_quota_tb",
          "drop table confbkp_group_set_share_quota_tb;"
          "create table confbkp_group_set_share_quota_tb(auth_from, gid, share_name, quota check(0))"}) {
        const Backup backup = Backup::withoutRows();
        backup.sql(damage);
        EXPECT_EQ(backup.exportRoutine("volume_quota"), -1) << damage;
    }
}

TEST_F(Quotas, ComeBackWithTheAccountsOnAnEmptyAppliance) {
    const Backup backup = Backup::ofThisAppliance();
    becomeFactoryAppliance();
    // The share service is needed as well, because a share quota can only be set on a folder that
    // exists.
    ASSERT_EQ(restore(backup.archive(), {.services = {"user", "group", "share"}}).result, ConfigRestore::kOk);
    EXPECT_EQ(setRows(Backup::ofRoutine("volume_quota")), setRows(backup));
}

TEST_F(Quotas, OnlyTheDifferencesOfRestoredAccountsAreSet) {
    const Backup backup = Backup::ofThisAppliance();
    // This user is not in the backup, so the quota of 1 must stay untouched through the imports
    // below.
    ASSERT_TRUE(standin::putUser({.name = "dora", .id = 3000}));
    setOnVolume(3000, 1);
    setOnVolume(kBob, 2);
    setOnVolume(kCarol, 3);
    ASSERT_EQ(QORVQuotaGrpQuotaSet(localShare("projects").get(), 65537, 4), 0);
    // Only the case of the name changes; the backup's projects still has to find the folder, and
    // the call then shows the live name.
    ASSERT_EQ(QORVShareRename("projects", "PROJECTS"), 0);

    // Without overwrite the existing accounts are not restored, so their quotas stay as they are.
    ASSERT_EQ(import(backup, {"user", "group"}, false), 0);
    EXPECT_THAT(changes(), IsEmpty());
    ASSERT_EQ(import(backup, {"user"}), 0);
    // Bob goes from 2 back to 10240. Carol has no row in the backup, which means 0, so her 3 is
    // cleared.
    EXPECT_THAT(changes(), ElementsAre("Usr(/volume1, 1027, 10240)", "Usr(/volume1, 1028, 0)"));
    ASSERT_EQ(import(backup), 0);
    // Users are selected again, but their quotas now equal the backup's, so only the group's 4 is
    // set back to 4096.
    EXPECT_THAT(changes(), ElementsAre("Grp(PROJECTS, 65537, 4096)"));
}

TEST_F(Quotas, OfDirectoryAccountsAreSetOnlyByAnOverwriteOfTheDirectory) {
    const Backup backup = Backup::ofThisAppliance();
    // The ids cover four situations: 700000 does not exist here, 700001 has a row only for volume
    // 9, 700002 already has its 30, and 700003 has no quota yet.
    backup.sql(R"(insert into confbkp_user_set_volume_quota_tb values
        (1, 700000, 1, 10), (1, 700001, 9, 20), (1, 700002, 1, 30), (1, 700003, 1, 40))");
    for (const uid_t uid : {kDomainUser, kDomainUser + 1}) {
        addDomainUser(uid);
        setOnVolume(uid, 30);
    }
    addDomainUser(kDomainUser + 2);

    ASSERT_EQ(import(backup, {"workgroup_domain_ldap"}, false), 0);
    EXPECT_THAT(changes(), IsEmpty());
    ASSERT_EQ(import(backup, {"workgroup_domain_ldap"}), 0) << "although the first of them is gone";
    // 700001 loses its live 30, as the backup holds nothing for it on volume 1. 700002 needs no
    // call. The call for the missing 700000 is made too, and its outcome does not fail the import.
    EXPECT_THAT(changes(),
                ElementsAre("Usr(/volume1, 700001, 0)", "Usr(/volume1, 700000, 10)", "Usr(/volume1, 700003, 40)"));
}

TEST_F(Quotas, AreLoweredToFitTheVolume) {
    const Backup backup = Backup::ofThisAppliance();
    // Clearing the live quota makes it differ from the backup; otherwise nothing would be set and
    // the limit would not be seen.
    setOnVolume(kBob, 0);
    // The size is 10240 MiB and the largest quota is one less, so bob's 10240 becomes 10239. User
    // 1026 gets no call although 51200 is above the size, because that quota is already live.
    standin::putVolume({1, kLocationInternal, FsType::Ext4, 1, 1, "/volume1", 10240ULL << 20});
    ASSERT_EQ(import(backup), 0);
    EXPECT_THAT(changes(), ElementsAre("Usr(/volume1, 1027, 10239)"));
}

TEST_F(Quotas, AFolderBelongsToTheVolumeThatLeadsItsPath) {
    const Backup backup = Backup::ofThisAppliance();
    // The folder's path also begins with the text /volume2, so a plain comparison of beginnings
    // could pick the wrong volume. With the user rows deleted, a folder counted to volume 1 would
    // have its live quota of 1026 set to 0.
    backup.sql(R"(update confbkp_share_tb set path = '/volume20/projects' where share_name = 'projects';
                  insert into confbkp_volume_tb values(20, 1, 2, '/volume20');
                  delete from confbkp_user_set_share_quota_tb)");
    ASSERT_EQ(import(backup), 0);
    EXPECT_THAT(changes(), IsEmpty());
}

TEST_F(Quotas, OnlyAGroupIsTriedAgainWhileThePlatformIsBusy) {
    const Backup backup = Backup::ofThisAppliance();
    // A busy group setter is tried again after a wait: two faults cost two waits, and a lasting
    // one gives up after 19. A busy user setter fails at once without a wait, and an unsupported
    // one counts as success.
    const struct {
        const char* call;
        standin::Fault fault;
        int result;
        size_t waits;
    } cases[] = {
        {"QORVQuotaGrpQuotaSet", {.error = kErrBusy, .times = 2}, 0, 2},
        {"QORVQuotaGrpQuotaSet", {.error = kErrBusy}, -1, 19},
        {"QORVQuotaUsrQuotaSet", {.error = kErrBusy, .times = 1}, -1, 0},
        {"QORVQuotaUsrQuotaSet", {.error = kErrNotSupported}, 0, 0},
        {"QORVQuotaUsrQuotaEnum", {}, -1, 0},
        {"QORVVolIDParse", {}, -1, 0},
        {"QORVShareGet", {}, -1, 0},
        {"BRIKCUnicodeUTF8StrUpper", {}, -1, 0},
    };
    for (const auto& [call, fault, result, waits] : cases) {
        // Raising the quotas by 1 in each pass keeps them different from the live ones, since an
        // equal quota would skip the setter and the fault would not be met.
        backup.sql(R"(update confbkp_user_set_volume_quota_tb set quota = quota + 1;
                      update confbkp_group_set_volume_quota_tb set quota = quota + 1)");
        failCall(call, fault);
        EXPECT_EQ(import(backup), result) << call;
        EXPECT_EQ(callsOf({"BRIKCSleep"}), Texts(waits, "BRIKCSleep(30)")) << call;
        releaseCall(call);
    }
}

TEST_F(Quotas, ADamagedRowIsRefused) {
    const Backup backup = Backup::ofThisAppliance();
    // A fraction, a NULL and a text are refused instead of being turned into a number such as 0,
    // which would lift the user's limit.
    for (const std::string quota : {"0.5", "NULL", "'much'"}) {
        backup.sql("update confbkp_user_set_volume_quota_tb set quota = " + quota);
        EXPECT_EQ(import(backup), -1) << quota;
        EXPECT_THAT(changes(), IsEmpty()) << quota;
    }
}

TEST_F(Quotas, ComeFromTheOlderTablesWhenThereIsNoVolumeList) {
    const Backup backup = Backup::ofThisAppliance();
    // Dropping the volume list is what sends the import to the older tables. Bob's quota is far
    // above the volume's size, and alice gets extra rows with a quota of 5 that must not lead to a
    // call.
    backup.sql(R"(drop table confbkp_volume_tb;
                  update confbkp_user_quota_tb set quota = 99999999 where user_name = 'bob';
                  insert into confbkp_user_quota_tb values('alice', 2, 5), ('alice', 9, 5);
                  insert into confbkp_user_share_quota_tb values('alice', 'photo', 5), ('alice', 'gone', 5))");
    ASSERT_EQ(import(backup), 0);
    // Unlike the newer tables, these are applied without comparing first: 1026 gets a call for
    // 51200 although that is already live. Bob's 99999999 is lowered to 2097151.
    EXPECT_THAT(changes(), testing::IsSupersetOf({"Usr(/volume1, 1026, 51200)", "Usr(/volume1, 1027, 2097151)",
                                                  "Usr(/volume1, 1028, 0)", "Usr(projects, 1026, 20480)",
                                                  "Grp(/volume1, 65536, 204800)", "Grp(projects, 65537, 4096)"}));
    // The pattern rules out calls for the ids 1024 and 101, and any call with the quota 5.
    EXPECT_THAT(changes(), Not(Contains(testing::ContainsRegex(", 1024, |, 101, |, 5\\)"))));

    // In these tables a missing row is a failure and not a 0, because the export writes zeros out.
    // Only alice's volume quota is held back; the other accounts are still set.
    for (const std::string damage :
         {"update confbkp_user_quota_tb set quota = 0.5", "update confbkp_user_quota_tb set quota = '1x'",
          "delete from confbkp_user_quota_tb"}) {
        backup.sql(damage + " where user_name = 'alice'");
        EXPECT_EQ(import(backup), -1) << damage;
        EXPECT_THAT(changes(), Not(Contains(testing::StartsWith("Usr(/volume1, 1026")))) << damage;
        EXPECT_THAT(changes(), testing::IsSupersetOf({"Usr(/volume1, 1028, 0)", "Grp(projects, 65537, 4096)"}))
            << damage;
    }
}

// sqlite keeps a quota beyond the signed 64-bit range as a REAL, as a peer writes 2^64-1 into any table, and as the
// older group tables of earlier releases held it. This system writes the signed integer of the same bits.
TEST_F(Quotas, OfEveryFormThatATableHoldsAreLoweredToFit) {
    // The platform holds such a quota, although its setter takes none above the volume's size.
    const standin::Table groupQuotas("group_quotas/volume1");
    // The live quota is the highest unsigned value just while the backup is taken. Putting it to 1
    // afterwards gives the import a difference to act on.
    const auto backupWithoutLimit = [&] {
        EXPECT_TRUE(groupQuotas.put("65536", Json::UInt64{UINT64_MAX}));
        Backup backup = Backup::ofThisAppliance();
        EXPECT_TRUE(groupQuotas.put("65536", Json::UInt64{1}));
        return backup;
    };
    // All 64 bits set read as -1 when signed, so that is how both generations hold the value.
    EXPECT_THAT(backupWithoutLimit().sql(R"(select typeof(quota), quota from confbkp_group_volume_quota_tb
                                            where gid = 65536 union all
                                            select typeof(quota), quota from confbkp_group_set_volume_quota_tb
                                            where gid = 65536)"),
                ElementsAre("integer|-1", "integer|-1"));

    // Values beyond the volume come out as 2097151 whether they were stored as -1, as 2^64-1 or as
    // 1e19. The whole number 2048.0 is taken as 2048, whereas 0.5 is refused elsewhere.
    const struct {
        const char* edit;
        const char* change;
    } cases[] = {
        {"drop table confbkp_volume_tb", "Grp(/volume1, 65536, 2097151)"},
        {"drop table confbkp_volume_tb; update confbkp_group_volume_quota_tb set quota = 18446744073709551615",
         "Grp(/volume1, 65536, 2097151)"},
        {"drop table confbkp_volume_tb; update confbkp_user_quota_tb set quota = 1e19 where user_name = 'bob'",
         "Usr(/volume1, 1027, 2097151)"},
        {"drop table confbkp_volume_tb; update confbkp_group_volume_quota_tb set quota = 2048.0",
         "Grp(/volume1, 65536, 2048)"},
        {"", "Grp(/volume1, 65536, 2097151)"},
        {"update confbkp_user_set_volume_quota_tb set quota = 18446744073709551615 where uid = 1027",
         "Usr(/volume1, 1027, 2097151)"},
    };
    for (const auto& [edit, change] : cases) {
        // The import of the previous pass changed live quotas, so each pass starts from the sample
        // state.
        becomeSampleAppliance();
        const Backup backup = backupWithoutLimit();
        if (*edit) {
            backup.sql(edit);
        }
        EXPECT_EQ(import(backup), 0) << edit;
        // The older tables also set the other accounts, so the expected call is one among several.
        EXPECT_THAT(changes(), Contains(change)) << edit;
    }
}

// A restored account that cannot be looked up fails the import, and the others are restored all the same.
TEST_F(Quotas, AnAccountThatCannotBeFoundOutFailsTheOlderTables) {
    const Backup backup = Backup::ofThisAppliance();
    backup.sql("drop table confbkp_volume_tb");
    // The steps of import() are spelled out here so that the fault can be armed between them;
    // armed earlier, restoring the accounts could use it up.
    const Handle h(ConfBkpAllocV3(backup.folder().c_str(), List({"user"}), true), QORVConfbkpClose);
    ASSERT_EQ(ConfbkpOPGet("user")->importFn(h.get()), 0);
    standin::startJournal();
    // Only the first lookup fails, which leaves bob and carol to be set after it.
    failCall("QORVUserGetUGID", {.times = 1});
    EXPECT_EQ(QORVConfbkpQuotaImport(h.get()), -1);
    EXPECT_THAT(changes(), testing::IsSupersetOf({"Usr(/volume1, 1027, 10240)", "Usr(/volume1, 1028, 0)"}));
    EXPECT_THAT(systemLog(), HasSubstr("user volumeQuotaImport() failed"));

    // Without a handle both group imports report failure.
    GroupQuota unknown(nullptr);
    EXPECT_FALSE(unknown.volumeQuotaImport());
    EXPECT_FALSE(unknown.shareQuotaImport());
}

TEST_F(Quotas, ComeFromAnOldStream) {
    // Builds one quota of one user in the order of the stream: device, number, quota.
    const auto entry = [](const char* device, int number, int quota) {
        return textValue(device) + numberValue(number) + numberValue(quota);
    };
    const auto heading = [](int users, int hasRaid) { return numberValue(users) + numberValue(hasRaid); };
    const std::string bob = textValue("bob");
    // Version 4 has a count of entries per user only if the heading's second number is 1, and one
    // entry otherwise; version 5 has the count either way. Entries of users who were not restored,
    // such as stranger, still have to be read past to reach the next user. A negative quota fails
    // the service but alice's 4 is still set, while a stream that ends within an entry sets
    // nothing.
    const struct {
        int version;
        std::string body;
        Texts changes;
        bool fails;
    } cases[] = {
        {4, heading(1, 0) + bob + entry("/dev/sda3", 3, 500), {"Usr(/volume1, 1027, 500)"}, false},
        {4,
         heading(1, 1) + numberValue(3) + bob + entry("/dev/md2", 1, 1) + entry("/dev/vg2", 2, 2) +
             entry("/dev/vg1", 1, INT_MAX),
         {"Usr(/volume1, 1027, 2097151)"},
         false},
        {5,
         heading(3, 0) + numberValue(1) + textValue("carol") + entry("/dev/vg1", 1, 1) + textValue("admin") +
             entry("/dev/vg1", 1, 2) + textValue("BOB") + entry("/dev/vg1", 1, 3),
         {"Usr(/volume1, 1027, 3)"},
         false},
        {5, heading(9, 0) + numberValue(0), {}, false},
        {4,
         heading(2, 0) + textValue("stranger") + entry("/dev/sda3", 3, 7) + bob + entry("/dev/sda3", 3, 500),
         {"Usr(/volume1, 1027, 500)"},
         false},
        {4,
         heading(2, 0) + bob + entry("/dev/sda3", 3, -1) + textValue("alice") + entry("/dev/sda3", 3, 4),
         {"Usr(/volume1, 1026, 4)"},
         true},
        {4, heading(1, 0) + bob + textValue("/dev/sda3"), {}, true},
    };
    for (const auto& [version, body, expected, fails] : cases) {
        standin::startJournal();
        const std::string folder = folderWithStream(
            streamOf(plainUsersRecord({"admin", "alice", "bob"}) + record(kRecordUserQuotas, version, body)));
        const RestoreOutcome outcome = restore(folder, {.services = {"user"}, .overwrite = true});
        EXPECT_EQ(outcome.failedServices, fails ? Texts{"volume_quota"} : Texts{});
        EXPECT_EQ(changes(), expected);
        // The flag serves as the count: the event is expected once for a failure and not at all
        // otherwise.
        EXPECT_THAT(events(), Contains("3 0x12100116").Times(fails));
    }
}

}  // namespace
