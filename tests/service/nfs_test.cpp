#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include <qorv/nfs_service.h>

#include "support/accounts.h"

namespace fs = std::filesystem;

namespace {

using Nfs = OnSampleAppliance;

constexpr char kMappings[] = "select * from confbkp_nfs_idmap_tb";
// The largest keytab that a restore takes.
constexpr uintmax_t kLargestKeytab = 1 << 20;

TEST_F(Nfs, HasItsRowsAndLinesInOrder) {
    const Backup backup = Backup::ofRoutine("nfs");
    EXPECT_EQ(backup.settings("NFS_"),
              (Texts{"NFS_isEnableNFS=1", "NFS_ReadSize=32768", "NFS_WriteSize=16384",
                     "NFS_Principal=nfs/nas01.office.example@OFFICE.EXAMPLE", "NFS_V4Enable=1", "NFS_DefUnixEnable=0",
                     "NFS_CustomPortEnable=1", "NFS_StatdPort=662", "NFS_NlmPort=4045", "NFS_Domain=office.example",
                     "NFS_NobodyUser=carol", "NFS_NobodyGroup=staff", "NFS_MapMethod=static,nsswitch",
                     "NFS_GSSMapMethod=static"}));
    EXPECT_THAT(backup.sql(kMappings), ElementsAre("alice@OFFICE.EXAMPLE|alice", "robert@OFFICE.EXAMPLE|bob"));
    EXPECT_THAT(backup.listRoutine("nfs").lines,
                ElementsAre("nfs:nfs_enable=common:enabled", "nfs:nfs_enable_version_4=common:enabled",
                            "nfs:nfs_v4_domain=office.example", "common:apply_default_umask=common:disabled",
                            "nfs:nfs_custom_port=common:enabled", "nfs:nfs_statd_port=662", "nfs:nfs_nlm_port=4045",
                            "nfs:nfs_prefer_read_size=32KB", "nfs:nfs_prefer_write_size=16KB",
                            "nfs:nfs_krb5_principal=nfs/nas01.office.example@OFFICE.EXAMPLE"));

    backup.set("NFS_WriteSize", "1024");
    EXPECT_THAT(backup.listRoutine("nfs").lines,
                testing::IsSupersetOf({"nfs:nfs_prefer_read_size=32768", "nfs:nfs_prefer_write_size=1024"}));
}

TEST_F(Nfs, AValueWithANulByteFailsTheServiceRatherThanBeingCut) {
    const Backup backup = Backup::ofRoutine("nfs");
    const Texts before = Backup::ofRoutine("nfs").settings("NFS_");
    // "corp.example", a NUL byte, "ZN"
    backup.sql(
        "update confbkp_config_tb set value = CAST(X'636f72702e6578616d706c65005a4e' AS TEXT) "
        "where key = 'NFS_Domain'");
    EXPECT_EQ(backup.importRoutine("nfs", true), -1);
    EXPECT_EQ(Backup::ofRoutine("nfs").settings("NFS_"), before);
    EXPECT_THAT(systemLog(), HasSubstr("The value of confbkp_config_tb[NFS_Domain] holds a NUL byte"));
}

TEST_F(Nfs, AValueLongerThanItsFieldFailsTheServiceRatherThanBeingCut) {
    const Backup backup = Backup::ofRoutine("nfs");
    const Texts before = Backup::ofRoutine("nfs").settings("NFS_");
    backup.set("NFS_Principal", "nfs/" + std::string(600, 'n') + "@OFFICE.EXAMPLE");
    EXPECT_EQ(backup.importRoutine("nfs", true), -1);
    EXPECT_EQ(Backup::ofRoutine("nfs").settings("NFS_"), before);
    EXPECT_THAT(systemLog(), HasSubstr("The value of NFS_Principal is 619 bytes long, more than the 513"));
}

TEST_F(Nfs, ABackupWithoutItsRowsAndTableRestoresANewSystemsSettings) {
    const Backup backup = Backup::withoutRows();
    backup.sql("drop table confbkp_nfs_idmap_tb");
    ASSERT_EQ(backup.importRoutine("nfs"), 0);
    const Backup restored = Backup::ofRoutine("nfs");
    EXPECT_THAT(restored.sql(kMappings), IsEmpty());
    EXPECT_FALSE(fs::exists(kNfsKeytabFile));

    becomeFactoryAppliance();
    EXPECT_EQ(restored.settings("NFS_"), Backup::ofRoutine("nfs").settings("NFS_"));
}

TEST_F(Nfs, ADamagedMappingFailsTheImport) {
    const Backup backup = Backup::withoutRows();
    backup.sql("insert into confbkp_nfs_idmap_tb values(NULL, 'alice')");
    EXPECT_EQ(backup.importRoutine("nfs"), -1);

    const size_t pageSize = std::stoul(backup.sql("pragma page_size").at(0));
    const size_t page =
        std::stoul(backup.sql("select rootpage from sqlite_master where name = 'confbkp_nfs_idmap_tb'").at(0));
    const std::string database = backup.folder() + "/_Qorv_ConfBkp.db";
    writeFile(database, contentOf(database).replace((page - 1) * pageSize, pageSize, pageSize, '\0'));
    EXPECT_EQ(backup.importRoutine("nfs"), -1) << "a table that cannot be read is not an absent one";
    EXPECT_THAT(Backup::ofRoutine("nfs").sql(kMappings), testing::SizeIs(2));
}

TEST_F(Nfs, TheKeytabTravelsWhereThereIsKerberos) {
    const Backup backup = Backup::ofRoutine("nfs");
    const Texts members = namesIn(backup.folder());
    EXPECT_EQ(shell("tar -tf " + backup.folder() + "/nfsBackupInfo").out, "krb5.keytab\n");

    setSupport("support_nfs_kerberos", false);
    const Backup withoutKerberos = Backup::ofRoutine("nfs");
    EXPECT_THAT(namesIn(withoutKerberos.folder()), Not(Contains("nfsBackupInfo")));
    EXPECT_THAT(backup.listRoutine("nfs").lines, Not(Contains(HasSubstr("krb5"))));
    ASSERT_EQ(withoutKerberos.importRoutine("nfs"), 0);
    EXPECT_TRUE(fs::exists(kNfsKeytabFile));

    becomeFactoryAppliance();
    ASSERT_EQ(backup.importRoutine("nfs"), 0);
    EXPECT_EQ(contentOf(kNfsKeytabFile), "Sesame keytab");
    EXPECT_EQ(namesIn(backup.folder()), members);
}

TEST_F(Nfs, AKeytabThatIsALinkTravelsAsItsContent) {
    fs::rename(kNfsKeytabFile, "/etc/host.keytab");
    fs::create_symlink("/etc/host.keytab", kNfsKeytabFile);
    const Backup backup = Backup::ofRoutine("nfs");
    EXPECT_THAT(namesIn(backup.folder()), ElementsAre("_Qorv_ConfBkp.db", "config_info", "nfsBackupInfo"));

    becomeFactoryAppliance();
    ASSERT_EQ(backup.importRoutine("nfs"), 0);
    EXPECT_EQ(contentOf(kNfsKeytabFile), "Sesame keytab");
}

TEST_F(Nfs, OnlyAKeytabThatIsAFileOfTheBackupIsTakenAndTheArchiveDecidesNoModeOrOwner) {
    const std::string hostname = contentOf("/etc/hostname");
    const struct {
        const char* script;
        int result;
        const char* keytab;
    } cases[] = {
        {"echo key >krb5.keytab && tar --owner=4711 --group=4711 --mode=6777 -cf $backup/nfsBackupInfo krb5.keytab", 0,
         "key\n"},
        {"mkdir d && echo key >d/krb5.keytab && chmod 0777 d && tar -C d -cf $backup/nfsBackupInfo .", 0, "key\n"},
        {"echo garbage >$backup/nfsBackupInfo", -1, "Sesame keytab"},
        {"echo key >krb5.keytab && tar -cf real krb5.keytab && ln -s $PWD/real $backup/nfsBackupInfo", -1,
         "Sesame keytab"},
        {"ln -s /etc/hostname krb5.keytab && tar -cf $backup/nfsBackupInfo krb5.keytab", -1, "Sesame keytab"},
        {"mkdir krb5.keytab && tar -cf $backup/nfsBackupInfo krb5.keytab", -1, "Sesame keytab"},
        {"echo key >other && tar -cf $backup/nfsBackupInfo other", -1, "Sesame keytab"},
        {"mkdir x && echo taken >x/hostname && tar -cf $backup/nfsBackupInfo x/hostname && ln -s /etc $backup/x", -1,
         "Sesame keytab"},
    };
    for (const auto& [script, result, keytab] : cases) {
        becomeSampleAppliance();
        const Backup backup = Backup::withoutRows();
        ASSERT_EQ(shell("backup=" + backup.folder() + "; cd " + newFolder() + " && " + script).status, 0);
        const Texts members = namesIn(backup.folder());
        EXPECT_EQ(backup.importRoutine("nfs"), result) << script;
        EXPECT_EQ(contentOf(kNfsKeytabFile), keytab) << script;
        struct stat status {};
        ASSERT_EQ(stat(kNfsKeytabFile, &status), 0) << script;
        EXPECT_EQ(status.st_mode & 07777, 0600) << script;
        EXPECT_EQ(status.st_uid, 0) << script;
        EXPECT_EQ(contentOf("/etc/hostname"), hostname) << script;
        EXPECT_EQ(namesIn(backup.folder()), members) << script;
    }
}

TEST_F(Nfs, AKeytabArchiveThatUnpacksBeyondAnyBackupIsRefusedAndLeavesNothing) {
    const Backup backup = Backup::withoutRows();
    writeTwoGibibytesOfZeros(backup.folder() + "/nfsBackupInfo", "krb5.keytab");
    const Texts members = namesIn(backup.folder());
    standin::startJournal();
    EXPECT_EQ(backup.importRoutine("nfs"), -1);
    EXPECT_THAT(callsOf({"QORVNFSKeytabImport"}), IsEmpty()) << "the unpacking stops before";
    EXPECT_EQ(contentOf(kNfsKeytabFile), "Sesame keytab");
    EXPECT_EQ(namesIn(backup.folder()), members);
}

TEST_F(Nfs, AKeytabPastItsCeilingIsRefusedBeforeAnythingChanges) {
    const std::string ceiling = std::to_string(kLargestKeytab);
    const struct {
        const char* name;
        std::string script;
        int result;
    } cases[] = {
        {"at the ceiling",
         "head -c " + ceiling + " /dev/zero >krb5.keytab && tar -cf $backup/nfsBackupInfo krb5.keytab", 0},
        {"a byte past it",
         "head -c $((" + ceiling + " + 1)) /dev/zero >krb5.keytab && tar -cf $backup/nfsBackupInfo krb5.keytab", -1},
        // Eleven KiB that inflate to 300 MiB.
        {"compressed", "head -c 300M /dev/zero >krb5.keytab && tar -cf - krb5.keytab | xz -0 >$backup/nfsBackupInfo",
         -1},
    };
    for (const auto& [name, script, result] : cases) {
        becomeSampleAppliance();
        const Backup backup = Backup::ofRoutine("nfs");
        backup.set("NFS_NlmPort", "4711");
        ASSERT_EQ(
            shell("backup=" + backup.folder() + "; cd " + newFolder() + " && rm $backup/nfsBackupInfo && " + script)
                .status,
            0)
            << name;
        const std::string idMap = contentOf(kNfsIdMapFile);
        EXPECT_EQ(backup.importRoutine("nfs"), result) << name;
        EXPECT_EQ(fs::file_size(kNfsKeytabFile), result == 0 ? kLargestKeytab : std::strlen("Sesame keytab")) << name;
        EXPECT_EQ(Backup::ofRoutine("nfs").settings("NFS_NlmPort").at(0),
                  result == 0 ? "NFS_NlmPort=4711" : "NFS_NlmPort=4045")
            << name;
        EXPECT_EQ(contentOf(kNfsIdMapFile), idMap) << name;
    }
    EXPECT_THAT(systemLog(), HasSubstr("it unpacks to more than")) << "the compressed keytab stops inflating early";
}

TEST_F(Nfs, NoIdMapGivesTheSystemsOwnAccountsToAClient) {
    constexpr char kSampleNobody[] = "'carol', 'staff'";
    const Texts sampleMappings{"alice@OFFICE.EXAMPLE|alice", "robert@OFFICE.EXAMPLE|bob"};
    const struct {
        const char* nobody;  ///< NFS_NobodyUser, NFS_NobodyGroup
        const char* mappings;
        const char* logLine;  ///< Empty where the map is restored as it stands.
    } cases[] = {
        {"'root', 'staff'", "", "The system's own user [root] is not NFS's anonymous account"},
        {"'http', 'staff'", "", "The system's own user [http] is not NFS's anonymous account"},
        {"'carol', 'root'", "", "The system's own group [root] is not NFS's anonymous account"},
        {"'carol', 'http'", "", "The system's own group [http] is not NFS's anonymous account"},
        {"'carol', 'administrators'", "", "The administrators group is not NFS's anonymous account"},
        {"'admin', 'users'", "", ""},
        {kSampleNobody, "('boss@OFFICE.EXAMPLE', 'root'), ('web@OFFICE.EXAMPLE', 'http')",
         "The system's own user [http] is not mapped to an NFS principal"},
    };
    for (const auto& [nobody, mappings, logLine] : cases) {
        const bool isRefused = *logLine && !*mappings;
        becomeSampleAppliance();
        const Backup backup = Backup::ofThisAppliance();
        backup.sql(std::string("update confbkp_config_tb set value = (select column") + "1 from (values(" + nobody +
                   "))) where key = 'NFS_NobodyUser'; update confbkp_config_tb set value = (select column2 from " +
                   "(values(" + nobody + "))) where key = 'NFS_NobodyGroup'");
        if (*mappings) {
            backup.sql(std::string("insert into confbkp_nfs_idmap_tb values ") + mappings);
        }
        becomeFactoryAppliance();
        const std::string factoryIdMap = contentOf(kNfsIdMapFile);
        EXPECT_EQ(restoreOnly(backup, {"user", "group", "nfs"}, false).failedServices,
                  isRefused ? Texts{"nfs"} : Texts{})
            << nobody << mappings;
        EXPECT_THAT(systemLog(), HasSubstr(logLine)) << nobody << mappings;
        if (isRefused) {
            EXPECT_EQ(contentOf(kNfsIdMapFile), factoryIdMap) << nobody;
            continue;
        }
        const Backup restored = Backup::ofRoutine("nfs");
        EXPECT_EQ(restored.sql("select group_concat(quote(value), ', ') from confbkp_config_tb where key in "
                               "('NFS_NobodyUser', 'NFS_NobodyGroup')"),
                  Texts{nobody});
        EXPECT_THAT(restored.sql(kMappings), testing::UnorderedElementsAreArray(sampleMappings)) << mappings;
    }
}

TEST_F(Nfs, KerberosSupportThatCannotBeToldFailsEachDirection) {
    failCall("QORVNFSSupportKerberos");
    EXPECT_EQ(Backup::withoutRows().exportRoutine("nfs"), -1);
    const Backup backup = Backup::withoutRows();
    EXPECT_EQ(backup.listRoutine("nfs").result, kListError);
    EXPECT_EQ(backup.importRoutine("nfs"), -1);
    EXPECT_EQ(contentOf(kNfsKeytabFile), "Sesame keytab") << "a keytab is removed only where there is Kerberos";
}

TEST_F(Nfs, TheMapNamesAccountsAsTheRestoreRenamedThem) {
    becomeFactoryAppliance();
    const Backup backup = Backup::withoutRows();
    addUserRow(backup, "http", 1041);
    addUserRow(backup, "alice", 1042);
    addGroupRow(backup, "http", 65538);
    backup.sql(R"(insert into confbkp_config_tb values ('NFS_NobodyUser', 'http'), ('NFS_NobodyGroup', 'http');
        insert into confbkp_nfs_idmap_tb values ('web@OFFICE.EXAMPLE', 'http'), ('alice@OFFICE.EXAMPLE', 'alice'),
        ('www@OFFICE.EXAMPLE', 'guest'))");
    ASSERT_EQ(restoreOnly(backup, {"user", "group", "nfs"}, false).result, ConfigRestore::kOk) << systemLog();

    const Backup restored = Backup::ofRoutine("nfs");
    EXPECT_THAT(restored.sql(kMappings),
                testing::UnorderedElementsAre("web@OFFICE.EXAMPLE|http_1", "alice@OFFICE.EXAMPLE|alice",
                                              "www@OFFICE.EXAMPLE|guest"));
    EXPECT_THAT(restored.settings("NFS_Nobody"), ElementsAre("NFS_NobodyUser=http_1", "NFS_NobodyGroup=http_1"));
}

}  // namespace
