// The six services that are stored as one JSON text each.

#include <filesystem>

#include <qorv/systemd.h>
#include <standin/network_config.h>
#include <standin/store.h>

#include <qorvconf-backup/option_tree.h>
#include <qorvconf-backup/routine.h>

#include "support/backup.h"

using namespace standin;
using std::filesystem::exists;
using testing::ContainsRegex;

namespace {

using Network = OnSampleAppliance;

struct Service {
    const char* routine;
    std::string key;
    const char* reader;  // The platform call of its export, and that of its import.
    const char* writer;
    const char* importFailure;
};

const Service kServices[] = {
    {"network_general", "NETWORK_GENERAL_config", "APIRunner::Exec", "APIRunner::Exec", "for network general: "},
    {"network_interface", "NETWORK_INTERFACE_config", "NetworkInterfaceConfigExport", "NetworkInterfaceConfigImport",
     "for network interface: "},
    {"tc", "TC_config", "QORVFwTcConfigExport", "QORVFwTcConfigImport", "for TC: "},
    {"static_route", "STATIC_ROUTE_config", "StaticRouteConfigExport", "StaticRouteConfigImport", "for static route: "},
    {"firewall", "FIREWALL_config", "QORVFW_JSON_DB::exportConfig", "QORVFW_JSON_DB::importConfig", "for firewall: "},
    {"dos", "DOS_config", "QORVDosConfigExport", "QORVDosConfigImport", "for DoS: "},
};

const Texts kAllRoutines{"network_general", "network_interface", "tc", "static_route", "firewall", "dos"};

Backup backupOfNetwork() {
    Backup backup = Backup::withoutRows();
    for (const Service& service : kServices) {
        EXPECT_EQ(backup.exportRoutine(service.routine), 0);
    }
    return backup;
}

Json::Value stored(const Backup& backup, const std::string& key) {
    return parseJson(backup.settings(key).at(0).substr(key.size() + 1));
}

Json::Value live(const std::string& key) {
    return stored(backupOfNetwork(), key);
}

// The services of the tree's network category; nothing when there is no such category.
std::optional<Texts> offered(const Backup& backup) {
    Json::Value tree;
    QORV::Backup::OptionTree(backup.open().get(), true).RestoreTreeGet(tree);
    for (const Json::Value& category : tree) {
        if (category["text"] == "confbackup:confbackup_network") {
            return servicesIn(category["children"]);
        }
    }
    return std::nullopt;
}

Texts networkSteps() {
    return callsOf({"QORVSysNotifySendNotifictionEx", "BRIKCExec", "BRIKCSleep", "QORVCSystemdStop",
                    "QORVCSystemdStart", "NetworkInterfaceConfigImport"});
}

const Texts kStopApplyStart{"BRIKCExec(/etc/rc.network, stop)",
                            "BRIKCSleep(5)",
                            "QORVCSystemdStop(qorvnetd)",
                            "NetworkInterfaceConfigImport()",
                            "QORVCSystemdStart(qorvnetd)",
                            "BRIKCExec(/etc/rc.network, start)",
                            "BRIKCSleep(5)"};

TEST_F(Network, GoesOutAndComesBackInEffectWithTheFirewallOff) {
    const Backup backup = backupOfNetwork();
    becomeFactoryAppliance();
    const Backup factory = backupOfNetwork();
    ASSERT_EQ(restore(backup.archive(), {.services = kAllRoutines}).result, ConfigRestore::kOk) << systemLog();

    const Backup restored = backupOfNetwork();
    for (const Service& service : kServices) {
        Json::Value expected = stored(backup, service.key);
        if (service.key == "FIREWALL_config") {
            EXPECT_EQ(std::exchange(expected["config_firewall_settings"]["status"], false), true);
        }
        EXPECT_NE(stored(factory, service.key), expected);
        EXPECT_EQ(stored(restored, service.key), expected);
    }
    EXPECT_EQ(parseJson(contentOf(kActiveNetwork)), stored(backup, "NETWORK_INTERFACE_config"));
    EXPECT_EQ(parseJson(contentOf(kActiveTrafficControl)), stored(backup, "TC_config"));
    EXPECT_EQ(parseJson(contentOf(kActiveDosProtection)), stored(backup, "DOS_config"));
    EXPECT_EQ(parseJson(contentOf(kActiveIpv4Routes)), stored(backup, "STATIC_ROUTE_config")["ipv4"]);
    EXPECT_EQ(parseJson(contentOf(kActiveIpv6Routes)), stored(backup, "STATIC_ROUTE_config")["ipv6"]);
}

TEST_F(Network, RulesAreOfferedOnlyWithInterfacesThatFit) {
    const Backup backup = backupOfNetwork();
    EXPECT_EQ(offered(backup), kAllRoutines);

    // A row that cannot be read is offered all the same, so that its import names the failure.
    backup.sql("delete from confbkp_config_tb where key = 'TC_config'");
    backup.set("DOS_config", "{");
    EXPECT_EQ(offered(backup), (Texts{"network_general", "network_interface", "static_route", "firewall", "dos"}));

    backup.set("NETWORK_INTERFACE_config", R"({"eth7": {"dhcp": true}})");
    EXPECT_EQ(offered(backup), (Texts{"network_general", "dos"}));
    EXPECT_EQ(backup.importRoutine("static_route"), 0) << "an import does not ask";
}

TEST_F(Network, InterfacesWhoseFitCannotBeToldAreStillOffered) {
    const Backup backup = backupOfNetwork();
    failCall("NetworkInterfaceConfigSupport");
    for (const char* routine : {"network_interface", "tc", "dos", "static_route", "firewall"}) {
        EXPECT_EQ(backup.listRoutine(routine).result, kListError) << routine;
    }
    releaseCall("NetworkInterfaceConfigSupport");
    EXPECT_EQ(backup.listRoutine("network_interface").result, kListPresent);
}

TEST_F(Network, ABackupWithoutItsSettingsHasNoNetworkCategory) {
    EXPECT_EQ(offered(Backup::withoutRows()), std::nullopt);
}

TEST_F(Network, ARowThatCannotBeReadFailsBeforeAnythingIsStopped) {
    // Only a missing row drops the service from the tree: one that cannot be read is offered, and its import fails.
    const std::tuple<const char*, const char*, QORV::Backup::ConfListResult> damages[] = {
        {"delete from confbkp_config_tb", "There is no 'TC_config' config in the backup file.", kListAbsent},
        {"update confbkp_config_tb set value = NULL", "Failed to get config from query result.", kListError},
        {R"(update confbkp_config_tb set value = '{"password": "Sesame"')",
         "Failed to parse as Json value: confbkp_config_tb[TC_config]", kListError},
        {"drop table confbkp_config_tb", "Failed to query database", kListError},
    };
    for (const auto& [damage, message, listed] : damages) {
        const Backup backup = backupOfNetwork();
        backup.sql(damage);
        startJournal();
        for (const Service& service : kServices) {
            EXPECT_EQ(backup.listRoutine(service.routine).result, listed) << service.routine << ": " << damage;
            EXPECT_EQ(backup.importRoutine(service.routine), -1) << service.routine << ": " << damage;
        }
        EXPECT_THAT(callsOf({"BRIKCExec", "BRIKCExecl", "QORVFW::fwDisable", "APIRunner::Exec"}), IsEmpty());
        EXPECT_THAT(systemLog(), HasSubstr(message));
    }
    EXPECT_THAT(systemLog(), ContainsRegex("service/tc:[0-9]+ Failed to import for TC: ?\n"));
    EXPECT_THAT(systemLog(), Not(HasSubstr("Sesame")));
}

TEST_F(Network, JsonOfTheWrongTypeFailsAndKeepsTheSettings) {
    const Backup backup = backupOfNetwork();
    for (const Service& service : kServices) {
        for (const char* text : {"null", "[]", "7", R"({"eth0": []})"}) {
            backup.set(service.key, text);
            EXPECT_EQ(backup.importRoutine(service.routine), -1) << service.routine << ": " << text;
        }
    }
    EXPECT_EQ(live("DOS_config"), parseJson(R"({"eth0": "yes", "eth1": "no"})"));
}

// The platform keeps an interface's rules by its name, so a name that is a path or an option is left out; an interface
// that this system lacks is kept, as another appliance's backup may well name one.
TEST_F(Network, RulesOfAnInterfaceWhoseNameIsNoPlainNameAreLeftOut) {
    const struct {
        const char* routine;
        std::string key;
        const char* settings;
        const char* kept;
        const char* what;
    } cases[] = {
        {"dos", "DOS_config", R"({"eth0": "no", "../../etc/dos": "yes", "-i": "yes", "eth9": "yes", "": "yes"})",
         R"({"eth0": "no", "eth9": "yes"})", "interface of the DoS settings"},
        {"tc", "TC_config",
         R"({"eth0.ftp.ceiling": "500", "../../etc/tc/x.ceiling": "1", "--all.ceiling": "1", "bond0.100.ftp.ceiling": "7"})",
         R"({"eth0.ftp.ceiling": "500", "bond0.100.ftp.ceiling": "7"})", "interface of the traffic control rules"},
    };
    for (const auto& [routine, key, settings, kept, what] : cases) {
        const Backup backup = backupOfNetwork();
        backup.set(key, settings);
        writeFile(kSystemLog, "");
        EXPECT_EQ(backup.importRoutine(routine), 0) << routine;
        EXPECT_EQ(live(key), parseJson(kept)) << routine;
        EXPECT_THAT(systemLog(), HasSubstr(what)) << routine;
        EXPECT_THAT(systemLog(), Not(HasSubstr("../"))) << routine;
    }
    EXPECT_EQ(parseJson(contentOf(kActiveTrafficControl)), parseJson(cases[1].kept));
}

TEST_F(Network, TheFirstRowCountsAndMayBeEmpty) {
    const Backup backup = Backup::withoutRows();
    backup.sql(R"(insert into confbkp_config_tb values('TC_config', '{}'), ('TC_config', '{"late": "1"}'))");
    ASSERT_EQ(backup.importRoutine("tc"), 0);
    EXPECT_THAT(Backup::ofRoutine("tc").settings("TC_"), ElementsAre("TC_config={}"));
}

TEST_F(Network, EveryFailureToReadOrWriteIsReported) {
    const Backup backup = backupOfNetwork();
    const Backup withoutTable = Backup::withoutRows();
    withoutTable.sql("drop table confbkp_config_tb");
    for (const Service& service : kServices) {
        SCOPED_TRACE(service.routine);
        const auto* routine = QORV::Backup::ConfbkpOPGet(service.routine);
        EXPECT_EQ(routine->exportFn(nullptr), -1);
        EXPECT_EQ(routine->importFn(nullptr), -1);
        EXPECT_EQ(withoutTable.exportRoutine(service.routine), -1);

        failCall(service.reader, {.times = 1});
        EXPECT_EQ(backup.exportRoutine(service.routine), -1);
        EXPECT_EQ(backup.settings(service.key).size(), 1U);

        failCall(service.writer, {.times = 1});
        EXPECT_EQ(backup.importRoutine(service.routine), -1);
        EXPECT_THAT(systemLog(), ContainsRegex(std::string("Failed to import ") + service.importFailure + "[a-zA-Z]"));
    }
    EXPECT_THAT(systemLog(), HasSubstr("Failed to export config from network general: error code 117"));
    EXPECT_THAT(systemLog(), Not(HasSubstr("Sesame")));
    EXPECT_FALSE(exists(kActiveTrafficControl)) << "no post-hook follows a failed importer";
    EXPECT_EQ(live("FIREWALL_config")["config_firewall_settings"]["status"], false);
}

TEST_F(Network, FailuresAroundTheSettingsFailTheImportUnlessARestartFollows) {
    const std::tuple<const char*, const char*, const char*, int, const char*> cases[] = {
        {"tc", "BRIKCExec", "stop", 0, "Failed to stop TC."},
        {"tc", "QORVFwTcRestart", "/etc/tc", -1, "for TC: Failed to start TC."},
        {"dos", "BRIKCExecl", "restart", -1, "for DoS: Failed to start DoS."},
        {"static_route", "StaticRoute::RefreshIpv4Rules", "", -1, "Failed to refresh IPv4 static route."},
        {"static_route", "StaticRoute::RefreshIpv6Rules", "", -1, "Failed to refresh IPv6 static route."},
        {"firewall", "QORVSysNotifySendNotifictionEx", "", 0, "Failed to send firewall notification"},
        {"network_interface", "BRIKCExec", "stop", 0, "Failed to rc.network stop."},
        {"network_interface", "BRIKCExec", "start", -1, "for network interface: Failed to rc.network start."},
        {"network_interface", "QORVCSystemdStop", "qorvnetd", 0, "Failed to stop [qorvnetd]"},
        {"network_interface", "QORVCSystemdStart", "qorvnetd", -1, "Failed to start [qorvnetd]"},
        {"network_general", "ProxyConfigImport", "", -1, "for network general: Failed to ProxyConfigImport()."},
    };
    const Backup backup = backupOfNetwork();
    for (const auto& [routine, call, argument, result, message] : cases) {
        failCall(call, {.argument = argument});
        EXPECT_EQ(backup.importRoutine(routine), result) << message;
        EXPECT_THAT(systemLog(), HasSubstr(message));
        releaseCall(call);
    }
    EXPECT_EQ(callsOf({"StaticRoute::RefreshIpv6Rules"}).size(), 2U) << "one family does not depend on the other";
}

TEST_F(Network, InterfacesAreAppliedWhileTheNetworkIsStopped) {
    const Backup backup = backupOfNetwork();
    ASSERT_EQ(backup.importRoutine("network_interface"), 0);
    EXPECT_EQ(networkSteps(), kStopApplyStart);
}

TEST_F(Network, TheNetworkComesBackAfterRefusedInterfaces) {
    const Backup backup = backupOfNetwork();
    backup.set("NETWORK_INTERFACE_config", R"({"eth7": {"dhcp": true}})");
    EXPECT_EQ(backup.importRoutine("network_interface"), -1);
    EXPECT_EQ(networkSteps(), kStopApplyStart);
    EXPECT_THAT(contentOf(kActiveNetwork), HasSubstr("192.0.2.10"));
    EXPECT_EQ(QORVSystemdActiveStatusGet("qorvnetd"), 1);

    writeFile(kSystemLog, "");
    failCall("BRIKCExec", {.argument = "start"});
    EXPECT_EQ(backup.importRoutine("network_interface"), -1);
    EXPECT_THAT(systemLog(), ContainsRegex("Failed to rc.network start.*for network interface: the settings are not"));
}

TEST_F(Network, OnlyAFirewallThatWasOnIsAnnounced) {
    const Backup backup = backupOfNetwork();
    ASSERT_EQ(backup.importRoutine("network_interface"), 0);
    EXPECT_THAT(callsOf({"QORVSysNotifySendNotifictionEx"}), IsEmpty()) << "the firewall is still as it was";
    for (const char* status : {"false", R"("true")", "1"}) {
        Json::Value firewall = stored(backup, "FIREWALL_config");
        firewall["config_firewall_settings"]["status"] = parseJson(status);
        backup.set("FIREWALL_config", toText(firewall));
        EXPECT_EQ(backup.importRoutine("firewall"), 0) << status;
    }
    EXPECT_THAT(callsOf({"QORVSysNotifySendNotifictionEx"}), IsEmpty());
}

// The administrator is told that the firewall is off only once it is.
TEST_F(Network, AFirewallThatCannotBeSwitchedOffFailsAndIsNotAnnounced) {
    const Backup backup = backupOfNetwork();
    ASSERT_EQ(stored(backup, "FIREWALL_config")["config_firewall_settings"]["status"], true);
    becomeFactoryAppliance();
    const Json::Value factory = live("FIREWALL_config");
    for (const int after : {0, 1}) {
        startJournal();
        failCall("QORVFW::fwDisable", {.after = after, .times = 1});
        EXPECT_EQ(backup.importRoutine("firewall"), -1) << after;
        EXPECT_THAT(callsOf({"QORVSysNotifySendNotifictionEx"}), IsEmpty()) << after;
        EXPECT_THAT(systemLog(), HasSubstr("Failed to import for firewall: Failed to switch the firewall off"));
    }
    EXPECT_EQ(live("FIREWALL_config")["config_firewall_settings"]["status"], true)
        << "the backup's settings went in, and the firewall could not be switched off after them";

    becomeFactoryAppliance();
    failCall("QORVFW::fwDisable", {.times = 1});
    EXPECT_EQ(backup.importRoutine("firewall"), -1);
    EXPECT_EQ(live("FIREWALL_config"), factory) << "no rule goes in while the firewall may be on";

    startJournal();
    ASSERT_EQ(backup.importRoutine("firewall"), 0);
    EXPECT_THAT(callsOf({"QORVFW::fwDisable", "QORVFW_JSON_DB::importConfig", "QORVSysNotifySendNotifictionEx"}),
                ElementsAre("QORVFW::fwDisable()", "QORVFW_JSON_DB::importConfig()", "QORVFW::fwDisable()",
                            "QORVSysNotifySendNotifictionEx(FwDisableAfterRestore)"));
    EXPECT_EQ(live("FIREWALL_config")["config_firewall_settings"]["status"], false);
}

TEST_F(Network, ATaskTellsWhereTheApplianceWouldMove) {
    const std::string archive = backupOfNetwork().archive();
    becomeFactoryAppliance();
    const Json::Value expected = parseJson(R"({"redirect": true, "addresses": ["192.0.2.10"]})");
    Json::Value answer;
    EXPECT_EQ(ConfigRestore::taskNetIfConfGet(RestoreTask(archive).id, answer), ConfigRestore::kOk);
    EXPECT_EQ(answer, expected);

    EXPECT_EQ(ConfigRestore::taskNetIfConfGet(RestoreTask(Backup::withoutRows().archive()).id, answer),
              ConfigRestore::kFailed);
    EXPECT_EQ(answer, expected);
    EXPECT_THAT(systemLog(), HasSubstr("Failed to get network interface config."));
}

TEST_F(Network, GeneralSettingsLeaveOutWhatOthersDecide) {
    for (const auto& [isManual, kept] :
         {std::pair{"true", Texts{"dns_manual", "dns_primary", "dns_secondary", "other"}},
          {"false", Texts{"dns_manual", "other"}}}) {
        kSettings.put("QORV.Core.Network",
                      parseJson(std::string(R"({"dns_primary": "a", "dns_secondary": "b", "gateway": "c", "other": 1,
                          "v6gateway": "d", "gateway_info": {}, "enable_windomain": true, "dns_manual": )") +
                                isManual + '}'));
        const Json::Value settings = live("NETWORK_GENERAL_config");
        EXPECT_EQ(settings["config"].getMemberNames(), kept);
        EXPECT_EQ(settings["proxy_config"]["port"], 3128);
        EXPECT_EQ(settings["config_version"], 1);
    }
}

TEST_F(Network, TheProxyFollowsOnlyAcceptedGeneralSettings) {
    const Backup backup = backupOfNetwork();
    becomeFactoryAppliance();
    writeFile("/tmp/qorvproxy.conf", "cached");
    failCall("APIRunner::Exec", {.times = 1});
    EXPECT_EQ(backup.importRoutine("network_general"), -1);
    EXPECT_EQ(live("NETWORK_GENERAL_config")["proxy_config"]["enable"], false);
    EXPECT_TRUE(exists("/tmp/qorvproxy.conf"));

    backup.set("NETWORK_GENERAL_config", R"({"config": {}, "proxy_config": null})");
    EXPECT_EQ(backup.importRoutine("network_general"), 0);
    EXPECT_FALSE(exists("/tmp/qorvproxy.conf"));
}

}  // namespace
