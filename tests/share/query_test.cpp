#include <standin/accounts.h>

#include "support/shares.h"

namespace {

struct ShareQuery : OnSampleAppliance {
    ~ShareQuery() override { QORVConfbkpShareDestory(&rec); }

    // A handle on the first record.
    static Handle openStream(const std::string& folder) {
        Handle h(ConfBkpAllocV1V2(folder.c_str(), 0), QORVConfbkpClose);
        long id = 0;
        EXPECT_EQ(ConfBkpGetNextFd(h.get(), &id), 0);
        return h;
    }

    _tag_qorv_conf_share rec{};
};

// Few columns, privileges by name, and accounts that bear other names here.
Backup backupOfAnOlderLayout() {
    Backup backup = Backup::withoutRows();
    backup.sql(R"(
        drop table confbkp_share_tb; drop table confbkp_share_privilege_id_tb; drop table confbkp_share_nfs_rule_tb;
        create table confbkp_share_tb(share_name, description, path, notHideShare, ShareStatus, FTPPrivilege, fType);
        create table confbkp_share_privilege_tb(share_name, privilege, user);
        create table confbkp_share_nfs_rule_tb(share_path, host, privilege, root_squash, sync);
        insert into confbkp_share_tb values('old', '', '/volume1/old', 1, 2147483776, 0, 0);
        insert into confbkp_user_tb(name, uid) values('ally', 1026), ('gone', 4000);
        insert into confbkp_group_tb(name, gid) values('crew', 65536);
        insert into confbkp_share_privilege_tb values
            ('old', 'Deny', 'ally'), ('old', 'Deny', 'gone'), ('old', 'Deny', 'stranger'), ('old', 'Deny', '@crew');
        insert into confbkp_share_nfs_rule_tb values('/volume1/old', 'one', 1, 0, 1), ('/volume1/old', 'two', 2, 1, 0))");
    return backup;
}

TEST_F(ShareQuery, ReadsAnOlderLayout) {
    ASSERT_EQ(QORVConfbkpShareQuery(backupOfAnOlderLayout().open().get(), "old", &rec), 0);
    EXPECT_STREQ(rec.denyList, "alice,@staff");
    EXPECT_STREQ(rec.rwList, "");
    EXPECT_EQ(static_cast<unsigned>(rec.ShareStatus), 0x80000080);
    EXPECT_EQ(rec.EncKeyLen, 32);
    EXPECT_EQ(rec.acl, nullptr);
    EXPECT_STREQ(rec.nfsRules->first->host, "two");
    EXPECT_STREQ(rec.nfsRules->first->next->host, "one");
    EXPECT_EQ(rec.nfsRules->first->sys, 1);
}

TEST_F(ShareQuery, ADenyListNeverComesBackShorterBecauseOfAFailure) {
    const Backup byName = backupOfAnOlderLayout();
    const Backup byId = Backup::ofRoutine("share");
    for (const auto& [backup, name, call] : {std::tuple{&byName, "old", "BRIKShareGetValidUGList"},
                                             {&byName, "old", "QORVUserGetLocalByUID"},
                                             {&byName, "old", "BRIKCStrSep"},
                                             {&byId, "vault", "QORVUserGetByUID"},
                                             {&byId, "documents", "QORVGroupGetByGID"}}) {
        failCall(call);
        EXPECT_EQ(QORVConfbkpShareQuery(backup->open().get(), name, &rec), -1) << call;
        releaseCall(call);
    }
    byName.sql("drop table confbkp_group_tb");
    EXPECT_EQ(QORVConfbkpShareQuery(byName.open().get(), "old", &rec), -1);
}

// What the folders' rights ask of the platform grows with the accounts, not with how many folders name them.
TEST_F(ShareQuery, EachAccountIsLookedUpOnceHoweverManyFoldersNameIt) {
    for (int i = 0; i < 30; ++i) {
        ASSERT_TRUE(standin::putUser({.name = "u" + std::to_string(i), .id = static_cast<uid_t>(3000 + i)}));
    }
    const Texts folders = {"documents", "projects", "scans"};
    const auto lookups = [&](size_t naming) {
        const Backup backup = Backup::ofRoutine("share");
        for (size_t i = 0; i < naming; ++i) {
            backup.sql(
                "with recursive n(i) as (select 0 union all select i + 1 from n where i < 29) "
                "insert into confbkp_share_privilege_id_tb select '" +
                folders[i] + "', 'user', 3000 + i, 'u' || i, 'RW' from n");
        }
        const Handle h = backup.open();
        standin::startJournal();
        for (size_t i = 0; i < folders.size(); ++i) {
            EXPECT_EQ(QORVConfbkpShareQuery(h.get(), folders[i].c_str(), &rec), 0);
            EXPECT_EQ(("," + std::string(rec.rwList) + ",").find(",u29,") != std::string::npos, i < naming)
                << folders[i];
            QORVConfbkpShareDestory(&rec);
        }
        return callsOf({"QORVUserGet", "QORVUserGetByUID", "QORVUserGetLocal", "QORVUserGetLocalByUID",
                        "QORVUserGetUGID", "QORVGroupGet", "QORVGroupGetByGID", "QORVGroupGetGID"})
            .size();
    };
    const size_t inOneFolder = lookups(1);
    EXPECT_EQ(lookups(3), inOneFolder);
}

TEST_F(ShareQuery, AnOldRecordHasTheFieldsOfItsVersion) {
    const struct {
        int version;
        std::string tail;
        int ftpPrivilege;
        int status;
    } cases[] = {
        {1, "", 0, 0},
        {3, numberValue(2), 7, 0},
        {4, numberValue(2), 2, 0},
        {8, numberValue(0) + numberValue(kShareAclMode), 0, kShareAclMode},
    };
    for (const auto& [version, tail, ftpPrivilege, status] : cases) {
        const Handle h = openStream(folderWithStream(streamOf(record(
            kRecordShares, version, numberValue(2) + oldShare("a") + tail + oldShare("b", "bob,nobody") + tail))));
        List names;
        ASSERT_EQ(QORVConfbkpShareEnum(h.get(), names.out()), 0) << version;
        EXPECT_THAT(textsOf(names), ElementsAre("a", "b"));
        EXPECT_EQ(QORVConfbkpShareQuery(h.get(), "B", &rec), -1);
        ASSERT_EQ(QORVConfbkpShareQuery(h.get(), "b", &rec), 0) << "each reader rewinds the record";
        EXPECT_STREQ(rec.rwList, "bob");
        EXPECT_EQ(std::pair(rec.FTPPrivilege, rec.ShareStatus), std::pair(ftpPrivilege, status)) << version;
    }
}

TEST_F(ShareQuery, AnOldStreamWithAUserDatabaseMapsItsListsById) {
    const Handle h = openStream(
        folderWithAccountIds(sharesRecord({oldShare("a", "bobby", "@crew")}), "('bobby', 1027)", "('crew', 65537)"));
    ASSERT_EQ(QORVConfbkpShareQuery(h.get(), "a", &rec), 0);
    EXPECT_STREQ(rec.rwList, "bob");
    EXPECT_STREQ(rec.denyList, "@media");
}

TEST_F(ShareQuery, AnOldRecordThatIsCutShortFails) {
    const Handle h = openStream(folderWithStream(streamOf(sharesRecord({oldShare("a"), textValue("b")}))));
    EXPECT_EQ(QORVConfbkpShareEnum(h.get(), List().out()), -1);
    EXPECT_EQ(QORVConfbkpShareQuery(h.get(), "b", &rec), -1);
    EXPECT_EQ(rec.name, nullptr);
}

}  // namespace
