/*
 * Checks the "terminal" routine, which carries the Telnet and SSH switches, the SSH port and three
 * lists of algorithms. Rows are exported from the sample appliance or written by hand, then
 * imported directly or through a whole restore, which also looks for port conflicts. The result is
 * read back through a new export, and a refused import must leave those rows as they were.
 */
#include <qorvconf-backup/restore_status.h>
#include <qorvconf-backup/service/terminal.h>

#include "support/backup.h"

namespace {

using Terminal = OnSampleAppliance;

// Tests refer to these rows by index and compare them in order, with the two switches first, so a
// new row belongs at the end.
const Texts kSampleRows{"Terminal_isEnableTelnet=1",
                        "Terminal_isEnableSSH=1",
                        "Terminal_SSHPort=2222",
                        "Terminal_SSHCipher=aes256-ctr",
                        "Terminal_SSHKex=curve25519-sha256,ecdh-sha2-nistp384",
                        "Terminal_SSHMac=hmac-sha2-512"};

Texts liveRows() {
    return Backup::ofRoutine("terminal").settings("Terminal_");
}

TEST_F(Terminal, GoesOutIsListedAndComesBack) {
    const Backup backup = Backup::ofRoutine("terminal");
    EXPECT_EQ(backup.settings("Terminal_"), kSampleRows);
    // The three algorithm lists share one line without a value.
    EXPECT_THAT(backup.listRoutine("terminal").lines,
                ElementsAre("terminal:telnet_enable=common:enabled", "terminal:ssh_enable=common:enabled",
                            "common:port=2222", "common:adv_setting="));

    becomeFactoryAppliance();
    // Each row must differ from the sample, not just some of them; otherwise a row that the import
    // skips could go unnoticed.
    ASSERT_THAT(liveRows(), testing::Pointwise(testing::Ne(), kSampleRows));
    ASSERT_EQ(backup.importRoutine("terminal"), 0);
    EXPECT_EQ(liveRows(), kSampleRows);
}

TEST_F(Terminal, WithSshOffItsSettingsAreNeitherListedNorRestored) {
    const Backup backup = Backup::withoutRows();
    // Neither switch has a row, which counts as off. The port, held by another service, and the
    // MAC list are then ignored, so the restore succeeds and changes the two switches alone.
    backup.set("Terminal_SSHPort", "443");
    backup.set("Terminal_SSHMac", "other");
    EXPECT_THAT(backup.listRoutine("terminal").lines,
                ElementsAre("terminal:telnet_enable=common:disabled", "terminal:ssh_enable=common:disabled"));

    ASSERT_EQ(restore(backup.archive(), {.services = {"terminal"}}).result, ConfigRestore::kOk) << "443 is taken";
    Texts expected = kSampleRows;
    expected[0] = "Terminal_isEnableTelnet=0";
    expected[1] = "Terminal_isEnableSSH=0";
    EXPECT_EQ(liveRows(), expected);
}

TEST_F(Terminal, EmptySettingsAreLeftOutAndListsAreSplitAsTheyStand) {
    const Backup backup = Backup::withoutRows();
    // The value '2' counts as on. The port 'none' and the empty cipher list leave the present
    // settings in place. In 'a,, b,' the empty and the blank-led parts are kept, and only the
    // comma at the end is lost.
    backup.sql(R"(insert into confbkp_config_tb values('Terminal_isEnableSSH', '2'), ('Terminal_SSHPort', 'none'),
        ('Terminal_SSHCipher', ''), ('Terminal_SSHKex', 'a,, b,'))");
    backup.set("Terminal_SSHMac", std::string(1023, 'm'));
    ASSERT_EQ(backup.importRoutine("terminal"), 0);
    const Texts restored = liveRows();
    EXPECT_THAT(restored, ElementsAre("Terminal_isEnableTelnet=0", kSampleRows[1], kSampleRows[2], kSampleRows[3],
                                      "Terminal_SSHKex=a,, b", "Terminal_SSHMac=" + std::string(1023, 'm')));

    // One more byte than the list holds would be stored cut short.
    backup.set("Terminal_SSHMac", std::string(1024, 'n'));
    EXPECT_EQ(backup.importRoutine("terminal"), -1);
    // The refusal comes before anything is stored, so the rows of the last good import remain.
    EXPECT_EQ(liveRows(), restored);
}

TEST_F(Terminal, ABackupWithoutItsRowsIsNeitherOfferedNorRestored) {
    const Backup backup = Backup::withoutRows();
    // A backup without these rows is not offered, but importing it is still a success that changes
    // nothing.
    EXPECT_EQ(backup.listRoutine("terminal").result, kListAbsent);
    EXPECT_EQ(backup.importRoutine("terminal"), 0);
    EXPECT_EQ(liveRows(), kSampleRows);
}

TEST_F(Terminal, APortThatAnotherServiceHoldsStopsTheRestore) {
    const std::string archive = Backup::ofRoutine("terminal").archive();
    // A claim on 2222 under SSH's own name is no conflict. The later claim of "media" on 2200 to
    // 2300 includes 2222 and stops the restore before any row changes.
    standin::claimPorts("ssh", 2222, 2222);
    EXPECT_EQ(restore(archive, {.services = {"terminal"}}).result, ConfigRestore::kOk) << "its own port is free for it";

    becomeFactoryAppliance();
    const Texts factoryRows = liveRows();
    standin::claimPorts("media", 2200, 2300);
    EXPECT_EQ(restore(archive, {.services = {"terminal"}}).errCode, QORV::Backup::RestoreStatus::kPortConflict);
    EXPECT_THAT(events(), Contains("3 0x12100124 [Terminal] [2222] [2200 to 2300]"));
    EXPECT_EQ(liveRows(), factoryRows);
}

TEST_F(Terminal, EveryFailureIsReported) {
    const Backup backup = Backup::ofRoutine("terminal");
    // The export depends on each of these calls, and the failure of any one must fail it instead
    // of leaving a row out.
    for (const char* call : {"QORVServiceSSHConfGet", "QORVInetdServiceIsEnable", "QORVServiceSSHIsRegister"}) {
        failCall(call, {.times = 1});
        EXPECT_EQ(backup.exportRoutine("terminal"), -1) << call;
    }
    failCall("APIRunner::Exec", {.times = 1});
    EXPECT_EQ(backup.importRoutine("terminal"), -1);
    // The temporary handle lives until the end of the full expression, so it stays open during the
    // call. A null place for the result is refused.
    EXPECT_EQ(QORVConfbkpSSHPortGet(backup.open().get(), nullptr), -1);

    // Without the table, the list must report an error and not "absent", which would look like a
    // backup that merely lacks the rows.
    backup.sql("drop table confbkp_config_tb");
    ConfbkpPortRange* ports = nullptr;
    EXPECT_EQ(QORVConfbkpSSHPortGet(backup.open().get(), &ports), -1);
    EXPECT_EQ(backup.listRoutine("terminal").result, kListError);
    EXPECT_EQ(backup.importRoutine("terminal"), -1);
    EXPECT_EQ(backup.exportRoutine("terminal"), -1);
}

}  // namespace
