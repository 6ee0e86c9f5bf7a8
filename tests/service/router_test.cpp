/*
 * Moves settings and files between simulated routers through the export and import functions of
 * six modules, and checks what arrives, what stays and what is refused. becomeRouter stamps a
 * number into addresses, settings and file contents, so an assertion can tell whose data it sees.
 * The parameterised tests put shared rules to the Module constants; later tests cover what is
 * particular to one or a few modules. The usual path is to become router 1, export, become router
 * 2, import, and then compare files or a fresh export. A backup has to be taken before the next
 * router replaces its source.
 */
#include <filesystem>

#include <qorv/keyfile.h>
#include <qorv/system.h>
#include <qorv/systemd.h>
#include <qorv/terminal.h>

#include <qorvconf-backup/service/router.h>
#include <qorvconf-backup/service/snmp.h>

#include "support/backup.h"

namespace fs = std::filesystem;

namespace {

// What the shared tests need to know of a module: the two functions under test, the table with its
// rows, the version expected there, the name shown in the event for a refused version, and the
// files it carries. Both functions take an open backup handle and return 0 on success.
struct Module {
    const char* name;
    int (*exportFn)(_tag_qorv_confbkp*);
    int (*importFn)(_tag_qorv_confbkp*);
    std::string table;
    int version;
    std::string displayName;
    Texts removed;  ///< The files that go when the backup lacks them.
    Texts kept;

