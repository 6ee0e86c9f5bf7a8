#include <functional>

#include <qorvconf-backup/backup.h>

#include "support/backup.h"

namespace {

// The sample's FTP and rsync settings, on a factory appliance.
struct PortCheck : testing::Test {
    static Backup sampleBackup() {
        becomeSampleAppliance();
        Backup backup = Backup::ofRoutine("ftp");
        EXPECT_EQ(backup.exportRoutine("netbkp"), 0);
        becomeFactoryAppliance();
        return backup;
    }

    static Texts conflicts() {
        Texts found = events();
        std::erase_if(found, [](const std::string& event) { return !event.starts_with("3 0x12100124"); });
        return found;
    }

    const Backup backup = sampleBackup();
};

TEST_F(PortCheck, AConflictStopsTheRestoreBeforeAnythingChanges) {
    standin::claimPorts("camera", 2121, 2121);
    standin::claimPorts("media", 55690, 55710);
    standin::claimPorts("printer", 2110, 2115);
    standin::claimPorts("vpn", 2873, 2873);
    const std::string before = configurationHere();

    const RestoreOutcome outcome =
        restore(backup.archive(), {.services = {"cifs", "ftp", "netbkp"}, .overwrite = true});
    EXPECT_EQ(outcome.result, ConfigRestore::kFailed);
    EXPECT_EQ(outcome.errCode, 3);
    EXPECT_EQ(outcome.properties["detail_in_log"], true);
    EXPECT_THAT(conflicts(),
                ElementsAre("3 0x12100124 [FTP] [2121] [2121]", "3 0x12100124 [FTP] [55600 to 55699] [55690 to 55710]",
                            "3 0x12100124 [FTP] [2115] [2110 to 2115]", "3 0x12100124 [Network Backup] [2873] [2873]"));
    EXPECT_THAT(callsOf({"QORVSystemdIsolateTarget"}), IsEmpty());
    EXPECT_TRUE(configurationHere() == before);
}

TEST_F(PortCheck, TheCommandLineSaysSo) {
    standin::claimPorts("vpn", 2873, 2873);
    const CommandResult result = shell("qorv-manage restore --json " + backup.archive() + " netbkp");
    EXPECT_NE(result.status, 0);
    EXPECT_EQ(parseJson(result.out)["err_code"], 3);
    EXPECT_THAT(standin::split(result.err, "\n").back(),
                HasSubstr("port conflict: the backup would open a port that another service holds here"));
}

TEST_F(PortCheck, OnlyPortsThatAChosenServiceWouldOpenCount) {
    const auto errCodeOf = [this](const Texts& services) {
        return restore(backup.archive(), {.services = services}).errCode;
    };
    standin::claimPorts("ssh", 2115, 2115);
    standin::claimPorts("vpn", 2873, 2873);
    EXPECT_EQ(errCodeOf({"ftp"}), 0);
    EXPECT_EQ(errCodeOf({"ftp"}), 0) << "FTP now holds its own port";

    standin::claimPorts("media", 0, 0);
    backup.set("FTP_lowPort", "0");
    backup.set("FTP_highPort", "0");
    EXPECT_EQ(errCodeOf({"ftp"}), 0) << "no passive range is set";

    standin::claimPorts("camera", 2115, 2121);
    backup.set("FTP_isEnableFTP", "0");
    backup.set("NetBKP_isEnableNetBkp", "0");
    EXPECT_EQ(errCodeOf({"ftp", "netbkp"}), 0);
}

TEST_F(PortCheck, ACheckThatCannotBeMadeRefusesTheRestore) {
    const std::string pristine = contentOf(backup.folder() + "/_Qorv_ConfBkp.db");
    const std::tuple<const char*, std::function<void()>, int, const char*> cases[] = {
        {"unreadable ports", [this] { backup.sql("update confbkp_config_tb set value = NULL where key = 'FTP_port'"); },
         2, "QORVConfbkpFTPPortGet() failed"},
        {"no answer", [] { failCall("BRIKIsPortConflict"); }, 3, "BRIKIsPortConflict() failed"},
        {"no set", [] { failCall("BRIKPortRangeExport"); }, 3, "Failed to BRIKPortRangeExport()."},
    };
    for (const auto& [name, makeItFail, errCode, line] : cases) {
        becomeFactoryAppliance();
        writeFile(backup.folder() + "/_Qorv_ConfBkp.db", pristine);
        const std::string before = configurationHere();
        makeItFail();
        const RestoreOutcome outcome = restore(backup.archive(), {.services = {"ftp", "netbkp"}, .overwrite = true});
        releaseCall("BRIKIsPortConflict");
        releaseCall("BRIKPortRangeExport");
        EXPECT_EQ(outcome.result, ConfigRestore::kFailed) << name;
        EXPECT_EQ(outcome.errCode, errCode) << name;
        EXPECT_THAT(systemLog(), HasSubstr(line)) << name;
        EXPECT_THAT(callsOf({"QORVSystemdIsolateTarget"}), IsEmpty()) << name;
        EXPECT_TRUE(configurationHere() == before) << name;
    }
}

}  // namespace
