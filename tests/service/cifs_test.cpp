#include <qorv/keyfile.h>
#include <qorv/smb.h>
#include <qorv/systemd.h>
#include <qorv/user.h>

#include <qorvconf-backup/service/cifs.h>

#include "support/backup.h"
#include "support/dying_restore.h"

namespace {

using testing::SizeIs;

struct Cifs : OnSampleAppliance {
    static Backup backupWith(const std::string& rows) {
        Backup backup = Backup::withoutRows();
        backup.sql("insert into confbkp_config_tb values " + rows);
        return backup;
    }

    static long guestExpiryDay() {
        long day = 0;
        EXPECT_EQ(BRIKUserExpiryDayGet("guest", &day), 0);
        return day;
    }
};

TEST_F(Cifs, HasItsRowsAndLinesInOrder) {
    const Backup backup = Backup::ofRoutine("cifs");
    EXPECT_EQ(backup.settings("CIFS_"), standin::split(R"(CIFS_Enable_Win_File_Service=1
CIFS_WinsServer=192.0.2.44
CIFS_Optimize_DB=1
CIFS_Enable_Local_Master_Browser=0
CIFS_Enable_Transfer_Log=1
CIFS_Symlinks=0
CIFS_Widelinks=1
CIFS_Msdfs=0
CIFS_Enable_Vetofiles=1
CIFS_Vetofiles=/*.tmp/Bob's/
CIFS_Level=0
CIFS_DIR_Sort=1
CIFS_Reset_On_Zero_Vc=0
CIFS_SMB2=1
CIFS_Max_Protocol=SMB2_10
CIFS_Min_Protocol=SMB2_10
CIFS_Max_Protocol_v2=SMB3
CIFS_UnixMask=0
CIFS_Encry_Transpose=force
CIFS_Disable_Shadow_Copy=1
CIFS_Strict_Allocate=0
CIFS_Wildcard_Search=0
CIFS_Durable_Handles=1
CIFS_SMB2_Leases=0
CIFS_Qorv_Catia=1
CIFS_Delete_Veto_Files=0
CIFS_Enable_Server_Signing=2
CIFS_Fruit_Locking=0
CIFS_Access_Based_Share_Enum=1
CIFS_Transferlog_Create=1
CIFS_Transferlog_Write=0
CIFS_Transferlog_Move=0
CIFS_Transferlog_Delete=1
CIFS_Transferlog_Read=0
CIFS_Transferlog_Rename=1
CIFS_Transferlog_PermissionChange=0)",
                                                       "\n"));

    backup.set("SD_isEnableWSTransfer", "0");
    EXPECT_EQ(backup.listRoutine("cifs").lines, standin::split(R"(network:samba_enable=common:enabled
network:netif_wins=192.0.2.44
network:smb_max_protocol=network:cifs_smb3_enable
network:smb_min_protocol=network:cifs_smb2_large_mtu_enable
network:smb_encrypt_transport=ftp:ftp_utf8_forced
domain:enable_domain_server_signing=ftp:ftp_utf8_forced
network:smb_disable_shadow_copy=common:enabled
network:cifs_oplock=common:disabled
network:network_lmb_enable=common:disabled
service:service_smb_transfer_log=common:enabled
  service:transfer_log_create=common:enabled
  service:transfer_log_delete=common:enabled
  service:transfer_log_read=common:disabled
  service:transfer_log_write=common:disabled
  service:transfer_log_rename=common:enabled
  service:transfer_log_move=common:disabled
  service:transfer_log_permission_change=common:disabled
network:smb_enable_dirsort=common:enabled
network:smb_enable_vetofile=common:enabled
network:smb_vetofile_list=/*.tmp/Bob's/
network:smb_delete_vetofiles=common:disabled
network:smb_enable_symlink=common:disabled
network:smb_enable_widelink=common:enabled
network:smb_enable_msdfs=common:disabled
network:smb_reset_on_zero_vc=common:disabled
network:smb_enhance_log=common:disabled
common:apply_default_umask=common:disabled
network:smb_disable_strict_allocate=common:disabled
network:qorv_wildcard_search=common:disabled
network:enable_durable_handles=common:enabled
network:enable_smb2_leases=common:disabled
network:smb_enable_qorv_catia=common:enabled
network:smb_fruit_locking=common:disabled
network:smb_access_based_share_enum=common:enabled
service:enable_wstransfer=common:disabled)",
                                                               "\n"));
}

TEST_F(Cifs, ASystemWithoutSnapshotsOrAStatedProtocol) {
    setSupport("support_share_snapshot", false);
    BRIKCFileRemoveKey(kSmbConfig, "max protocol");
    const Backup backup = Backup::ofRoutine("cifs");
    EXPECT_THAT(backup.settings("CIFS_"),
                testing::AllOf(SizeIs(35), Contains("CIFS_SMB2=0"), Contains("CIFS_Max_Protocol_v2=NT1")));
    EXPECT_THAT(backup.listRoutine("cifs").lines, Not(Contains(HasSubstr("shadow_copy"))));
}

TEST_F(Cifs, TheNewestProtocolRowWinsInAnyOrder) {
    const std::pair<const char*, const char*> cases[] = {
        {"('CIFS_SMB2', '0')", "NT1"},
        {"('CIFS_SMB2', '1')", "SMB2_10"},
        {"('CIFS_Max_Protocol', 'SMB2'), ('CIFS_SMB2', '0')", "SMB2"},
        {"('CIFS_Max_Protocol_v2', 'SMB3'), ('CIFS_Max_Protocol', 'SMB2_10'), ('CIFS_SMB2', '1')", "SMB3"},
        {"('CIFS_SMB2', '1'), ('CIFS_Max_Protocol', 'SMB2')", "SMB2"},
    };
    for (const auto& [rows, protocol] : cases) {
        EXPECT_EQ(backupWith(rows).importRoutine("cifs"), 0) << rows;
        EXPECT_EQ(keyOf(kSmbConfig, "max protocol"), protocol) << rows;
    }
}

TEST_F(Cifs, AnOlderTransferLogRecordsEveryOperation) {
    const std::pair<const char*, int> cases[] = {
        {"('CIFS_Enable_Transfer_Log', '1')", 7},
        {"('CIFS_Enable_Transfer_Log', '2')", 0},
        {"('CIFS_Enable_Transfer_Log', '1'), ('CIFS_Transferlog_Read', '0')", 0},
    };
    for (const auto& [rows, operations] : cases) {
        ASSERT_EQ(backupWith(rows).importRoutine("cifs"), 0);
        EXPECT_THAT(Backup::ofRoutine("cifs").settings("CIFS_Transferlog_"),
                    Contains(testing::EndsWith("=1")).Times(operations))
            << rows;
    }
}

TEST_F(Cifs, AMissingRowIsLoggedButIsNoFailure) {
    const Backup backup = Backup::withoutRows();
    EXPECT_THAT(backup.listRoutine("cifs").lines, ElementsAre("network:samba_enable=common:disabled"));
    EXPECT_EQ(backup.importRoutine("cifs"), 0);
    EXPECT_THAT(Backup::ofRoutine("cifs").settings("CIFS_"),
                testing::IsSupersetOf({"CIFS_Enable_Win_File_Service=0", "CIFS_WinsServer=192.0.2.44",
                                       "CIFS_Max_Protocol_v2=SMB3", "CIFS_Min_Protocol=SMB2_10", "CIFS_DIR_Sort=0"}));
    EXPECT_THAT(systemLog(), HasSubstr("CIFSWinsServerRestore() Failed!"));
    EXPECT_THAT(systemLog(), HasSubstr("CIFSSMB2AndLargeMTURestore() Failed!"));
    EXPECT_THAT(events(), ElementsAre("1 0x11800509 [Enable SMB Log]"));
}

TEST_F(Cifs, TheStepsAfterAFailedOneStillRun) {
    const Backup backup = Backup::ofRoutine("cifs");
    becomeFactoryAppliance();
    failCall("QORVCSystemdEnableInGenerator");
    EXPECT_EQ(backup.importRoutine("cifs"), -1);
    backup.sql("update confbkp_config_tb set value = 0 where key = 'CIFS_Enable_Win_File_Service'");
    EXPECT_EQ(Backup::ofRoutine("cifs").settings("CIFS_"), backup.settings("CIFS_"));
}

TEST_F(Cifs, AUnitWhoseStateCannotBeReadIsStillSwitchedOff) {
    failCall("QORVCSystemdEnableStatusGet");
    EXPECT_EQ(Backup::withoutRows().importRoutine("cifs"), 0);
    EXPECT_EQ(QORVSystemdEnableStatusGet("pkg-qorvsamba-smbd"), 0);
}

TEST_F(Cifs, OnlyAChangedWinsServerRaisesAnEvent) {
    const Backup backup = Backup::ofRoutine("cifs");
    for (const auto& [server, origin] :
         {std::pair{"192.0.2.44", ""}, {"192.0.2.1", ""}, {"192.0.2.2", "DHCP"}, {"", "dhcp"}}) {
        BRIKCINFOSetKeyValue("wins", origin);
        backup.set("CIFS_WinsServer", server);
        ASSERT_EQ(backup.importRoutine("cifs"), 0);
    }
    EXPECT_THAT(events(), ElementsAre("1 0x11800503 [192.0.2.1]", "1 0x11800502 [192.0.2.2]", "1 0x11800501"));
}

TEST_F(Cifs, SwitchingTheMasterBrowserOnOpensTheGuestAccount) {
    const Backup backup = Backup::ofRoutine("cifs");
    ASSERT_NE(guestExpiryDay(), kNeverExpires);
    for (const char* isOn : {"1", "1", "0"}) {
        backup.set("CIFS_Enable_Local_Master_Browser", isOn);
        ASSERT_EQ(backup.importRoutine("cifs"), 0);
        EXPECT_EQ(keyOf(kSmbConfig, "local master"), *isOn == '1' ? "yes" : "no");
    }
    EXPECT_EQ(guestExpiryDay(), kNeverExpires);
    EXPECT_THAT(events(), ElementsAre("1 0x11800508 [Local Master Browser]", "1 0x11800e0a [guest]",
                                      "1 0x11800e03 [guest]", "1 0x11800509 [Local Master Browser]"));

    backup.set("CIFS_Enable_Local_Master_Browser", "1");
    for (const char* call : {"QORVLocalAccountUserSetOne", "QORVWinsSetGlobalSectionKey"}) {
        ASSERT_EQ(BRIKCFileSetSectionValue(kSmbConfig, kSmbGlobalSection, "local master", "no"), 0);
        BRIKCINFOSetKeyValue("smbxferlog", "no");
        failCall(call);
        EXPECT_EQ(backup.importRoutine("cifs"), -1) << call;
        releaseCall(call);
        EXPECT_EQ(keyOf(kSystemSettings, "smbxferlog"), "yes") << "a later step still ran after " << call;
    }
}

TEST_F(Cifs, AProtocolThatCannotBeReadFailsTheExportAndIsWrittenInAnyCase) {
    for (const char* key : {"max protocol", "min protocol"}) {
        failCall("BRIKCFileGetSectionValue", {.argument = key});
        EXPECT_EQ(Backup::withoutRows().exportRoutine("cifs"), -1) << key;
        const Backup backup = backupWith(R"(('CIFS_Max_Protocol_v2', 'NT1'), ('CIFS_Min_Protocol', 'NT1'))");
        EXPECT_EQ(backup.importRoutine("cifs"), 0) << key;
        releaseCall("BRIKCFileGetSectionValue");
        EXPECT_EQ(keyOf(kSmbConfig, key), "NT1");
        ASSERT_EQ(BRIKCFileSetSectionValue(kSmbConfig, kSmbGlobalSection, key, "SMB2_10"), 0);
    }
}

// A restore that switched a setting and died before it did what follows: run again, it does it as a clean one does.
TEST(CifsAfterADeath, DoesWhatFollowsWhatTheDeadRunSwitched) {
    becomeSampleAppliance();
    ASSERT_EQ(QORVWinsSetGlobalSectionKey("local master", "yes"), 0);
    const std::string archive = Backup::ofThisAppliance().archive();
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"QORVLogSet1", "192.0.2.44", "1 0x11800503 [192.0.2.44]"},
        {"QORVLogSet1", "Enable SMB Log", "1 0x11800508 [Enable SMB Log]"},
        {"QORVLocalAccountUserSetOne", "guest", "1 0x11800e0a [guest]"},
    };
    for (const auto& [call, argument, event] : cases) {
        becomeFactoryAppliance();
        restoreDyingAt(archive, {.services = {"cifs"}}, call, argument);
        standin::startJournal();
        EXPECT_EQ(restore(archive, {.services = {"cifs"}}).result, ConfigRestore::kOk) << argument;
        EXPECT_THAT(events(), Contains(event)) << argument;
    }
    EXPECT_EQ(Cifs::guestExpiryDay(), kNeverExpires);
}

// A restore of the sample's own backup that died after the SMB settings, which it found as the backup has them; the
// administrator then changed them by hand. Run again, the restore puts back what the backup says.
TEST(CifsAfterADeath, PutsBackWhatWasChangedByHandSince) {
    becomeSampleAppliance();
    const std::string archive = Backup::ofThisAppliance().archive();
    restoreDyingAt(archive, {.services = {"cifs", "afp"}}, "QORVAFPDisconnectQuickSet");
    ASSERT_EQ(QORVWinsSet("192.0.2.99"), 0);
    ASSERT_EQ(QORVWinsSetGlobalSectionKey("local master", "yes"), 0);
    ASSERT_EQ(BRIKCINFOSetKeyValue("smbxferlog", "no"), 0);

    const auto result = restore(archive, {.services = {"cifs"}});
    EXPECT_EQ(result.result, ConfigRestore::kOk);
    char server[64] = "";
    ASSERT_EQ(QORVWinsGet(server, sizeof server), 0);
    EXPECT_STREQ(server, "192.0.2.44");
    EXPECT_EQ(keyOf(kSmbConfig, "local master"), "no");
    EXPECT_EQ(keyOf(kSystemSettings, "smbxferlog"), "yes");
    EXPECT_THAT(events(), testing::IsSupersetOf({"1 0x11800503 [192.0.2.44]", "1 0x11800508 [Enable SMB Log]"}));
}

}  // namespace