    // The removed files come first, so files().front() is one of them unless that list is empty,
    // as it is for kTools.
    Texts files() const {
        Texts all = removed;
        all.insert(all.end(), kept.begin(), kept.end());
        return all;
    }
    // Starts from a backup without rows, so the rows read later came from this one export. ASSERT
    // does not compile in a function that returns a value, so a failed export is reported and the
    // backup still handed back.
    Backup exported() const {
        Backup backup = Backup::withoutRows();
        EXPECT_EQ(exportFn(backup.open().get()), 0) << systemLog();
        return backup;
    }
    int import(const Backup& backup) const { return importFn(backup.open().get()); }
    // Gives texts such as hvntimeout=1. The query has no order by, so tests that compare whole
    // lists count on two exports storing their rows in the same order.
    Texts rowsOf(const Backup& backup) const { return backup.sql("select key || '=' || value from " + table); }
};

void PrintTo(const Module& module, std::ostream* out) {
    *out << module.name;
}

const std::string kEtc = "/usr/qorv/etc/";
const std::string kVpn = kEtc + "qorvvpnclient/";

// clang-format off
const Module kAdm{"Adm", QORVConfbkpAdmExport, QORVConfbkpAdmImport, "confbkp_router_adm_table", 2, "administration",
    {"/etc/led_control.conf"}, {}};
const Module kPctc{"Pctc", QORVConfbkpPctcExport, QORVConfbkpPctcImport,
    "confbkp_router_parent_traffic_control_table", 1, "Parent & traffic control",
    {"/etc/parental/timectrl.conf", "/etc/parental/timectrl.ui.conf", "/etc/parental/url_blocker.conf",
     kEtc + "qorvngfw/mark_rule.conf", kEtc + "qorvngfw/qos.conf", kEtc + "qorvngfw/qos_rules.conf",
     kEtc + "qorvngfw/traffic.conf", kEtc + "qorvngfw/traffic.sqlite", kEtc + "device.conf", kEtc + "dynamic_ctf.conf",
     kEtc + "banddevice.conf"}, {}};
const Module kSecurity{"Security", QORVConfbkpSecurityExport, QORVConfbkpSecurityImport,
    "confbkp_router_security_table", 1, "Security",
    {"/etc/firewall/global.conf", "/etc/qorvautoblock.db"}, {"/etc/fw_security/global.conf"}};
const Module kWifi{"Wifi", QORVConfbkpRouterWifiExport, QORVConfbkpRouterWifiImport, "confbkp_router_wifi_table", 1,
    "wifi", {"/etc/hostapd/mac_filter/mf.conf"}, {}};
const Module kTools{"Tools", QORVConfbkpNetworktoolExport, QORVConfbkpNetworktoolImport,
    "confbkp_router_network_tool_table", 1, "Network tools", {}, {kEtc + "networktool/wol.db"}};
const Module kNetwork{"Network", QORVConfbkpRouterCpExport, QORVConfbkpRouterCpImport,
    "confbkp_router_localnetwork_table", 2, "Network config",
    {"/etc/sysconfig/networking/port_trigger", "/etc/sysconfig/network-scripts/ifcfg-eth0",
     "/etc/iproute2/config/static-table-rule", "/var/lib/usbmodem/usbmodem.profile.1", kVpn + "pptp/connect_1",
     kVpn + "pptp/options_1", kVpn + "pptp/pptpclient.conf", kVpn + "l2tp/connect_1", kVpn + "l2tp/options_1",
     kVpn + "l2tp/l2tpclient.conf", kVpn + "openvpn/ca_1", kVpn + "openvpn/client_1", kVpn + "openvpn/ovpnclient.conf",
     "/etc/dhcpd/wpad-lan", "/etc/sysconfig/miniupnpd/upnp-lan", "/etc/portforward/routerpf/rule.conf",
     "/etc/portforward/routerpf/dmz.conf", "/etc/sysconfig/pppoe-relay/any"},
    {kEtc + "wifi/wifi_topology_router_brcm", kEtc + "wifi/wifi_topology_bridge_brcm",
     kEtc + "wifi/wifi_topology_client_brcm", "/etc/iproute2/config/resolv4.conf", "/etc/iproute2/config/resolv6.conf",
     "/etc/ppp/pppoe.conf", "/etc/ppp/options", "/etc/ppp/pap-secrets", "/etc/dhcpd/dhcpd-static-static.conf",
     "/etc/dhcpd/dhcpd-static-static.info", "/etc/dhcpd/dhcpdStatic.ori", "/etc/sysconfig/networking/ipv6-eth0",
     "/etc/dhcpc/dhcpcd-eth0", kEtc + "igmp.conf", "/usr/qorv/gogoc/bin/gogoc.conf"}};
// clang-format on

std::string accessPointFile(int router, int band) {
    // For router 1 and band 0 the name ends in wifi_ap_02:00:00:00:01:00. Both numbers have to be
    // single digits, because a zero is put before each to fill the octet.
    return kEtc + "wifi/wifi_ap_02:00:00:00:0" + std::to_string(router) + ":0" + std::to_string(band);
}

/// A new router, whose number shows in its MAC addresses, its settings and the content of these files.
void becomeRouter(int router, const Texts& files = {}) {
    becomeFactoryAppliance();
    const std::string number = std::to_string(router);
    for (const int band : {0, 1}) {
        const std::string path = accessPointFile(router, band);
        // The address is cut out of the file name, from behind the last underscore, so the
        // interface and its access point file cannot disagree.
        writeFile("/sys/class/net/wlan" + std::to_string(band) + "/address", path.substr(path.rfind('_') + 1) + '\n');
        writeFile(path, "ssid=\"net" + number + std::to_string(band) + "\"\npassword=\"Sesame" + number +
                            "\"\nserial=\"" + number + "\"\n");
    }
    // Each key gets the bare router number, so hvntimeout=1 in a backup means that the value came
    // from router 1.
    for (const char* key :
         {"hvntimeout", "autoblock_expriedday", "autoblock_attempts", "autoblock_attempt_min", "net_topology",
          "upgradetype", "ntpdate_server", "timezone", "language", "maillang", "codepage", "country_code", "runSSDP"}) {
        BRIKCINFOSetKeyValue(key, number.c_str());
    }
    for (const std::string& path : files) {
        // With the path in the content, as in 2/etc/led_control.conf, a file restored under the
        // name of another is noticed too.
        writeFile(path, number + path);
    }
}

void expectFilesOf(int router, const Texts& files) {
    for (const std::string& path : files) {
        EXPECT_EQ(contentOf(path), std::to_string(router) + path);
    }
}

using EveryRouterModule = testing::TestWithParam<Module>;

INSTANTIATE_TEST_SUITE_P(Router, EveryRouterModule, testing::Values(kAdm, kPctc, kSecurity, kWifi, kTools, kNetwork));

// The files show directly whose they are; the settings are checked by exporting router 2 after the
// import and comparing its rows with those of router 1.
TEST_P(EveryRouterModule, GoesFromOneRouterToAnother) {
    const Module& module = GetParam();
    becomeRouter(1, module.files());
    const Backup backup = module.exported();
    EXPECT_THAT(module.rowsOf(backup), Contains("CONFBKP_VERSION=" + std::to_string(module.version)));

    becomeRouter(2, module.files());
    ASSERT_EQ(module.import(backup), 0) << systemLog();
    expectFilesOf(1, module.files());
    EXPECT_EQ(module.rowsOf(module.exported()), module.rowsOf(backup));
}

TEST_P(EveryRouterModule, FilesThatTheBackupLacksGoOrStay) {
    const Module& module = GetParam();
    becomeRouter(1, module.files());
    for (const std::string& path : module.files()) {
        fs::remove(path);
    }
    const Backup backup = module.exported();
    // Here the live files are gone as well: having nothing to remove must not count as a failure.
    EXPECT_EQ(module.import(backup), 0) << "absent on both sides";

    becomeRouter(2, module.files());
    ASSERT_EQ(module.import(backup), 0) << systemLog();
    expectFilesOf(2, module.kept);
    for (const std::string& path : module.removed) {
        EXPECT_FALSE(fs::exists(path)) << path;
    }
}

TEST_P(EveryRouterModule, AnotherVersionChangesNothing) {
    const Module& module = GetParam();
    becomeRouter(1, module.files());
    const Backup backup = module.exported();
    // SQLite turns the stored text into a number for the sum, so version 1 becomes 2 and version 2
    // becomes 3.
    backup.sql("update " + module.table + " set value = value + 1 where key = 'CONFBKP_VERSION'");

    becomeRouter(2, module.files());
    const Texts rows = module.rowsOf(module.exported());
    EXPECT_EQ(module.import(backup), -1);
    EXPECT_THAT(events(), ElementsAre("3 0x12100146 [" + module.displayName + ']'));
    expectFilesOf(2, module.files());
    EXPECT_EQ(module.rowsOf(module.exported()), rows);
}

TEST_P(EveryRouterModule, AFileThatCannotBeCopiedIsAFailureBothWays) {
    const Module& module = GetParam();
    const Texts files = module.files();
    becomeRouter(1, files);
    const Backup backup = module.exported();

    becomeRouter(2, files);
    // A directory under the file's name can neither be read as a source nor be overwritten as a
    // target.
    fs::remove(files.front());
    fs::create_directory(files.front());
    EXPECT_EQ(module.exportFn(Backup::withoutRows().open().get()), -1);
    EXPECT_EQ(module.import(backup), -1);
    // The remaining files are still restored after the first has failed. For a module with a
    // single file, such as kWifi, this list is empty.
    expectFilesOf(1, {files.begin() + 1, files.end()});
}

TEST_P(EveryRouterModule, NeedsAHandleAndItsMirrorFolders) {
    const Module& module = GetParam();
    becomeRouter(1);
    EXPECT_EQ(module.exportFn(nullptr), -1);
    EXPECT_EQ(module.importFn(nullptr), -1);
    failCall("BRIKCExecl", {.argument = "/bin/mkdir"});
    EXPECT_NE(module.exportFn(Backup::withoutRows().open().get()), 0);
}

TEST(Router, ARowWithANullCellFailsBeforeAnyFileChanges) {
    for (const Module& module : {kAdm, kSecurity, kWifi, kNetwork}) {
        becomeRouter(1, module.files());
        const Backup backup = module.exported();
        // The bad row goes in last, behind valid ones. An import that copied files while still
        // reading rows would have changed router 2 by the time it met the NULL.
        backup.sql("insert into " + module.table + " values(NULL, 'Sesame')");
        becomeRouter(2, module.files());
        EXPECT_EQ(module.import(backup), -1) << module.name;
        expectFilesOf(2, module.files());
        EXPECT_THAT(systemLog(), Not(HasSubstr("Sesame")));
    }
}

TEST(RouterAdm, RestoresItsSettingsOneWebSettingAndSnmp) {
    becomeSampleAppliance();
    BRIKCINFOSetKeyValue("led_mode", "night");
    const Backup backup = kAdm.exported();
    // The import of kAdm restores SNMP as well and reads it from this same backup, so its rows
    // have to be there.
    ASSERT_EQ(QORVConfbkpSNMPExport(backup.open().get()), 0);
    const Texts saved = kAdm.rowsOf(backup);
    ASSERT_EQ(saved.size(), 9 + 5 + 13);

    becomeRouter(2);
    BRIKCFileRemoveKey(kSystemSettings, "ssh_port");
    Texts expected = kAdm.rowsOf(kAdm.exported());
    EXPECT_THAT(expected, testing::IsSupersetOf({"led_mode=normal", "ssh_port=22", "ssh-shell=no"}));
    // Builds the expected state from router 2's own rows: rows without the w3_ prefix, and
    // w3_runsyshsts, are taken from the backup, while the other web settings stay. Pairing by
    // index needs the same keys in the same order in both exports.
    for (size_t i = 0; i < saved.size(); ++i) {
        if (!saved[i].starts_with("w3_") || saved[i].starts_with("w3_runsyshsts=")) {
            expected[i] = saved[i];
        }
    }
    ASSERT_NE(expected, saved) << "the routers must differ in web settings that are not restored";

    ASSERT_EQ(kAdm.import(backup), 0) << systemLog();
    EXPECT_EQ(kAdm.rowsOf(kAdm.exported()), expected);
    EXPECT_THAT(expected, testing::IsSupersetOf({"led_mode=night", "ssh_port=2222", "w3_runsyshsts=yes"}));
    EXPECT_THAT(contentOf("/etc/snmp/snmpd.conf"), HasSubstr("SesameCommunity"));
    const Texts calls = callsOf({"BRIKCINFOSetKeyValue", "QORVServiceSSHSSHDStart"});
    // sshd reads its port when it starts, so the port has to be set first. A start missing from
    // the list would count as its end and pass here; the status check that follows demands a
    // running sshd.
    EXPECT_LT(std::ranges::find(calls, "BRIKCINFOSetKeyValue(ssh_port)"),
              std::ranges::find(calls, "QORVServiceSSHSSHDStart()"));
    EXPECT_EQ(QORVSystemdActiveStatusGet("sshd"), 1);

    // YES in capitals does not count as yes: the shell is unregistered and sshd stopped. Dropping
    // confbkp_config_tb takes away what the SNMP part reads.
    backup.sql(
        "update confbkp_router_adm_table set value = 'YES' where key = 'ssh-shell'; drop table confbkp_config_tb");
    EXPECT_EQ(kAdm.import(backup), -1) << "SNMP fails, after all else was restored";
    EXPECT_EQ(QORVServiceSSHIsRegister("shell"), 0);
    EXPECT_EQ(QORVSystemdActiveStatusGet("sshd"), 0);
}

TEST(RouterAdm, EveryFailureOfThePlatformIsReported) {
    becomeRouter(1);
    // The two backups lead the import down different branches: closed was taken without the shell
    // registered and reaches the unregister and stop calls, open reaches register and start.
    const Backup closed = kAdm.exported();
    QORVServiceSSHRegister("shell", "pts");
    const Backup open = kAdm.exported();

    const struct {
        const Backup* imported;  ///< NULL for an export.
        const char* call;
        const char* argument = "";
    } cases[] = {
        {nullptr, "BRIKCFileGetKeyValue", "timezone"},
        {nullptr, "BRIKCFileGetKeyValue", "led_mode"},
        {nullptr, "QORVLnxGetHostname"},
        {nullptr, "QORVServiceSSHIsRegister"},
        {&open, "BRIKCINFOSetKeyValue", "timezone"},
        {&open, "BRIKCINFOSetKeyValue", "ssh_port"},
        {&open, "QORVLnxSetHostname"},
        {&open, "QORVServiceSSHRegister"},
        {&open, "QORVServiceSSHSSHDStart"},
        {&closed, "QORVServiceSSHUnRegister"},
        {&closed, "QORVServiceSSHSSHDStop"},
        {&open, "HVN::Set"},
    };
    for (const auto& [imported, call, argument] : cases) {
        failCall(call, {.argument = argument});
        EXPECT_EQ(imported ? kAdm.import(*imported) : QORVConfbkpAdmExport(Backup::withoutRows().open().get()), -1)
            << call << ' ' << argument;
        // A call left failing would make the next case return -1 too and hide whether its own call
        // is reported.
        releaseCall(call);
    }
}

TEST(RouterSecurity, NeedsEveryKeyButNotEveryFile) {
    const Texts files{"/etc/fw_security/global.conf", "/etc/qorvautoblock.db"};
    becomeRouter(1, files);
    fs::remove("/etc/firewall/global.conf");
    const Backup backup = kSecurity.exported();
    EXPECT_THAT(kSecurity.rowsOf(backup), ElementsAre("hvntimeout=1", "autoblock_expriedday=1", "autoblock_attempts=1",
                                                      "autoblock_attempt_min=1", "CONFBKP_VERSION=1"));
    // A key that the module does not own is passed over: the import succeeds and the system
    // settings do not get it.
    backup.sql("insert into confbkp_router_security_table values('foreign', 'yes')");

    becomeRouter(2, files);
    ASSERT_EQ(kSecurity.import(backup), 0);
    expectFilesOf(1, files);
    EXPECT_EQ(keyOf(kSystemSettings, "foreign"), "");

    failCall("BRIKCINFOSetKeyValue");
    EXPECT_EQ(kSecurity.import(backup), -1);
    // A missing file was accepted above, but a missing key fails the export.
    BRIKCFileRemoveKey(kSystemSettings, "autoblock_attempt_min");
    EXPECT_EQ(QORVConfbkpSecurityExport(Backup::withoutRows().open().get()), -1);
}

TEST(RouterWifi, LandsInTheFilesOfTheNewMacAddresses) {
    becomeRouter(1);
    const Backup backup = kWifi.exported();
    EXPECT_THAT(backup.sql("select count(*) from confbkp_router_wifi5g_table"), ElementsAre("37"));

    becomeRouter(2);
    fs::remove(accessPointFile(2, 1));
    ASSERT_EQ(kWifi.import(backup), 0);
    EXPECT_EQ(keyOf(accessPointFile(2, 0), "ssid"), "net10");
    // serial is not taken over: the file is changed key by key, so router 2 keeps its own value.
    EXPECT_EQ(keyOf(accessPointFile(2, 0), "serial"), "2");
    EXPECT_THAT(contentOf(accessPointFile(2, 0)), Not(HasSubstr("CONFBKP_VERSION")));
    EXPECT_EQ(keyOf(accessPointFile(2, 1), "ssid"), "net11");
    EXPECT_EQ(keyOf(accessPointFile(2, 1), "password"), "Sesame1");
    EXPECT_EQ(modeOf(accessPointFile(2, 1)), 0600);
    EXPECT_FALSE(fs::exists(accessPointFile(1, 0)));

    becomeRouter(3);
    // With no rows for the band of wlan1 the import still succeeds and leaves router 3's file as
    // it was.
    backup.sql("delete from confbkp_router_wifi5g_table");
    ASSERT_EQ(kWifi.import(backup), 0);
    EXPECT_EQ(keyOf(accessPointFile(3, 1), "ssid"), "net31");
}

TEST(Router, LongValuesComeBackWhole) {
    becomeRouter(1);
    // 300 characters do not fit in a buffer of 256 bytes, nor 200 in one of 128, so such buffers
    // would show as cut values.
    const std::string schedule(300, '7');
    const std::string timeout(200, '9');
    BRIKCFileSetKeyValue(accessPointFile(1, 0).c_str(), "schedule", schedule.c_str(), nullptr);
    BRIKCINFOSetKeyValue("hvntimeout", timeout.c_str());
    BRIKCINFOSetKeyValue("led_mode", timeout.c_str());
    const Backup wifi = kWifi.exported();
    const Backup security = kSecurity.exported();
    const Backup adm = kAdm.exported();

    becomeRouter(2);
    ASSERT_EQ(kWifi.import(wifi), 0);
    ASSERT_EQ(kSecurity.import(security), 0);
    ASSERT_EQ(kAdm.import(adm), 0);
    EXPECT_EQ(keyOf(accessPointFile(2, 0), "schedule"), schedule);
    EXPECT_EQ(keyOf(kSystemSettings, "hvntimeout"), timeout);
    EXPECT_EQ(keyOf(kSystemSettings, "led_mode"), timeout);
}

TEST(RouterWifi, FailsWithoutAnInterfaceAndNeverLogsAPassphrase) {
    becomeRouter(1);
    const Backup backup = kWifi.exported();
    failCall("BRIKCFileSetKeyValue", {.argument = "password"});
    EXPECT_EQ(kWifi.import(backup), -1);
    EXPECT_THAT(systemLog(), testing::AllOf(HasSubstr("Failed to set WiFi2.4G"), Not(HasSubstr("Sesame"))));
    releaseCall("BRIKCFileSetKeyValue");

    // Without the interface there is no address, and without the address no name for its file, so
    // both directions fail.
    fs::remove_all("/sys/class/net/wlan1");
    EXPECT_EQ(kWifi.import(backup), -1);
    EXPECT_EQ(QORVConfbkpRouterWifiExport(Backup::withoutRows().open().get()), -1);
}

TEST(RouterWifi, NamesAnInterfacesAddressAndFile) {
    becomeRouter(1);
    const std::string path = accessPointFile(1, 1);
    char buffer[64];
    // The path has 44 characters: 45 bytes hold it with its terminating null, 44 do not and give
    // -1 rather than a cut path.
    ASSERT_EQ(QORVConfbkpGetWifiConf(buffer, path.size() + 1, "wlan1"), 0);
    EXPECT_EQ(buffer, path);
    EXPECT_EQ(QORVConfbkpGetWifiConf(buffer, path.size(), "wlan1"), -1);

    // The function is given no buffer size, so its result must be bounded: of this longer address
    // it takes the first 17 characters, six octets.
    writeFile("/sys/class/net/wlan0/address", "02:00:00:00:00:00:00:01\n");
    ASSERT_EQ(QORVConfbkpGetBSSID(buffer, "wlan0"), 0);
    EXPECT_STREQ(buffer, "02:00:00:00:00:00");
    writeFile("/sys/class/net/wlan0/address", "\n");
    EXPECT_EQ(QORVConfbkpGetBSSID(buffer, "wlan0"), -1);
}

TEST(RouterNetwork, SwitchesTheUpnpUnitAndMakesTheOptionalFolders) {
    const Texts files{"/etc/sysconfig/miniupnpd/upnp-lan", "/etc/portforward/routerpf/dmz.conf",
                      "/etc/sysconfig/pppoe-relay/any"};
    becomeRouter(1, files);
    const Backup off = kNetwork.exported();
    QORVSystemdEnable("miniupnpd-handler");
    const Backup on = kNetwork.exported();

    becomeRouter(2);
    ASSERT_EQ(kNetwork.import(on), 0) << systemLog();
    expectFilesOf(1, files);
    EXPECT_EQ(QORVSystemdEnableStatusGet("miniupnpd-handler"), 1);
    EXPECT_EQ(QORVSystemdActiveStatusGet("miniupnpd-handler"), 0);
    ASSERT_EQ(kNetwork.import(off), 0);
    EXPECT_EQ(QORVSystemdEnableStatusGet("miniupnpd-handler"), 0);

    becomeRouter(2, files);
    // Enabling fails now; the import reports it, yet the files are restored all the same.
    failCall("QORVCSystemdEnableInGenerator");
    EXPECT_EQ(kNetwork.import(on), -1);
    EXPECT_EQ(QORVSystemdEnableStatusGet("miniupnpd-handler"), 0);
    expectFilesOf(1, files);
}

TEST(RouterNetwork, AFolderThatCannotBeListedFailsAndOneThatTheBackupLacksStays) {
    const Texts files{"/etc/sysconfig/network-scripts/ifcfg-eth0"};
    becomeRouter(1, files);
    const Backup backup = kNetwork.exported();
    failCall("BRIKCFileEnumDir");
    EXPECT_EQ(QORVConfbkpRouterCpExport(Backup::withoutRows().open().get()), -1);
    EXPECT_EQ(kNetwork.import(backup), -1);

    becomeRouter(2, files);
    // A backup that merely lacks ifcfg-eth0 makes the live file go, as kNetwork lists it among the
    // removed. With the mirror folder itself gone, nothing is known about its files and they stay.
    fs::remove_all(backup.folder() + "/zrk/etc/sysconfig/network-scripts");
    EXPECT_EQ(kNetwork.import(backup), 0);
    expectFilesOf(2, files);
}

}  // namespace
