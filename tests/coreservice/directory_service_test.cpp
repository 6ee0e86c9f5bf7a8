/*
 * These tests cover a routine that saves, lists and restores whether an appliance is in a
 * workgroup, a domain or bound to an LDAP server. Typically a test puts the appliance into one of
 * these states, takes a backup, returns to another state and imports. It then compares a fresh
 * export with the backup's rows, or checks the journal of calls and the raised events. Failures
 * are injected by the name of a call and mostly released before the state is read, because an
 * export may need the same call.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <future>

#include <qorv/domain.h>
#include <qorv/keyfile.h>
#include <qorv/scheduler.h>
#include <qorv/systemd.h>
#include <standin/directory.h>

#include <qorvconf-backup/option_tree.h>
#include <qorvconf-backup/service/directory_service.h>
#include <qorvconf-backup/service/domain.h>
#include <qorvconf-backup/service/ldap.h>

#include "support/backup.h"
#include "support/dying_restore.h"

using testing::StartsWith;

namespace {

using DirectoryService = OnFactoryAppliance;

constexpr char kRoutine[] = "workgroup_domain_ldap";
constexpr char kSmbInfo[] = "/etc/samba/smbinfo.conf";
constexpr char kControllerUnit[] = "pkgctl-Harrowdeep";
// The exported Ad_Schedule row is expected to equal this text character for character, so the
// order of its keys and its spacing matter as much as its values.
constexpr char kUpdateTask[] = R"({"command":"/usr/qorv/sbin/qorvwin -updateDomain","id":1,"name":"Update"})";

// The values serve as indexes into the arrays of backups that some tests build, so those arrays
// must list their elements in this order.
enum Membership { kWorkgroup, kDomain, kLdap };

// Gives the domain options values that differ from those a workgroup exports, so that a setting
// lost on the way shows up. Nested groups, for example, become 4 where a workgroup has 1, and the
// RPC option becomes 1 instead of 0.
void joinWithEveryOption() {
    ASSERT_TRUE(standin::joinDomain());
    QORVWinSetTrustDomain(0);
    QORVWinsSetGlobalSectionKey("qorv sync dctime", "yes");
    QORVSMBAdvConfSet({.nestedGroups = 4, .rpcEnum = 1}, kSmbDomainOptions);
    // The groups come first, then the users. A space and an apostrophe in the names check that
    // they survive the comma-separated row and the way back.
    QORVWinsDomainSetAdminList(List{"CORP\\Domain Admins", "CORP\\Bob's team"}, List{"CORP\\dana"});
    QORVSchedTaskSaveFromJson(kUpdateTask, kSchedKeepId);
    writeFile(kSmbInfo,
              "winbind direct connect trust=yes\nclient ldap sasl wrapping=plain\nldap ssl=start tls\n"
              "ldap ssl ads=yes\n");
}

// Starts from a fresh sample or factory appliance, so nothing of an earlier state carries over.
// The journal is started last, which keeps the calls made by this preparation out of what callsOf
// later returns.
void become(Membership membership) {
    if (membership == kLdap) {
        becomeSampleAppliance();
    } else {
        becomeFactoryAppliance();
    }
    if (membership == kWorkgroup) {
        QORVWorkgroupSet("HOME");
    } else if (membership == kDomain) {
        joinWithEveryOption();
    }
    standin::startJournal();
}

// Leaves a factory appliance behind.
Backup backupOf(Membership membership) {
    // The export has to come before the reset, which wipes the state it reads. Callers that need a
    // starting state other than the factory's call become afterwards.
    become(membership);
    Backup backup = Backup::ofRoutine(kRoutine);
    becomeFactoryAppliance();
    return backup;
}

// Exports the appliance as it is now and returns its rows as key=value texts, limited to keys that
// begin with the prefix. Comparing them with a backup's rows shows whether a restore reproduced
// the saved state, as seen by the exporter itself.
Texts rowsHere(const std::string& prefix = "") {
    return Backup::ofRoutine(kRoutine).settings(prefix);
}

// Picks out just the calls that enter or leave a directory, so a test can compare the order of the
// moves without the settings written between them.
Texts moves() {
    return callsOf({"QORVWorkgroupSet", "QORVWinsJoinDomain", "QORVLDAPBind", "QORVLDAPUnBind"});
}

std::string dnsServer() {
    // Sixteen bytes hold the longest dotted IPv4 address, 15 characters, and its terminator. The
    // empty start value makes a failed read compare as an empty string.
    char address[16] = "";
    QORVNetDNSGet(address, sizeof address);
    return address;
}

// The records are copied out as JSON before the list is freed, so the result stays valid without
// the list that QORVSchedTaskListGet filled.
std::vector<Json::Value> tasks() {
    std::vector<Json::Value> records;
    QORV_SCHED_TASK* head = nullptr;
    QORVSchedTaskListGet(&head, nullptr);
    for (const QORV_SCHED_TASK* task = head; task; task = QORVSchedTaskNext(task)) {
        char json[4096];
        QORVSchedTaskConvertToJson(task, json, sizeof json);
        records.push_back(parseJson(json));
    }
    QORVSchedTaskListFree(&head);
    return records;
}

Texts updateTasks() {
    Texts names;
    for (const Json::Value& task : tasks()) {
        // Matched by the parsed command, not by name or id, so a task counts only when it runs
        // exactly the domain update. The name is returned merely to make the expectation readable.
        if (task["command"] == parseJson(kUpdateTask)["command"]) {
            names.push_back(task["name"].asString());
        }
    }
    return names;
}

// ElementsAre also fixes the order of the rows. Settings that make no sense in a workgroup are
// still written, with an empty or zero value, and the address of the domain controller is written
// as an asterisk.
TEST_F(DirectoryService, AWorkgroupGoesOutAndIsListed) {
    const Backup backup = backupOf(kWorkgroup);
    EXPECT_THAT(
        backup.settings(""),
        ElementsAre("Ad_isDomain=0", "Ad_Name=HOME", "Ad_DNS=192.0.2.1", "Ad_DC_IP=*", "Ad_NetBIOS=HOME",
                    "Ad_FQDN=", "Ad_isSyncNTP=0", "Ad_user=", "Ad_passwd=", "Ad_Nested_Groups=1", "Ad_RPC_Enum=0",
                    "Ad_Schedule=", "Ad_Manage_Mode=0",
                    "Ad_Domain_Admin_Users=", "Ad_Domain_Admin_Groups=", "Ad_winbind_directly_connect_trust=0",
                    "Ad_client_ldap_sasl_wrapping=", "Ad_ldap_ssl=", "Ad_ldap_ssl_ads=0", "LDAP_isEnableLDAP=0",
                    "LDAP_isEnableCIFSsp=0", "LDAP_isEnableCIFS_PAP=0", "LDAP_szServerAddr=", "LDAP_szEncrypt=no",
                    "LDAP_szNestedGroup=no",
                    "LDAP_szBaseDN=", "LDAP_szBindDN=", "LDAP_szPasswd=", "LDAP_szProfile=", "LDAP_szUidmapMin=0",
                    "LDAP_szUidmapMax=0", "LDAP_szGidmapMin=0", "LDAP_szGidmapMax=0", "LDAP_szNestedGroupLevel=0"));
    EXPECT_THAT(backup.listRoutine(kRoutine).lines,
                ElementsAre("network:wnds_group=HOME", "ldap:enable_ldap_client=common:disabled"));
}

TEST_F(DirectoryService, ADomainMemberGoesOutIsListedAndComesBack) {
    const Backup backup = backupOf(kDomain);
    EXPECT_THAT(
        backup.settings("Ad_"),
        ElementsAre("Ad_isDomain=1", "Ad_Name=CORP", "Ad_DNS=192.0.2.53", "Ad_DC_IP=192.0.2.10", "Ad_NetBIOS=CORP",
                    "Ad_FQDN=corp.example.com", "Ad_isSyncNTP=1", "Ad_user=Administrator", StartsWith("Ad_passwd="),
                    "Ad_Nested_Groups=4", "Ad_RPC_Enum=1", std::string("Ad_Schedule=") + kUpdateTask,
                    "Ad_Manage_Mode=1", "Ad_Domain_Admin_Users=CORP\\dana",
                    "Ad_Domain_Admin_Groups=CORP\\Domain Admins,CORP\\Bob's team",
                    "Ad_winbind_directly_connect_trust=1", "Ad_client_ldap_sasl_wrapping=plain",
                    "Ad_ldap_ssl=start tls", "Ad_ldap_ssl_ads=1"));
    EXPECT_THAT(
        backup.listRoutine(kRoutine).lines,
        ElementsAre(
            "network:wnds_domain=CORP", "network:domain_option_dns=192.0.2.53",
            "directory_service:domain_manage_mode=directory_service:domain_ou_mode", "network:domain_kdc_ip=192.0.2.10",
            "network:domain_option_dc_netbios=CORP", "network:domain_option_dc_fqdn=corp.example.com",
            "directory_service:domain_update_period=common:enabled",
            "network:domain_options_sync_time_enable=common:enabled", "domain:enable_rpc_enum_usergroup=common:enabled",
            "domain:direct_connect_trust=common:enabled", "domain:encrypt_ad_ldap=ldap:with_ssl",
            "domain:domain_nested_group=4", "network:domain_set_admin=CORP\\Domain Admins,CORP\\Bob's team",
            "ldap:enable_ldap_client=common:disabled"));

    // Plants a leftover of an earlier domain that the import has to clear. The check at the end
    // joins two values into one text, so it is empty only if both keys are gone; a surviving first
    // key would give OLD.
    writeFile(kSmbInfo, "prev domain=OLD\n");
    ASSERT_EQ(backup.importRoutine(kRoutine), 0);
    // The order is part of the expectation: the domain's DNS server is set before the join that
    // has to find the domain, and the schedule and the administrators follow once the appliance is
    // a member.
    EXPECT_THAT(
        callsOf({"QORVWinSetTrustDomain", "QORVNetDNSSet", "QORVWinsJoinDomain", "QORVWinsDomainAddAdminGroup",
                 "QORVWinsSetDomainConfig", "QORVSchedTaskSaveFromJson", "QORVWinsDomainSetAdminList", "BRIKCSleep"}),
        ElementsAre("QORVWinSetTrustDomain(0)", "QORVNetDNSSet(192.0.2.53)", "QORVWinsJoinDomain(1, CORP)",
                    "QORVWinsDomainAddAdminGroup()", "QORVWinsSetDomainConfig(1)", "QORVSchedTaskSaveFromJson(1)",
                    "QORVWinsDomainSetAdminList()", "BRIKCSleep(5)"));
    EXPECT_EQ(rowsHere(), backup.settings(""));
    EXPECT_EQ(keyOf(kSmbInfo, "prev domain") + keyOf(kSystemSettings, "domain_dns"), "");
}

TEST_F(DirectoryService, AnLdapClientGoesOutIsListedAndComesBack) {
    const Backup backup = backupOf(kLdap);
    // Selecting whatever does not start with Ad also catches the filter and mapping rows, whose
    // keys lack the LDAP_ prefix and which would escape a query by that prefix.
    EXPECT_THAT(backup.sql("select key || '=' || value from confbkp_config_tb where key not like 'Ad%'"),
                ElementsAre("LDAP_isEnableLDAP=1", "LDAP_isEnableCIFSsp=1", "LDAP_isEnableCIFS_PAP=1",
                            "LDAP_szServerAddr=ldap.example.com:636", "LDAP_szEncrypt=yes", "LDAP_szNestedGroup=yes",
                            "LDAP_szBaseDN=dc=example,dc=com", "LDAP_szBindDN=cn=reader,dc=example,dc=com",
                            StartsWith("LDAP_szPasswd="), "LDAP_szProfile=customized", "LDAP_szUidmapMin=1000000",
                            "LDAP_szUidmapMax=1999999", "LDAP_szGidmapMin=2000000", "LDAP_szGidmapMax=2999999",
                            "LDAP_szNestedGroupLevel=3", "filtergroup=(objectClass=posixGroup)",
                            "filterpasswd=(objectClass=inetOrgPerson)", "mappasswd_uid=sAMAccountName"));
    EXPECT_THAT(backup.listRoutine(kRoutine).lines,
                ElementsAre("network:wnds_group=OFFICE", "ldap:enable_ldap_client=common:enabled",
                            "ldap:ldap_server=ldap.example.com:636", "ldap:security_type=ldap:with_ssl",
                            "ldap:base_dn=dc=example,dc=com", "ldap:profile_title=ldap:profile_customized",
                            "ldap:smb_support_pam=common:enabled", "ldap:idmap_support=common:enabled",
                            "directory_service:expand_nested_groups=common:enabled",
                            "directory_service:nested_groups_level=3"));

    EXPECT_EQ(restore(backup.archive(), {.services = {kRoutine, "pure"}}).result, ConfigRestore::kOk);
    EXPECT_EQ(rowsHere(), backup.settings(""));

    backup.set("LDAP_szEncrypt", "start_tls");
    // This is 2^32 - 2. It does not fit a signed 32-bit integer, where it would turn into -2, so
    // the comparison below shows that the limit travels as an unsigned number.
    backup.set("LDAP_szUidmapMax", "4294967294");
    EXPECT_THAT(backup.listRoutine(kRoutine).lines, Contains("ldap:security_type=ldap:with_tls"));
    ASSERT_EQ(backup.importRoutine(kRoutine), 0);
    EXPECT_THAT(rowsHere(), testing::UnorderedElementsAreArray(backup.settings("")));
}

// A range that touches reserved ids or those of a local account must fail the routine and leave
// the old range in place. Each case changes one of the two ranges and keeps the other at its
// sample value, so the result can be traced to a single range.
TEST_F(DirectoryService, AnIdRangeLeavesTheSystemsOwnAndItsLocalAccountsIdsAlone) {
    const Backup backup = backupOf(kLdap);
    const std::pair<const char*, const char*> kSampleRanges[] = {{"LDAP_szUidmapMin", "1000000"},
                                                                 {"LDAP_szUidmapMax", "1999999"},
                                                                 {"LDAP_szGidmapMin", "2000000"},
                                                                 {"LDAP_szGidmapMax", "2999999"}};
    const struct {
        const char* key;
        const char* first;
        const char* last;
        // True means that the import accepts the range, not that its ids are in use. The pair 0
        // and 0 is accepted, and so is an upper limit of 4294967295, the largest 32-bit value.
        bool isTaken;
    } cases[] = {
        {"Uid", "0", "2000", false},      {"Uid", "1023", "1023", false},       {"Uid", "1026", "1026", false},
        {"Uid", "50000", "60000", false}, {"Gid", "101", "101", false},         {"Gid", "65536", "70000", false},
        {"Uid", "0", "0", true},          {"Uid", "70000", "4294967295", true}, {"Gid", "3000000", "3999999", true},
    };
    for (const auto& [key, first, last, isTaken] : cases) {
        becomeSampleAppliance();
        const std::string prefix = std::string("LDAP_sz") + key + "map";
        const Texts before = rowsHere(prefix);
        // The backup is shared by the cases, so all four limits are put back first. Without this,
        // the refused Uid range 0 to 2000 of the first case would still be there when the Gid
        // cases run and would make them fail for the wrong reason.
        for (const auto& [setting, value] : kSampleRanges) {
            backup.set(setting, value);
        }
        backup.set(prefix + "Min", first);
        backup.set(prefix + "Max", last);
        EXPECT_EQ(backup.importRoutine(kRoutine), isTaken ? 0 : -1) << key << first << '-' << last;
        // For the case Uid, 70000, 4294967295 these are LDAP_szUidmapMin=70000 and
        // LDAP_szUidmapMax=4294967295. A refused case is compared with the rows read before the
        // import instead.
        const Texts taken{prefix + "Min=" + first, prefix + "Max=" + last};
        EXPECT_EQ(rowsHere(prefix), isTaken ? taken : before) << key << first << '-' << last;
    }
}

TEST_F(DirectoryService, AnIdRangeLeavesTheIdsOfTheAccountsThatTheRestoreWritesAlone) {
    becomeSampleAppliance();
    const Backup backup = Backup::ofThisAppliance();
    backup.set("LDAP_szUidmapMin", "1026");  // alice's
    backup.set("LDAP_szUidmapMax", "1026");
    const std::string uids = "LDAP_szUidmap";
    // Listed in sorted order, Max before Min, because the rows it is compared with are sorted as
    // well.
    const Texts taken{uids + "Max=1026", uids + "Min=1026"};

    // A restore run again after one that died finds alice here already; the first run judges as it does.
    for (const bool withUsers : {true, false}) {
        becomeFactoryAppliance();
        Texts before = rowsHere(uids);
        std::ranges::sort(before);
        RestoreChoice choice{.services = {kRoutine}};
        if (withUsers) {
            choice.services.push_back("user");
        }
        restore(backup.archive(), choice);
        Texts after = rowsHere(uids);
        std::ranges::sort(after);
        EXPECT_EQ(after, withUsers ? before : taken) << withUsers;
    }
}

// Runs all nine combinations of old and new state and expects the exact sequence of moves. Leaving
// a domain is a join call with 0 and the name of the workgroup to fall back to, and an LDAP
// binding is dropped before a domain is joined.
TEST_F(DirectoryService, EveryMoveLeavesOneDirectoryBeforeItEntersTheNext) {
    const std::string unbind = "QORVLDAPUnBind()";
    const std::string bind = "QORVLDAPBind(ldap.example.com:636)";
    const std::string join = "QORVWinsJoinDomain(1, CORP)";
    const struct {
        Membership from, to;
        Texts steps;
    } cases[] = {
        {kWorkgroup, kWorkgroup, {unbind}},
        {kDomain, kWorkgroup, {"QORVWinsJoinDomain(0, HOME)", unbind}},
        {kLdap, kWorkgroup, {"QORVWorkgroupSet(HOME)", unbind}},
        {kWorkgroup, kDomain, {unbind, join}},
        {kDomain, kDomain, {unbind, join}},
        {kLdap, kDomain, {unbind, join}},
        {kWorkgroup, kLdap, {"QORVWorkgroupSet(OFFICE)", bind}},
        {kDomain, kLdap, {"QORVWinsJoinDomain(0, OFFICE)", bind}},
        {kLdap, kLdap, {bind}},
    };
    const Backup backups[] = {backupOf(kWorkgroup), backupOf(kDomain), backupOf(kLdap)};
    for (const auto& [from, to, steps] : cases) {
        SCOPED_TRACE(testing::Message() << from << " to " << to);
        become(from);
        ASSERT_EQ(backups[to].importRoutine(kRoutine), 0);
        EXPECT_EQ(moves(), steps);
        EXPECT_THAT(events(), IsEmpty());
        for (const char* prefix : {"Ad_isDomain", "Ad_Name", "Ad_client_ldap", "Ad_winbind", "LDAP_"}) {
            EXPECT_EQ(rowsHere(prefix), backups[to].settings(prefix));
        }
        EXPECT_EQ(updateTasks().size(), to == kDomain ? 1U : 0U);
        EXPECT_EQ(keyOf(kSystemSettings, "domain_dns"), from == kDomain || to == kDomain ? "" : "192.0.2.1");
    }
}

TEST_F(DirectoryService, ARefusedJoinPutsTheDnsServerBackAndFailsTheRoutine) {
    const Backup backup = backupOf(kDomain);
    standin::offerDomain({.password = "changed since"});
    EXPECT_EQ(backup.importRoutine(kRoutine), -1);
    EXPECT_THAT(events(), ElementsAre("3 0x11502003", "3 0x12100117"));
    EXPECT_FALSE(QORVWinsIsJoined());
    EXPECT_EQ(dnsServer(), "192.0.2.1");
    EXPECT_THAT(updateTasks(), IsEmpty());
    EXPECT_THAT(systemLog(), Not(HasSubstr("Sesame")));
}

// Makes one call fail per case and expects the event of the part it belongs to, a result of -1 and
// the remaining parts to run nonetheless. In each row the first state is the one being restored
// and the second is the one the appliance starts in.
TEST_F(DirectoryService, AFailedStepIsAnEventTheRestStillRunsAndTheRoutineFails) {
    const std::string workgroupFailed = "3 0x12100118";
    const std::string domainFailed = "3 0x12100117";
    const std::string ldapFailed = "3 0x12100119";
    const struct {
        Membership membership, from;
        const char* call;
        Texts events;
    } cases[] = {
        {kLdap, kWorkgroup, "QORVWorkgroupGet", {workgroupFailed}},
        {kLdap, kWorkgroup, "QORVWorkgroupSet", {workgroupFailed}},
        {kLdap, kWorkgroup, "QORVWinsSetGlobalSectionKey", {workgroupFailed}},
        {kLdap, kWorkgroup, "QORVSMBAdvConfSet", {workgroupFailed}},
        {kLdap, kWorkgroup, "QORVLDAPClientCheckBindInfo", {ldapFailed}},
        {kLdap, kWorkgroup, "QORVLDAPBrowserCheckServerType", {ldapFailed}},
        {kLdap, kWorkgroup, "QORVLDAPSSSDProfileSet", {ldapFailed}},
        {kLdap, kWorkgroup, "QORVLDAPConfSectionSetOne", {ldapFailed}},
        {kLdap, kWorkgroup, "QORVLDAPBindInfoAlloc", {ldapFailed}},
        {kLdap, kWorkgroup, "QORVLDAPBind", {"3 0x12100123", ldapFailed}},
        {kLdap, kWorkgroup, "QORVLDAPSetSMBSupportPAM", {ldapFailed}},
        {kWorkgroup, kDomain, "QORVSchedCTaskGetID", {workgroupFailed}},
        {kDomain, kWorkgroup, "QORVLDAPUnBind", {ldapFailed}},
        {kDomain, kWorkgroup, "QORVSchedTaskSaveFromJson", {domainFailed}},
        {kDomain, kDomain, "QORVSchedCTaskGetID", {domainFailed}},
        {kDomain, kWorkgroup, "QORVWinsSetDomainConfig", {domainFailed}},
        {kDomain, kWorkgroup, "QORVWinsDomainSetAdminList", {domainFailed}},
    };
    const Backup backups[] = {backupOf(kWorkgroup), backupOf(kDomain), backupOf(kLdap)};
    for (const auto& [membership, from, call, raised] : cases) {
        SCOPED_TRACE(call);
        const Backup& backup = backups[membership];
        become(from);
        failCall(call);
        EXPECT_EQ(backup.importRoutine(kRoutine), -1);
        // Released before rowsHere runs, as the export below must see the real state and not the
        // injected failure.
        releaseCall(call);
        EXPECT_EQ(events(), raised);
        // Shows that the import went on to its main step. When QORVWorkgroupSet fails in an LDAP
        // restore, for example, the bind information is still checked, and exactly once.
        EXPECT_THAT(callsOf({membership == kLdap ? "QORVLDAPClientCheckBindInfo" : "QORVWinsJoinDomain"}),
                    testing::SizeIs(1));
        if (membership == kDomain && raised == Texts{domainFailed}) {
            // The administrators' groups must match the backup unless setting them was the call
            // that failed, so the comparison is itself compared with a condition. The string_view
            // is needed because two char pointers would be compared by address.
            EXPECT_EQ(rowsHere("Ad_Domain_Admin_Groups") == backup.settings("Ad_Domain_Admin_Groups"),
                      std::string_view(call) != "QORVWinsDomainSetAdminList");
        }
        EXPECT_THAT(systemLog(), Not(HasSubstr("Sesame")));
    }
}

TEST_F(DirectoryService, ALeaveThatCannotReadTheDomainsDnsServerKeepsIt) {
    const Backup backup = backupOf(kWorkgroup);
    become(kDomain);
    const std::string domainDns = std::string(kSystemSettings) + ", domain_dns";
    // The argument limits the failure to reads that name this key, so other reads of settings
    // files keep working. Since the value is unknown, the import must fail without removing the
    // key.
    failCall("BRIKCFileGetKeyValue", {.argument = "domain_dns"});
    EXPECT_EQ(backup.importRoutine(kRoutine), -1);
    releaseCall("BRIKCFileGetKeyValue");
    EXPECT_THAT(callsOf({"BRIKCFileGetKeyValue"}), Contains("BRIKCFileGetKeyValue(" + domainDns + ")"));
    EXPECT_THAT(callsOf({"BRIKCFileRemoveKey"}), Not(Contains("BRIKCFileRemoveKey(" + domainDns + ")")));
}

TEST_F(DirectoryService, AJoinDoesNotNeedTheWorkgroupsName) {
    const Backup backup = backupOf(kDomain);
    // The same failure makes an LDAP restore fail in the table of failing steps above. A join
    // takes its name from the backup's domain, so here the result must be 0.
    failCall("QORVWorkgroupGet");
    EXPECT_EQ(backup.importRoutine(kRoutine), 0);
    EXPECT_TRUE(QORVWinsIsJoined());
}

TEST_F(DirectoryService, ABackupThatClaimsBothOrCannotBeReadChangesNothing) {
    // The node is offered in every case; one whose rows cannot be read is offered as incomplete.
    const std::pair<const char*, QORV::Backup::ConfListResult> damages[] = {
        {"update confbkp_config_tb set value = 1 where key = 'LDAP_isEnableLDAP'", kListPresent},
        {"update confbkp_config_tb set value = 'AAAA' || value where key = 'Ad_passwd'", kListError},
        {"update confbkp_config_tb set value = NULL where key = 'Ad_Name'", kListError},
    };
    for (const auto& [damage, listed] : damages) {
        SCOPED_TRACE(damage);
        const Backup backup = backupOf(kDomain);
        backup.sql(damage);
        become(kLdap);
        // Taken from an LDAP client, so that even a partial move towards the domain, such as an
        // unbind, would show in the comparison after the refused import.
        const Texts before = rowsHere();
        EXPECT_EQ(backup.importRoutine(kRoutine), -1);
        EXPECT_THAT(moves(), IsEmpty());
        EXPECT_EQ(rowsHere(), before);
        EXPECT_EQ(backup.listRoutine(kRoutine).result, listed);
    }
}

TEST_F(DirectoryService, ABindPasswordUnderAnotherKeyCountsAsNotBound) {
    const Backup backup = backupOf(kLdap);
    ASSERT_EQ(CheckBkpLdap(backup.open().get()), 1);
    // Replaces the key on this appliance after the export, so the stored password can no longer be
    // decrypted. The backup then counts as not bound, its import fails, and the listing drops
    // every LDAP line, even the one that says whether the client is enabled.
    BRIKCFileSetKeyValue("/etc.defaults/string_cipher.conf", "key", std::string(64, '7').c_str(), nullptr);
    EXPECT_EQ(CheckBkpLdap(backup.open().get()), 0);
    EXPECT_EQ(QORVConfbkpLDAPImport(backup.open().get()), -1);
    EXPECT_THAT(backup.listRoutine(kRoutine).lines, ElementsAre("network:wnds_group=OFFICE"));
}

TEST_F(DirectoryService, PasswordsAreEncryptedAndYetTwoExportsAreEqual) {
    for (const Membership membership : {kDomain, kLdap}) {
        become(membership);
        const Backup backup = Backup::ofRoutine(kRoutine);
        // Both password rows exist in each backup, and the one of the unused directory is empty.
        // max() therefore returns the filled one: for a domain backup the value of Ad_passwd wins
        // over the empty LDAP_szPasswd. The filter row that also ends in passwd is excluded
        // because it holds no password.
        const std::string stored = backup.sql(
            "select max(value) from confbkp_config_tb where key like '%passwd' "
            "and key not like 'filter%'")[0];
        EXPECT_GT(stored.size(), 40U);
        EXPECT_THAT(shell("echo " + stored + " | base64 -d").out, Not(HasSubstr("Sesame")));
        const std::string database = contentOf(backup.folder() + "/_Qorv_ConfBkp.db");
        EXPECT_EQ(database.find("Sesame"), std::string::npos);
        // Equal states must give byte-identical databases, so the encryption may not vary between
        // exports. EXPECT_TRUE is used rather than EXPECT_EQ so that a failure does not print two
        // binary files.
        EXPECT_TRUE(database == contentOf(Backup::ofRoutine(kRoutine).folder() + "/_Qorv_ConfBkp.db"));
    }
}

// An export that cannot read one of its sources has to return -1 instead of storing a gap. Each
// call is released before the next is made to fail, so every result belongs to one cause.
TEST_F(DirectoryService, AnExportThatLacksASettingFails) {
    const std::pair<Membership, Texts> cases[] = {
        {kDomain,
         {"BRIKCFileGetKeyValue", "QORVNetDNSGet", "QORVWinsGetAuthUser", "QORVSMBAdvConfGet", "BRIKCCryptSzEncrypt",
          "QORVGroupDomainAdminListGet", "QORVSchedTaskListGet", "QORVSchedCTaskGetCommand", "QORVSchedCTaskGetID",
          "QORVSchedTaskConvertToJsonById"}},
        {kLdap,
         {"QORVLDAPInfoGetFromConf", "QORVLDAPConfigGet", "QORVLDAPSSSDProfileGet", "QORVLDAPSecretGet",
          "BRIKCSzHashEnumKey"}},
    };
    for (const auto& [membership, calls] : cases) {
        become(membership);
        for (const std::string& call : calls) {
            failCall(call);
            EXPECT_EQ(Backup::withoutRows().exportRoutine(kRoutine), -1) << call;
            releaseCall(call);
        }
    }
    // The last case above left the appliance bound to LDAP, so this malformed number is read by
    // the export. It must be rejected as a whole, not cut to 12.
    BRIKCFileSetKeyValue(kSssdConf, "uidmap_min", "12x", "%s = %s\n");
    EXPECT_EQ(Backup::withoutRows().exportRoutine(kRoutine), -1);

    become(kDomain);
    failCall("BRIKCFileGetKeyValue", {.argument = kSmbInfo});
    EXPECT_EQ(Backup::withoutRows().exportRoutine(kRoutine), -1);
    releaseCall("BRIKCFileGetKeyValue");
    // Here nothing is made to fail: the key is simply absent, and a domain member without a realm
    // cannot be exported either.
    BRIKCFileRemoveKey(kSmbConfig, "realm");
    EXPECT_EQ(Backup::withoutRows().exportRoutine(kRoutine), -1);
}

TEST_F(DirectoryService, AControllerIsNoMemberAndStepsDownForARestore) {
    const Backup backup = backupOf(kDomain);
    // The appliance now runs a domain controller. It must be exported as no member of a domain,
    // and a restore has to stop the controller before it makes any move.
    QORVCSystemdEnableInGenerator(kControllerUnit);
    QORVCSystemdStart(kControllerUnit);
    EXPECT_THAT(rowsHere("Ad_isDomain"), ElementsAre("Ad_isDomain=0"));

    // The failure applies to one call only, so the second import can stop the unit without a
    // release in between.
    failCall("QORVCSystemdStop", {.times = 1});
    EXPECT_EQ(backup.importRoutine(kRoutine), -1);
    EXPECT_THAT(moves(), IsEmpty());

    EXPECT_EQ(backup.importRoutine(kRoutine), 0);
    EXPECT_FALSE(QORVWinsIsQorvADS());
    EXPECT_THAT(rowsHere("Ad_isDomain"), ElementsAre("Ad_isDomain=1"));
}

// The join may not finish while the process named in either pid file is alive. A forked child
// plays that process, and the import runs in another thread so that the test can watch it wait.
TEST_F(DirectoryService, AJoinWaitsUntilTheDomainsAccountsAreFetched) {
    const Backup backup = backupOf(kDomain);
    for (const char* pidFile : {"/tmp/domain_user.pid", "/tmp/domain_group.pid"}) {
        // Restarted for each pid file, since the sleeps counted for the first one would otherwise
        // satisfy the check for the second at once.
        standin::startJournal();
        const pid_t fetcher = fork();
        ASSERT_GE(fetcher, 0);
        if (fetcher == 0) {
            // The child blocks here until it is killed. It leaves through _exit so that it would
            // not run the exit handlers it inherited from the test program.
            _exit(pause());
        }
        writeFile(pidFile, std::to_string(fetcher));
        auto result = std::async(std::launch::async, [&] { return backup.importRoutine(kRoutine); });
        // More than one sleep of this length proves that the import polls repeatedly. Only then
        // does the zero timeout below say something: the import is still running, rather than not
        // yet started.
        EXPECT_TRUE(eventually([] { return std::ranges::count(callsOf({"BRIKCSleep"}), "BRIKCSleep(1)") > 1; }));
        EXPECT_EQ(result.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << pidFile;
        kill(fetcher, SIGKILL);
        // A killed child keeps its process id until its parent has collected it, so without this
        // call the id could still look alive to the waiting import.
        waitpid(fetcher, nullptr, 0);
        EXPECT_EQ(result.get(), 0);
        unlink(pidFile);
    }
}

TEST_F(DirectoryService, AJoinWaitsForAStalePidFileOnlySoLong) {
    const Backup backup = backupOf(kDomain);
    // The test's own process id stays alive for the whole import, so the wait can end only by its
    // limit, which is 600 sleeps. The join and the schedule are kept, but the routine reports
    // failure.
    writeFile("/tmp/domain_group.pid", std::to_string(getpid()));
    EXPECT_EQ(backup.importRoutine(kRoutine), -1);
    EXPECT_EQ(std::ranges::count(callsOf({"BRIKCSleep"}), "BRIKCSleep(1)"), 600);
    EXPECT_THAT(systemLog(), HasSubstr("Gave up waiting for the domain's accounts"));
    EXPECT_THAT(events(), ElementsAre("3 0x12100117"));
    EXPECT_TRUE(QORVWinsIsJoined());
    EXPECT_THAT(updateTasks(), ElementsAre("Update"));
}

TEST_F(DirectoryService, AnUpdateScheduleRunsTheDomainUpdateOrIsRefused) {
    // The backslashes are part of the raw string. They escape the quotes so that the text can be
    // placed inside a JSON string in the cases below.
    const std::string shell = R"(/bin/sh -c \"touch /tmp/owned\")";
    const struct {
        std::string schedule;
        bool isTaken;
    } cases[] = {
        {R"({"command":")" + shell + R"(","name":"Update"})", false},
        {R"({"command":"/usr/qorv/sbin/qorvwin -updateDomain; )" + shell + R"(","name":"Update"})", false},
        {R"({"command":"/usr/qorv/sbin/qorvwin  -updateDomain","name":"Update"})", false},
        {R"({"command":"/usr/qorv/sbin/qorvwin -updateDomain","name":"Update","command":")" + shell + R"("})", false},
        {R"({"command":")" + shell + R"(","name":"Update","command":"/usr/qorv/sbin/qorvwin -updateDomain"})", true},
        {R"(["/usr/qorv/sbin/qorvwin -updateDomain"])", false},
        {R"({"name":"Update"})", false},
        {"not json", false},
    };
    const Backup backup = backupOf(kDomain);
    for (const auto& [schedule, isTaken] : cases) {
        SCOPED_TRACE(schedule);
        // Joining anew gives the appliance an update task before each import, which lets the check
        // below tell a kept task from a missing one.
        become(kDomain);
        backup.set("Ad_Schedule", schedule);
        EXPECT_EQ(backup.importRoutine(kRoutine), isTaken ? 0 : -1);
        EXPECT_EQ(events(), isTaken ? Texts() : Texts{"3 0x12100117"});
        for (const Json::Value& task : tasks()) {
            EXPECT_THAT(task["command"].asString(), Not(HasSubstr("/bin/sh")));
        }
        EXPECT_THAT(updateTasks(), ElementsAre("Update")) << "a refused task leaves the one there";
        // The administrators are restored even when the schedule was refused, so that failure does
        // not end the import early.
        EXPECT_EQ(rowsHere("Ad_Domain_Admin"), backup.settings("Ad_Domain_Admin"));
    }
}

TEST_F(DirectoryService, AnOlderDomainBackupDropsTheUpdateTaskAndKeepsTheDomainsAdministrators) {
    const Backup backup = backupOf(kDomain);
    // Imitates a backup without the rows for the schedule and the administrators. The appliance
    // starts with a task and with Bob's team and dana as administrators; after the import the task
    // is gone and only the group Domain Admins remains.
    backup.sql("delete from confbkp_config_tb where key like 'Ad_Domain_Admin%' or key = 'Ad_Schedule'");
    become(kDomain);
    ASSERT_EQ(backup.importRoutine(kRoutine), 0);
    EXPECT_THAT(updateTasks(), IsEmpty());
    EXPECT_THAT(rowsHere("Ad_Domain_Admin"),
                ElementsAre("Ad_Domain_Admin_Users=", "Ad_Domain_Admin_Groups=CORP\\Domain Admins"));
}

TEST_F(DirectoryService, TheDomainsEncryptionLabel) {
    const Backup backup = backupOf(kDomain);
    const struct {
        // The label depends on all three settings together. With plain wrapping, start tls and 1
        // give with_ssl, and changing either gives no_ssl. With seal, the same pair gives no_ssl,
        // while start tls and 0 give with_sasl.
        const char *wrapping, *ssl, *sslAds, *label;
    } cases[] = {
        {"plain", "start tls", "1", "ldap:with_ssl"}, {"plain", "start tls", "0", "ldap:no_ssl"},
        {"plain", "off", "1", "ldap:no_ssl"},         {"seal", "start tls", "1", "ldap:no_ssl"},
        {"seal", "start tls", "0", "ldap:with_sasl"}, {"", "", "1", "ldap:with_sasl"},
    };
    for (const auto& [wrapping, ssl, sslAds, label] : cases) {
        backup.set("Ad_client_ldap_sasl_wrapping", wrapping);
        backup.set("Ad_ldap_ssl", ssl);
        backup.set("Ad_ldap_ssl_ads", sslAds);
        EXPECT_THAT(backup.listRoutine("workgroup").lines, Contains(std::string("domain:encrypt_ad_ldap=") + label))
            << wrapping << ", " << ssl << ", " << sslAds;
    }
}

TEST_F(DirectoryService, AProfileIsThisSystemsOrElseTheBackups) {
    const Backup backup = backupOf(kLdap);
    // This file lies where the stored name ../elsewhere would lead from a folder below sssd. Were
    // the name followed as a path, its filter would be among the restored rows instead of the
    // backup's own.
    writeFile("/etc.defaults/sssd/elsewhere", "[filter]\nstolen = 1\n");
    const struct {
        const char* stored;
        const char* restored;
        Texts filters;
    } cases[] = {
        {"", "standard", {}},
        {"rfc2307bis",
         "rfc2307bis",
         {"filtergroup=(objectClass=groupOfNames)", "filterpasswd=(objectClass=posixAccount)"}},
        {"unknown", "customized", backup.settings("filter")},
        {"../elsewhere", "customized", backup.settings("filter")},
        {"..", "customized", backup.settings("filter")},
    };
    for (const auto& [stored, restored, filters] : cases) {
        backup.set("LDAP_szProfile", stored);
        ASSERT_EQ(QORVConfbkpLDAPImport(backup.open().get()), 0) << stored;
        EXPECT_THAT(rowsHere("LDAP_szProfile"), ElementsAre(std::string("LDAP_szProfile=") + restored)) << stored;
        EXPECT_EQ(rowsHere("filter"), filters) << stored;
    }

    backup.set("LDAP_szProfile", "rfc2307bis");
    Json::Value lines;
    QORV::Backup::ServiceNode node(&lines);
    QORV::Backup::QORVConfbkpLdapList(backup.open().get(), node);
    // Index 4 is the fifth LDAP line, after the switch, the server, the security type and the base
    // DN. The customized label goes along as the default beside the label of the named profile.
    EXPECT_EQ(lines[4], parseJson(R"({"type": "info", "text": "ldap:profile_title",
        "value_multi": "ldap:profile_rfc2307bis", "value_multi_default": "ldap:profile_customized"})"));
}

TEST_F(DirectoryService, AProfileFileWithoutItsNameHoldsTheStandardProfile) {
    const Backup backup = backupOf(kLdap);
    become(kLdap);
    // Lets the bind succeed while the profile's name is not written, which produces the state
    // under test: a bound client whose profile file has no name.
    failCall("QORVLDAPConfSectionSetOne");
    EXPECT_EQ(backup.importRoutine(kRoutine), -1);
    releaseCall("QORVLDAPConfSectionSetOne");
    ASSERT_TRUE(QORVLDAPIsBinded());
    ASSERT_EQ(keyOf(kSssdProfileConf, "profile"), "");

    const Backup after = Backup::ofRoutine(kRoutine);
    EXPECT_THAT(after.settings("LDAP_szProfile"), ElementsAre("LDAP_szProfile="));
    EXPECT_THAT(after.listRoutine(kRoutine).lines, Contains("ldap:profile_title=ldap:profile_standard"));

    // Now the key cannot be read at all. That must not be mistaken for the absent key accepted
    // above, so the export fails.
    failCall("QORVLDAPInfoGetFromConf", {.argument = "profile"});
    EXPECT_EQ(Backup::withoutRows().exportRoutine(kRoutine), -1) << "only a key that is absent is empty";
}

TEST_F(DirectoryService, AnOlderLdapBackupHasOnlyTheSwitchOrTheLevelOfNestedGroups) {
    // Without the level, a backup with the switch on yields level 5. Without the switch, the
    // stored level 3 is kept and implies yes.
    for (const auto& [missing, level] : {std::pair{"LDAP_szNestedGroupLevel", 5U}, {"LDAP_szNestedGroup", 3U}}) {
        const Backup backup = backupOf(kLdap);
        backup.sql(std::string("delete from confbkp_config_tb where key = '") + missing + "'");
        ConfbkpLDAPConf conf{};
        ASSERT_EQ(QORVConfbkpLDAPQuery(backup.open().get(), &conf), 0);
        EXPECT_STREQ(conf.szNestedGroup, "yes");
        EXPECT_EQ(conf.nestedGroupLevel, level);
        QORVConfbkpLDAPDestory(&conf);
    }
}

TEST_F(DirectoryService, SmbUsesPamOnlyWhenTheBackupDidAndTheServerLacksTheSambaSchema) {
    const Backup backup = backupOf(kLdap);
    // Each pair lacks one of the two conditions for PAM: first the server has the Samba schema
    // although the backup used PAM, then the server lacks it but the backup did not use PAM. Both
    // must end with the same mode.
    for (const auto& [type, pam] : {std::pair{LdapServerType::WithSambaSchema, "1"}, {LdapServerType::Other, "0"}}) {
        standin::offerLdapServer({.type = type});
        backup.set("LDAP_isEnableCIFSsp", "0");
        backup.set("LDAP_isEnableCIFS_PAP", pam);
        QORVLDAPUnBind();
        ASSERT_EQ(backup.importRoutine(kRoutine), 0);
        EXPECT_EQ(QORVLDAPIsSMBSupportEnable(), kLdapSmbLdapsam) << pam;
    }
}

TEST_F(DirectoryService, AModelWithoutLdapOffersAndRestoresOnlyAWorkgroupsName) {
    const Backup member = backupOf(kDomain);
    const Backup client = backupOf(kLdap);
    const auto directoryNodes = [](const Texts& services) {
        Texts found = services;
        // Keeps both the plain workgroup node and the combined one, since their names share this
        // beginning, and drops all unrelated services.
        std::erase_if(found, [](const std::string& service) { return !service.starts_with("workgroup"); });
        return found;
    };
    Json::Value tree;
    QORV::Backup::OptionTree(member.open().get(), true).RestoreTreeGet(tree);
    EXPECT_THAT(directoryNodes(servicesIn(tree)), ElementsAre(kRoutine));

    // A process asks each support key once, so the other model is seen by programs started after the change.
    setSupport("supportldap", false);
    const auto offeredByTool = [&](const Backup& backup) {
        return directoryNodes(servicesIn(parseJson(shell("qorv-manage tree " + backup.archive()).out)));
    };
    EXPECT_THAT(offeredByTool(member), IsEmpty());
    EXPECT_THAT(offeredByTool(client), ElementsAre("workgroup"));

    EXPECT_EQ(member.importRoutine("workgroup"), 0);
    EXPECT_EQ(shell("qorv-manage restore " + client.archive() + " workgroup").status, 0) << systemLog();
    // The journal covers both restores. Only the LDAP client's workgroup name appears, so
    // restoring the domain member's backup succeeded without making any move.
    EXPECT_THAT(moves(), ElementsAre("QORVWorkgroupSet(OFFICE)"));

    client.set("Ad_Name", "not/a/workgroup");
    EXPECT_EQ(client.importRoutine("workgroup"), -1);
}

// A restore that set the workgroup's name and died before it recorded the mode: run again, it records it.
TEST_F(DirectoryService, AWorkgroupIsRecordedAlsoAfterARestoreThatDied) {
    const std::string archive = backupOf(kWorkgroup).archive();
    const Texts steps = {"QORVWorkgroupSet", "QORVWinsSetDomainConfig"};
    ASSERT_EQ(restore(archive, {.services = {kRoutine}}).result, ConfigRestore::kOk);
    const Texts clean = callsOf(steps);
    // Makes sure that the reference holds both calls; two empty lists would also compare as equal
    // at the end.
    ASSERT_THAT(clean, testing::SizeIs(2));

    becomeFactoryAppliance();
    restoreDyingAt(archive, {.services = {kRoutine}}, "QORVWinsSetDomainConfig");
    // Drops the calls of the interrupted run, so that the comparison sees the second restore
    // alone. It must make both calls again, although the name was already set.
    standin::startJournal();
    EXPECT_EQ(restore(archive, {.services = {kRoutine}}).result, ConfigRestore::kOk);
    EXPECT_EQ(callsOf(steps), clean);
}

TEST_F(DirectoryService, AWorkgroupChangedAfterARestoreDiedIsPutRightByTheNext) {
    const std::string archive = backupOf(kWorkgroup).archive();
    become(kWorkgroup);
    // The name is HOME already when this run starts, and the run dies at the unbind. The name is
    // changed afterwards, so the next restore has to look at the current name rather than count
    // that step as done.
    restoreDyingAt(archive, {.services = {kRoutine}}, "QORVLDAPUnBind");
    ASSERT_EQ(QORVWorkgroupSet("ELSEWHERE"), 0);
    EXPECT_EQ(restore(archive, {.services = {kRoutine}}).result, ConfigRestore::kOk);
    char name[256] = "";
    ASSERT_EQ(QORVWorkgroupGet(name, sizeof name), 0);
    EXPECT_STREQ(name, "HOME");
}

}  // namespace
