#include <filesystem>

#include <standin/accounts.h>

#include "support/shares.h"

namespace {

using ShareExport = OnSampleAppliance;

TEST_F(ShareExport, WritesSettingsPrivilegesRulesAndKeys) {
    // The sample denies carol the folder documents. With her account gone, the privilege rows
    // below hold none for her.
    ASSERT_TRUE(standin::removeUser("carol"));
    const Backup backup = Backup::ofRoutine("share");

    // In the vault row, 13 is the size of the ACL before its base64 encoding: 20 characters, two
    // of them padding, make 5 * 3 - 2 = 13 bytes.
    EXPECT_THAT(backup.sql("select * from confbkp_share_tb where share_name in ('archive', 'timemachine', 'vault')"),
                ElementsAre("archive|Closed years|/volume2/archive|1|2176|0|0|32|0||0|0|3",
                            "timemachine|Backups of laptops|/volume2/timemachine|1|2176|0|0|32|0||0|512000|0",
                            "vault|Contracts|/volume2/vault|1|2179|0|0|32|24|AgAgYWxpY2U6ZnVsbA==|13|0|1"));
    EXPECT_THAT(
        backup.sql("select * from confbkp_share_privilege_id_tb where share_name = 'documents'"),
        ElementsAre("documents|group|100|users|RO", "documents|user|1026|alice|RW", "documents|group|65536|staff|RW"));
    EXPECT_THAT(backup.sql("select * from confbkp_share_nfs_rule_tb"),
                ElementsAre("/volume2/projects|192.168.1.0/24|2|1|1|0|1|0|0|0"));
    EXPECT_THAT(namesIn(backup.folder()), ElementsAre("_Qorv_ConfBkp.db", "config_info", "encrypt"));
    EXPECT_EQ(shell("tar -tf " + backup.folder() + "/encrypt").out, ".encrypt/\n.encrypt/vault\n");
}

TEST_F(ShareExport, LeavesOutPassingStatesAndForeignFileSystems) {
    becomeFactoryAppliance();
    standin::putVolume({3, kLocationExternal, FsType::Ntfs, 1, 1, "/volumeUSB1", 1 << 30});
    makeShare("stick", 0, "/volumeUSB1");
    makeShare("frozen", kShareAclMode | kShareReadOnly | kShareForbidden | kShareAutoDecrypt);

    const Backup backup = Backup::ofRoutine("share");
    // 128 is a single bit, so of the flags put on frozen one alone reaches the backup; stick is
    // missing because it lies on an external NTFS volume.
    EXPECT_THAT(backup.sql("select share_name, ShareStatus from confbkp_share_tb"), ElementsAre("frozen|128"));
    EXPECT_THAT(namesIn(backup.folder()), Not(Contains("encrypt")));
}

TEST_F(ShareExport, FailsRatherThanLoseAnything) {
    for (const char* call :
         {"QORVShareEnum", "QORVShareGet", "QORVGetFSType", "QORVMountVolInfoGet", "BRIKShareIsReadOnlySet",
          "BRIKShareEncryptPathGet", "QORVACLArchiveGet", "QORVACLRawGetFromEA", "BRIKCBase64SzEncodeFull",
          "QORVQuotaShareQuotaGet", "BRIKFSGetBTRFSNodatacow", "BRIKFSGetBTRFSCompression", "QORVUserGet",
          "QORVGroupGet", "QORVNFSRuleExtGet", "QORVShareEncKeyFileGet"}) {
        failCall(call);
        EXPECT_EQ(Backup::withoutRows().exportRoutine("share"), -1) << call;
        releaseCall(call);
    }
    for (const std::string table : {"confbkp_share_tb", "confbkp_share_privilege_id_tb", "confbkp_share_nfs_rule_tb"}) {
        // A new backup for each table, so that exactly one table is missing at a time.
        const Backup backup = Backup::withoutRows();
        backup.sql("drop table " + table);
        EXPECT_EQ(backup.exportRoutine("share"), -1) << table;
    }
}

TEST_F(ShareExport, AFolderWhosePathIsGoneIsReportedAndNoKeyStaysBehind) {
    // zoo sorts after vault, so in name order the export has met an encrypted folder before this
    // one makes it fail. The names below show that neither the key archive nor a folder of copied
    // keys is left.
    makeShare("zoo");
    std::filesystem::remove("/volume1/zoo");
    const Backup backup = Backup::withoutRows();
    EXPECT_EQ(backup.exportRoutine("share"), -1);
    EXPECT_THAT(events(), ElementsAre("3 0x12100058 [zoo] [/volume1/zoo]"));
    EXPECT_THAT(namesIn(backup.folder()), ElementsAre("_Qorv_ConfBkp.db", "config_info"));
}

// Nothing that exists is left out, and one folder that cannot be opened does not keep the appliance from being backed
// up.
TEST_F(ShareExport, AnEncryptedFolderWithoutItsKeyIsNamedAndTheRestGoesOn) {
    makeShare("keyless", kShareEncryption);
    const Backup backup = Backup::withoutRows();
    ASSERT_EQ(backup.exportRoutine("share"), 0);
    // The encryption bit picks both folders: keyless has its row, although the archive below holds
    // vault's key alone.
    EXPECT_THAT(backup.sql("select share_name from confbkp_share_tb where ShareStatus & 2"),
                ElementsAre("keyless", "vault"));
    EXPECT_THAT(systemLog(), HasSubstr("The encrypted share [keyless] has no key"));
    EXPECT_EQ(shell("tar -tf " + backup.folder() + "/encrypt").out, ".encrypt/\n.encrypt/vault\n");

    // A failed copy is not the same as a missing key: vault's key exists, and going on without it
    // would give a backup that cannot open the folder.
    failCall("BRIKCExec", {.argument = "/bin/cp"});
    const Backup failed = Backup::withoutRows();
    EXPECT_EQ(failed.exportRoutine("share"), -1) << "a key that is there and cannot be copied";
    EXPECT_THAT(namesIn(failed.folder()), ElementsAre("_Qorv_ConfBkp.db", "config_info"));
}

}  // namespace
