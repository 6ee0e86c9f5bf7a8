/*
 * Runs the router_conf routine on a sample appliance and checks the rule files, return values and
 * enabled daemons. An export puts the live rules into the row PORTFORWARD_rule, and an import
 * takes that row through the staging path to the live file, keeping the replaced rules beside it.
 * Where a test loops, the appliance's state carries over from one pass to the next, so later
 * passes start from what earlier ones left.
 */
#include <sys/stat.h>

#include <filesystem>

#include <standin/network_config.h>

#include <qorvconf-backup/service/portforward.h>

#include "support/backup.h"

namespace fs = std::filesystem;

namespace {

using PortForward = OnSampleAppliance;

constexpr char kLive[] = "/etc/portforward/rule.conf";
constexpr char kReplaced[] = "/etc/portforward/delete_rule.conf";
constexpr char kStaged[] = "/tmp/rule.conf";
// The export carries both lines, but an import writes only the first one back: the hopbridge line
// is dropped on the way in.
constexpr char kSampleRules[] = "web tcp 8443 443\nhopbridge udp 40443 40443\n";
constexpr char kOtherRules[] = "ftp tcp 2121 21\n";

Backup backupWith(const std::string& rules) {
    Backup backup = Backup::withoutRows();
    backup.set("PORTFORWARD_rule", rules);
    return backup;
}

TEST_F(PortForward, GoesOutIsListedAndComesBackWithoutTheRelaysRules) {
    const Backup backup = Backup::ofRoutine("router_conf");
    EXPECT_THAT(backup.settings("PORTFORWARD_"), ElementsAre(std::string("PORTFORWARD_rule=") + kSampleRules));
    EXPECT_THAT(backup.listRoutine("router_conf").lines, ElementsAre("helptoc:routerconf_rules="));

    becomeFactoryAppliance();
    writeFile(kLive, kOtherRules);
    // The mode differs from the 0644 that a new live file gets, so the check below shows that a
    // replaced file passes its mode on.
    chmod(kLive, 0640);
    ASSERT_EQ(backup.importRoutine("router_conf"), 0);
    EXPECT_EQ(contentOf(kLive), "web tcp 8443 443\n");
    EXPECT_EQ(modeOf(kLive), 0640);
    EXPECT_EQ(contentOf(kReplaced), kOtherRules);
    EXPECT_FALSE(fs::exists(kStaged));
}

TEST_F(PortForward, ABackupWithoutUsableRulesChangesNothing) {
    const Backup withNull = backupWith("");
    // The row stays but holds NULL, which the listing reports as an error, whereas an empty text
    // still counts as present.
    withNull.sql("update confbkp_config_tb set value = NULL");
    const std::tuple<Backup, int, int> cases[] = {
        {Backup::withoutRows(), kListAbsent, 0},
        {backupWith(""), kListPresent, 0},
        {backupWith("no rule at all\n"), kListPresent, -1},
        {withNull, kListError, -1},
    };
    for (const auto& [backup, listed, imported] : cases) {
        // A leftover is planted before each import, so its absence afterwards shows that even an
        // import with no row to restore removes it.
        writeFile(kStaged, kOtherRules);
        EXPECT_EQ(backup.listRoutine("router_conf").result, listed);
        EXPECT_EQ(backup.importRoutine("router_conf"), imported);
        EXPECT_EQ(contentOf(kLive), kSampleRules);
        EXPECT_FALSE(fs::exists(kStaged));
    }
    EXPECT_THAT(systemLog(), HasSubstr("/tmp/rule.conf is corrupted or has no rule"));
}

TEST_F(PortForward, RulesThatCannotBeReadFailAndChangeNothing) {
    failCall("QORVPFRuleGetByPath", {.times = 1});
    EXPECT_EQ(backupWith(kOtherRules).importRoutine("router_conf"), -1);
    EXPECT_EQ(contentOf(kLive), kSampleRules);
    EXPECT_FALSE(fs::exists(kStaged));
}

TEST_F(PortForward, ARuleFileGoesOutWholeWithANulByte) {
    // Adding the NUL as a char keeps it inside the string; what follows it would be lost if the
    // rules were handled as a C string.
    const std::string rules = std::string(kOtherRules) + '\0' + "web tcp 8443 443\n";
    writeFile(kLive, rules);
    const Backup backup = Backup::ofRoutine("router_conf");
    std::string stored;
    ASSERT_TRUE(QORVConfbkpPortForwardQuery(backup.open().get(), "PORTFORWARD_rule", stored));
    EXPECT_EQ(stored, rules);
}

TEST_F(PortForward, WhatLiesAtTheStagingPathIsNeverUsed) {
    const Backup backup = backupWith(kOtherRules);
    // Without a live file there is no mode to inherit, so the result has to be 0644 and not the
    // 0666 of the file behind the link.
    fs::remove(kLive);
    writeFile("/etc/victim", "untouched", 0666);
    for (const bool isSymbolic : {true, false}) {
        // Creating a link throws if the path exists, so the second pass also relies on the first
        // import having cleared the staging path.
        isSymbolic ? fs::create_symlink("/etc/victim", kStaged) : fs::create_hard_link("/etc/victim", kStaged);
        ASSERT_EQ(backup.importRoutine("router_conf"), 0);
        EXPECT_EQ(contentOf("/etc/victim"), "untouched");
        EXPECT_EQ(contentOf(kLive), kOtherRules);
        EXPECT_EQ(modeOf(kLive), 0644);
    }
    fs::create_directory(kStaged);
    EXPECT_EQ(backup.importRoutine("router_conf"), -1);
}

TEST_F(PortForward, AFailedMoveLeavesTheOldRulesInPlace) {
    for (const int succeeding : {0, 1}) {
        // With 0 the first command fails; with 1 the first succeeds and the next one fails, and
        // the live rules must survive both.
        failCall("BRIKCExec", {.after = succeeding});
        EXPECT_EQ(backupWith(kOtherRules).importRoutine("router_conf"), -1);
        EXPECT_EQ(contentOf(kLive), kSampleRules);
        EXPECT_FALSE(fs::exists(kStaged));
    }
}

TEST_F(PortForward, TheRouterDecidesWhichDaemonsAreEnabled) {
    const std::string upnp = "QORVSystemdEnable(upnpd)";
    const std::string natpmp = "QORVSystemdEnable(natpmpd)";
    // Only the exact text yes enables a daemon, so YES and on enable none. A failed enable stops
    // before the second daemon, while a failed lookup of the gateway or router enables nothing and
    // still gives 0.
    const std::tuple<const char*, const char*, const char*, Texts, int> cases[] = {
        {"yes", "yes", "none", {upnp, natpmp}, 0},
        {"no", "yes", "none", {natpmp}, 0},
        {"YES", "on", "none", {}, 0},
        {"yes", "yes", "QORVSystemdEnable", {upnp}, -1},
        {"yes", "yes", "BRikGetGatewayIP", {}, 0},
        {"yes", "yes", "BRikGetRouterConf", {}, 0},
        {"yes", "no", "BRikQorvPortMapRulesConfigSet", {upnp}, -1},
    };
    const Backup backup = backupWith(kOtherRules);
    for (const auto& [hasUpnp, hasNatPmp, failing, calls, result] : cases) {
        standin::setGatewayRouter(hasUpnp, hasNatPmp);
        standin::startJournal();
        failCall(failing);
        EXPECT_EQ(backup.importRoutine("router_conf"), result) << failing;
        // The rules are in place even where the result is -1, because the daemons' part does not
        // undo the move.
        EXPECT_EQ(contentOf(kLive), kOtherRules) << failing;
        EXPECT_EQ(callsOf({"QORVSystemdEnable", "QORVSystemdDisable"}), calls) << failing;
        releaseCall(failing);
    }
}

}  // namespace
