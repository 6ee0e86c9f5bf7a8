/*
 * These tests restore a backup onto a simulated appliance and judge the result by the outcome, the
 * journal of platform calls, the events and the system log. The fixture takes the sample's backup
 * first and then resets the appliance, so a restored setting can only come from an import. Faults
 * are injected with failCall, while holdCall stops a restore at a known point so that the test can
 * look at it or signal it from outside; releaseCall ends both. The journal, the injected faults
 * and the appliance outlive a single restore, so a loop over cases has to reset what its checks
 * depend on. The last test feeds hand-built record streams in place of the sample's backup.
 */
#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <future>

#include <qorv/keyfile.h>
#include <qorv/systemd.h>

#include <qorvconf-backup/backup.h>
#include <qorvconf-backup/record_stream.h>
#include <qorvconf-backup/routine.h>

#include "support/backup.h"
#include "support/old_stream.h"
#include "system/death.h"

using namespace QORV::Backup;

namespace {

using enum ConfigRestore::ErrorCode;

// These stand in the order in which a restore makes them: stop, reload, start. Code below relies
// on the stop being first, and on a count of three meaning that the services were started again.
const Texts kSystemCalls{"QORVSystemdIsolateTarget", "QORVSystemdDaemonReload", "QORVSystemdIsolateToDefaultTarget"};

// The sample's backup, on a factory appliance.
struct Import : testing::Test {
    // The backup has to be taken while the appliance still holds the sample's settings. The reset
    // afterwards gives the test a system on which nothing is restored yet.
    static Backup sampleBackup() {
        becomeSampleAppliance();
        Backup backup = Backup::ofThisAppliance();
        becomeFactoryAppliance();
        return backup;
    }

    // One AFP setting serves as the sign that an import took place: the sample has it at "yes" and
    // a factory appliance does not.
    static bool isAfpRestored() { return keyOf(kSystemSettings, "afpxferlog") == "yes"; }

    // The values that a property of the task took, in order.
    static std::vector<Json::Value> historyOf(const char* property) {
        // The task itself keeps just the latest value of a property, so the sequence is rebuilt
        // from the journal, where the first argument is the property and the second its value as
        // JSON text.
        std::vector<Json::Value> values;
        for (const auto& [name, arguments] : standin::journal()) {
            if (name == "Task::setProperty" && arguments[0] == property) {
                values.push_back(parseJson(arguments[1]));
            }
        }
        return values;
    }

    // GoogleTest builds a new fixture for each test, so edits to this backup do not reach the next
    // one. It can be const because sql() and set() change the database on disk, not the object; an
    // edit counts only if archive() is called after it.
    const Backup backup = sampleBackup();
};

TEST_F(Import, RunsInTheToolBetweenStopAndStart) {
    const RestoreTask task(backup.archive());
    const RestoreOutcome outcome = restore(task, {.services = {"afp"}, .overwrite = true});
    EXPECT_EQ(outcome.result, kOk);
    EXPECT_EQ(outcome.errCode, 0);
    // ElementsAre fixes the order as well as the calls: AFP's import must fall between the stop
    // and the reload. The folder and the task id differ from run to run, so they are taken from
    // the outcome and the task.
    EXPECT_THAT(callsOf({"BRIKCExecl", "QORVSystemdIsolateTarget", "QORVAFPDisconnectQuickSet",
                         "QORVSystemdDaemonReload", "QORVSystemdIsolateToDefaultTarget"}),
                ElementsAre("BRIKCExecl(/usr/qorv/bin/qorvconfbkp, import_step2, --filepath=" +
                                outcome.properties["untar_folder"].asString() +
                                ", --option=afp, --share_list=, --is_nerver_rename_share=false, --overwrite=true, "
                                "--username=admin, --fast=false, --task_id=" +
                                task.id + ")",
                            "QORVSystemdIsolateTarget(config-restore.target)", "QORVAFPDisconnectQuickSet(1)",
                            "QORVSystemdDaemonReload()", "QORVSystemdIsolateToDefaultTarget()"));
    EXPECT_EQ(QORVSystemdActiveStatusGet("atalk"), 1);
    EXPECT_THAT(events(), ElementsAre("1 0x12100044", "1 0x12100042"));
}

// A fast restore makes none of the three system calls, and its status therefore never reaches
// "starting_system_service", with which the full restore in the next test ends.
TEST_F(Import, FastLeavesTheServicesRunning) {
    EXPECT_EQ(restore(backup.archive(), {.services = {"afp"}, .fast = true}).result, kOk);
    EXPECT_TRUE(isAfpRestored());
    EXPECT_THAT(callsOf(kSystemCalls), IsEmpty());
    EXPECT_THAT(historyOf("status"), ElementsAre("initializing", "restoring_service"));
}

TEST_F(Import, KeepsItsOrderAndAPercentageThatNeverFalls) {
    // The services are chosen in the order of the routine table, which ends with router_conf,
    // whereas the expected list ends with z9share. The order of the imports is thus the restore's
    // own and does not follow the choice.
    Texts all;
    for (unsigned i = 0; i < ConfbkpOPSize(); ++i) {
        all.emplace_back(ConfbkpOPGet(i)->name);
    }
    restore(backup.archive(), {.services = all});

    Texts order;
    std::ranges::transform(historyOf("current_service"), std::back_inserter(order),
                           [](const auto& s) { return s["id"].asString(); });
    EXPECT_EQ(
        order,
        standin::split(
            "workgroup_domain_ldap passwdexpiry user group app_privilege app_bandwidth share volume_quota homeservice cifs "
            "nfs afp ftp netbkp file_svc_adv passwdstrength snmp scheduler region update notification autoblock smartblock "
            "www_setting https_compression connectivity external_access reverse_proxy access_control_profile s2s security "
            "tls_profile hvn_login_style terminal hopbridge ddns network_interface firewall dos tc network_general "
            "router_conf static_route z9share",
            " "));
    // Equal neighbours pass, since the comparison is not strict: 15, 15, 20 is in order, 20, 15 is
    // not.
    EXPECT_TRUE(std::ranges::is_sorted(historyOf("percentage"), {}, &Json::Value::asDouble));
    EXPECT_EQ(historyOf("status").back(), "starting_system_service");
}

// The import order and the tree are kept by hand beside the routine table. Every routine that a restore can take (one
// with a label: all but two, which have no node of their own) stands once in each; on this model the directory
// services are the one node for both, so the routine of the workgroup alone stands in neither.
TEST_F(Import, EveryRoutineStandsOnceInTheImportOrderAndInTheTree) {
    // The outcome for z9share depends on the state of this package; a state that cannot be read
    // fails that service, as a later test shows.
    QORVCSystemdStart("pkgctl-Mistpool");
    Texts all;
    for (unsigned i = 0; i < ConfbkpOPSize(); ++i) {
        all.emplace_back(ConfbkpOPGet(i)->name);
    }
    ASSERT_EQ(restore(backup.archive(), {.services = all, .overwrite = true}).result, kOk) << systemLog();
    Texts order;
    std::ranges::transform(historyOf("current_service"), std::back_inserter(order),
                           [](const auto& s) { return s["id"].asString(); });
    List tree;
    ASSERT_TRUE(ConfigBackup::getBackupServiceList(tree.out()));
    // Those that come along with the accounts have no node of their own.
    const std::unique_ptr<BRIKSZLIST, decltype(&BRIKCSzListFree)> withUsers(ServiceListAlloc(List({"user"})),
                                                                            BRIKCSzListFree);
    // The list starts from "user" and so contains it too, although "user" does have a node. That
    // is why hasNode below asks for that name separately.
    const Texts alongWithAccounts = textsOf(withUsers.get());

    for (unsigned i = 0; i < ConfbkpOPSize(); ++i) {
        const auto& routine = *ConfbkpOPGet(i);
        const std::string name = routine.name;
        // For app_privilege, times is 1 and hasNode is false, because it comes along with the
        // accounts: it must stand once in the import order and not at all in the tree. For
        // workgroup times is 0, so both counts must be 0.
        const long times = routine.label && name != "workgroup" ? 1 : 0;
        const bool hasNode = name == "user" || std::ranges::count(alongWithAccounts, name) == 0;
        EXPECT_EQ(std::ranges::count(order, name), times) << name << " in the import order";
        EXPECT_EQ(std::ranges::count(textsOf(tree), name), hasNode ? times : 0) << name << " in the tree";
        // A routine with a label can be chosen, so without an import function the choice could not
        // be carried out. The one exception allowed here is share.
        EXPECT_TRUE(routine.importFn || !routine.label || name == "share") << name << " has no import";
    }
}

TEST_F(Import, CanBeWatchedFromAnotherProcess) {
    const RestoreTask task(backup.archive());
    // The held call keeps the import step inside AFP's import, so that the status can be read in
    // the middle of it. The restore blocks its caller until it is done, hence the second thread.
    standin::holdCall("QORVAFPDisconnectQuickSet");
    auto outcome = std::async(std::launch::async, [&] { return restore(task, {.services = {"afp"}}); });
    EXPECT_TRUE(eventually([] { return !callsOf({"QORVAFPDisconnectQuickSet"}).empty(); }));

    Json::Value status;
    // The service in progress is already counted: current_service_count is 1 of 1 although its
    // import has not returned.
    EXPECT_EQ(ConfigRestore::taskStatusGet(task.id, status), 1);
    EXPECT_EQ(status, parseJson(R"({"status": "restoring_service", "percentage": 15, "total_service_count": 1,
        "current_service_count": 1, "current_service": {"id": "afp", "text": "network:apple_subject"}})"));
    // The release must come before outcome.get(), which waits for the restore and would not return
    // while the call is held.
    releaseCall("QORVAFPDisconnectQuickSet");
    EXPECT_EQ(outcome.get().result, kOk);
}

TEST_F(Import, OneFailingServiceFailsTheRestoreButNotTheOthers) {
    failCall("QORVAFPDisconnectQuickSet");
    // The failing service sits in the middle of the import order: nfs comes before afp and snmp
    // after it, so snmp among the restored ones shows that the imports went on.
    const RestoreOutcome outcome = restore(backup.archive(), {.services = {"nfs", "afp", "snmp"}});
    EXPECT_EQ(outcome.result, kFailed);
    EXPECT_EQ(outcome.errCode, 4);
    EXPECT_THAT(outcome.failedServices, ElementsAre("afp"));
    EXPECT_THAT(servicesIn(outcome.properties["restored_services"]), ElementsAre("nfs", "snmp"));
    EXPECT_EQ(outcome.properties["current_service"]["id"], "snmp");
    // The event 0x12100042 belongs to a restore that succeeded as a whole, as in the first test. A
    // single failed service must keep it out, even with two others restored.
    EXPECT_THAT(events(), testing::AllOf(Contains("3 0x1210011b"), Not(Contains("1 0x12100042"))));
    EXPECT_THAT(callsOf(kSystemCalls), testing::SizeIs(3));
}

TEST_F(Import, AFailureCountsEvenWhenTheTaskStoreLosesIt) {
    failCall("QORVAFPDisconnectQuickSet");
    // The import fails and so does storing its name under failed_services. The result must
    // therefore not be derived from that property alone; the list of names is not checked, as it
    // is what got lost.
    failCall("Task::setProperty", {.argument = "failed_services"});
    EXPECT_EQ(restore(backup.archive(), {.services = {"afp"}}).result, kFailed);
}

TEST_F(Import, AFailedStopImportsNothingAndAFailedStartIsReported) {
    for (const std::string& call : kSystemCalls) {
        // This also drops the injected fault and the journal of the previous case. The stop that
        // fails in the first case has to work in the second, and the counts below are for one
        // restore each.
        becomeFactoryAppliance();
        failCall(call);
        const RestoreOutcome outcome = restore(backup.archive(), {.services = {"afp"}});
        // Only a failure of the first call prevents the import. With the stop failing, one call is
        // made and AFP stays as it was; with the reload or the start failing, AFP is restored and
        // all three calls are made, so a failed reload does not keep the start from being tried.
        const bool wasStopped = call != kSystemCalls.front();
        EXPECT_EQ(outcome.result, kFailed) << call;
        EXPECT_EQ(outcome.errCode, 1) << call;
        EXPECT_EQ(isAfpRestored(), wasStopped) << call;
        EXPECT_THAT(callsOf(kSystemCalls), testing::SizeIs(wasStopped ? 3 : 1)) << call;
        // The property stays true when the services were stopped and did not come back properly.
        // After a start that worked it is absent, which
        // AStopWhileTheServicesStartFailsTheServiceItKeptFromImport checks.
        EXPECT_EQ(outcome.properties["services_stopped"].asBool(), wasStopped) << call;
    }
}

// The platform answers 0 both for a model without the service and for a lookup that failed: the second is no reason
// to leave a chosen service as it is and call the restore a success.
// The directory services are restored by the task's own process, which keeps what it was told: their key comes first,
// before that process has asked it. The others are restored by the import step, which asks afresh.
TEST_F(Import, AServiceWhoseSupportCannotBeToldFails) {
    // The third member selects the rows that belong to the service. In LIKE a bare underscore
    // matches any character, so 'Ad_%' would also take a key that begins with "Adm"; the escape
    // makes it literal, and C++ needs the backslash doubled.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"supportldap", "workgroup_domain_ldap",
         "select * from confbkp_config_tb where key like 'LDAP\\_%' escape '\\' or key like 'Ad\\_%' escape '\\'"},
        {"supportNFS", "nfs", "select * from confbkp_config_tb where key like 'NFS\\_%' escape '\\'"},
        {"support_task_scheduler", "scheduler", "select * from confbkp_scheduler_table"},
    };
    for (const auto& [key, service, rows] : cases) {
        becomeFactoryAppliance();
        const Texts factory = Backup::ofThisAppliance().sql(rows);
        // If the sample and the factory had the same rows, the last check of the loop would hold
        // even after an import.
        ASSERT_NE(backup.sql(rows), factory) << key;
        // The fault is limited to this key and to the time of the restore, so afp can still be
        // imported, and the backup taken below for comparison is made with lookups that work.
        failCall("BRIKCSupportGet", {.argument = key});
        const RestoreOutcome outcome = restore(backup.archive(), {.services = {service, "afp"}, .overwrite = true});
        releaseCall("BRIKCSupportGet");
        EXPECT_EQ(outcome.result, kFailed) << key;
        EXPECT_EQ(outcome.errCode, 4) << key;
        EXPECT_THAT(outcome.failedServices, ElementsAre(service)) << key;
        EXPECT_THAT(systemLog(), HasSubstr(std::string("BRIKCSupportGet(") + key + ") failed")) << key;
        EXPECT_TRUE(isAfpRestored()) << key;
        EXPECT_EQ(Backup::ofThisAppliance().sql(rows), factory) << key;
    }
}

// The hybrid share's import runs after the services have started again; a stop that comes meanwhile keeps it from
// that import, and the restore says so and what stopped it, rather than that it was restored.
TEST_F(Import, AStopWhileTheServicesStartFailsTheServiceItKeptFromImport) {
    constexpr char kHybridShareConfig[] = "/var/packages/Mistpool/etc/z9share.json";
    QORVCSystemdStart("pkgctl-Mistpool");
    const std::string before = contentOf(kHybridShareConfig);
    // When the start is reached, afp has been imported and the hybrid share has not, so a signal
    // sent now falls exactly between the two.
    standin::holdCall("QORVSystemdIsolateToDefaultTarget");
    auto restoring = std::async(std::launch::async, [&] {
        return restore(backup.archive(), {.services = {"afp", "z9share"}});
    });
    ASSERT_TRUE(eventually([] { return !callsOf({"QORVSystemdIsolateToDefaultTarget"}).empty(); }));
    // The signal goes to the process of the import step, not to this one. It is sent before the
    // release, so the stop is already there when the start returns.
    ASSERT_EQ(kill(importStep(), SIGTERM), 0);
    releaseCall("QORVSystemdIsolateToDefaultTarget");
    const RestoreOutcome outcome = restoring.get();

    EXPECT_EQ(outcome.result, kFailed);
    EXPECT_EQ(outcome.errCode, 4);
    EXPECT_THAT(outcome.failedServices, ElementsAre("z9share"));
    EXPECT_THAT(servicesIn(outcome.properties["restored_services"]), ElementsAre("afp"));
    EXPECT_EQ(outcome.properties["stop_signal"], SIGTERM);
    EXPECT_EQ(outcome.properties["stopped_after"]["id"], "afp");
    // The stop does not undo the start: the services run again, so the mark that they are stopped
    // must be gone although the restore failed.
    EXPECT_FALSE(outcome.properties.isMember("services_stopped"));
    EXPECT_THAT(callsOf({"APIRunner::Exec"}), Not(Contains(HasSubstr("confbackup_import"))));
    EXPECT_EQ(contentOf(kHybridShareConfig), before);
    EXPECT_EQ(QORVSystemdActiveStatusGet("atalk"), 1) << "the services run";
}

// The hybrid share is restored once the services run again: not after a stop that failed, which imports nothing, and
// where they do not start, it is failed.
TEST_F(Import, TheHybridShareWaitsForTheServicesToStartAgain) {
    // The second member is the expected list of failed services. A failed stop is a general
    // failure that names none, not even z9share, while a failed start names the one service that
    // was still waiting for it.
    const std::pair<const char*, Texts> cases[] = {
        {"QORVSystemdIsolateTarget", {}},
        {"QORVSystemdIsolateToDefaultTarget", {"z9share"}},
    };
    for (const auto& [call, failed] : cases) {
        becomeFactoryAppliance();
        QORVCSystemdStart("pkgctl-Mistpool");
        failCall(call);
        const RestoreOutcome outcome = restore(backup.archive(), {.services = {"afp", "z9share"}});
        EXPECT_EQ(outcome.result, kFailed) << call;
        EXPECT_EQ(outcome.failedServices, failed) << call;
        EXPECT_THAT(callsOf({"APIRunner::Exec"}), Not(Contains(HasSubstr("confbackup_import")))) << call;
    }
}

// A stop in the middle of the imports fails each chosen service that it kept from its import, and says after which
// one it came.
TEST_F(Import, AStopFailsEveryServiceThatItKeptFromImport) {
    // In the import order cifs and afp come before ftp and snmp. The signal arrives inside AFP's
    // import, which is still allowed to finish: afp counts as restored and is the service after
    // which the stop came.
    standin::holdCall("QORVAFPDisconnectQuickSet");
    auto restoring = std::async(std::launch::async, [&] {
        return restore(backup.archive(), {.services = {"cifs", "afp", "ftp", "snmp"}});
    });
    ASSERT_TRUE(eventually([] { return !callsOf({"QORVAFPDisconnectQuickSet"}).empty(); }));
    ASSERT_EQ(kill(importStep(), SIGINT), 0);
    releaseCall("QORVAFPDisconnectQuickSet");
    const RestoreOutcome outcome = restoring.get();

    EXPECT_EQ(outcome.result, kFailed);
    EXPECT_EQ(outcome.errCode, 4);
    EXPECT_THAT(servicesIn(outcome.properties["restored_services"]), ElementsAre("cifs", "afp"));
    EXPECT_THAT(outcome.failedServices, ElementsAre("ftp", "snmp"));
    EXPECT_EQ(outcome.properties["stop_signal"], SIGINT);
    EXPECT_EQ(outcome.properties["stopped_after"]["id"], "afp");
    EXPECT_THAT(callsOf(kSystemCalls), testing::SizeIs(3)) << "the services run again";
}

// A restore started under nohup ignores the hangup of its terminal, in the import step too, which its caller starts.
TEST_F(Import, ARestoreUnderNohupOutlivesItsTerminal) {
    standin::holdCall("QORVAFPDisconnectQuickSet");
    OwnProcess run([&] {
        // An ignored signal stays ignored across fork and exec, whereas a handler would be reset
        // by exec. The import step thus starts with the hangup ignored and must not install a
        // handler of its own for it.
        std::signal(SIGHUP, SIG_IGN);
        return restore(backup.archive(), {.services = {"afp", "snmp"}}).result == kOk;
    });
    ASSERT_TRUE(eventually([] { return !callsOf({"QORVAFPDisconnectQuickSet"}).empty(); }));
    // Without a running import step the hangup would say nothing about how that step treats it.
    ASSERT_GT(importStep(), 0);
    ASSERT_EQ(kill(-run.pid(), SIGHUP), 0);  // as a terminal that closes: to its whole process group
    releaseCall("QORVAFPDisconnectQuickSet");
    const int status = run.wait();

    // The value from wait() is a wait status, not an exit code. WIFEXITED comes first because
    // WEXITSTATUS has a meaning only for a process that ended by itself, not for one ended by a
    // signal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == EXIT_SUCCESS) << status;
    EXPECT_TRUE(isAfpRestored());
    EXPECT_THAT(systemLog(), Not(HasSubstr("asked to stop")));
}

TEST_F(Import, TheAdministratorsUidMustBelongToAdmin) {
    // Uid 1024 now belongs to exactly one user, so the name alone is left as the reason for the
    // refusal.
    backup.sql("delete from confbkp_user_tb; insert into confbkp_user_tb(name, uid) values('root', 1024)");
    const RestoreOutcome outcome = restore(backup.archive(), {.services = {"afp"}});
    EXPECT_EQ(outcome.errCode, 2);
    EXPECT_THAT(events(), Contains("3 0x12100012"));
    EXPECT_FALSE(isAfpRestored());

    // The same uid is accepted under "ADMIN": the name is compared without regard to case.
    backup.sql("update confbkp_user_tb set name = 'ADMIN'");
    EXPECT_EQ(restore(backup.archive(), {.services = {"afp"}}).result, kOk);
}

TEST_F(Import, ABackupThatTheChecksRefuseChangesNothing) {
    const std::string database = backup.folder() + "/_Qorv_ConfBkp.db";
    const std::string pristine = contentOf(database);
    // The returned function runs later, in the loop, when the parameter no longer exists;
    // statements is therefore captured by value and everything else by reference.
    const auto edit = [&](const std::string& statements) { return [&, statements] { backup.sql(statements); }; };
    // The last member is the expected error code: 2 for contents of the backup that are refused, 3
    // for a clash with this appliance, which is why the port case leaves the database alone. In
    // the second case 4294968320 is 2^32 + 1024, so a reader that cuts it to 32 bits would see the
    // administrator's 1024.
    const std::tuple<const char*, std::function<void()>, int> cases[] = {
        {"the administrator's uid twice", edit("insert into confbkp_user_tb(name, uid) values('mallory', 1024)"), 2},
        {"a uid read modulo 2^32", edit("insert into confbkp_user_tb(name, uid) values('mallory', 4294968320)"), 2},
        {"a user name twice", edit("insert into confbkp_user_tb(name, uid) values('admin', 1500)"), 2},
        {"a user without a name", edit("insert into confbkp_user_tb(uid) values(1500)"), 2},
        {"a gid twice", edit("insert into confbkp_group_tb select 'crew2', gid, '' from confbkp_group_tb limit 1"), 2},
        {"a gid that is no number", edit("insert into confbkp_group_tb values('crew2', '-101', '')"), 2},
        {"a port in use", [] { standin::claimPorts("camera", 2121, 2121); }, 3},
    };
    for (const auto& [name, breakIt, errCode] : cases) {
        becomeFactoryAppliance();
        // The edits would otherwise add up, and a later case could be refused because of an
        // earlier one.
        writeFile(database, pristine);
        const std::string before = configurationHere();
        breakIt();
        const RestoreOutcome outcome =
            restore(backup.archive(),
                    {.services = {"workgroup_domain_ldap", "user", "group", "ftp", "afp"}, .overwrite = true});
        EXPECT_EQ(outcome.result, kFailed) << name;
        EXPECT_EQ(outcome.errCode, errCode) << name;
        EXPECT_THAT(outcome.failedServices, IsEmpty()) << name;
        EXPECT_THAT(events(), Contains(HasSubstr(errCode == 2 ? "3 0x12100012" : "3 0x12100124"))) << name;
        // The directory settings are applied before the services stop, so the checks have to come
        // before these calls too, not just before the stop.
        EXPECT_THAT(callsOf({"QORVSystemdIsolateTarget", "QORVWorkgroupSet", "QORVLDAPBind"}), IsEmpty()) << name;
        // With EXPECT_TRUE a mismatch prints the name of the case and not both configurations in
        // full.
        EXPECT_TRUE(configurationHere() == before) << name;
    }
}

TEST_F(Import, ChecksThatPassedBeforeTheDirectorySettingsAreNotAskedAgain) {
    // The first call succeeds and the second would fail. The restore can succeed only if the port
    // check is made once and its answer still holds after the directory settings are applied.
    failCall("BRIKPortRangeCreate", {.after = 1, .times = 1});
    const RestoreOutcome outcome =
        restore(backup.archive(), {.services = {"workgroup_domain_ldap", "ftp", "afp"}, .overwrite = true});
    EXPECT_EQ(outcome.result, kOk);
    EXPECT_EQ(outcome.errCode, 0);
    EXPECT_THAT(callsOf({"BRIKPortRangeCreate"}), testing::SizeIs(1));
    EXPECT_TRUE(isAfpRestored());
}

TEST_F(Import, FailedDirectorySettingsFailTheTask) {
    backup.set("Ad_isDomain", "1");  // and bound to LDAP as well: no appliance can be both
    const RestoreOutcome outcome = restore(backup.archive(), {.services = {"workgroup_domain_ldap", "afp"}});
    EXPECT_EQ(outcome.result, kFailed);
    EXPECT_EQ(outcome.errCode, 4);
    EXPECT_THAT(outcome.failedServices, ElementsAre("workgroup_domain_ldap"));
    EXPECT_THAT(events(), Contains("3 0x1210012b"));
    // A failure in the directory settings does not end the restore: the services after them are
    // still imported, and the task reports the failure at the end.
    EXPECT_TRUE(isAfpRestored());
}

TEST_F(Import, AStepOutsideTheServicesThatFailsIsNamed) {
    constexpr char kHook[] = "/var/packages/Pixelarchive/target/bin/qorvphoto_acl";
    // The last member is the name expected among the failed services. It need not be one that was
    // chosen: choosing afp can report "acl", and choosing the share photo reports "share".
    const std::tuple<const char*, std::function<void()>, RestoreChoice, const char*> cases[] = {
        {"the ACL setting", [] { failCall("QORVACLSetMaxACECount"); }, {.services = {"afp"}}, "acl"},
        {"a hook that fails", [&] { writeFile(kHook, "#!/bin/sh\nexit 1\n", 0755); }, {.shares = {"photo"}}, "share"},
        {"an unknown state of the hybrid share",
         [] { failCall("QORVSystemdActiveStatusGet", {.argument = "pkgctl-Mistpool"}); },
         {.services = {"z9share"}},
         "z9share"},
    };
    // Restoring this share works while nothing is broken, so in the second case the failure is due
    // to the hook.
    ASSERT_EQ(restore(backup.archive(), {.shares = {"photo"}}).result, kOk);
    for (const auto& [name, breakIt, choice, service] : cases) {
        becomeFactoryAppliance();
        breakIt();
        const RestoreOutcome outcome = restore(backup.archive(), choice);
        EXPECT_EQ(outcome.result, kFailed) << name;
        EXPECT_EQ(outcome.errCode, 4) << name;
        EXPECT_THAT(outcome.failedServices, ElementsAre(service)) << name;
        EXPECT_THAT(servicesIn(outcome.properties["restored_services"]), Not(Contains(service))) << name;
    }
}

TEST_F(Import, AStartedAgainTaskStartsFromACleanResult) {
    // Both restores use the same task, and its properties persist. Unless the second run clears
    // them, the "afp" that the first left under failed_services would still be reported.
    const RestoreTask task(backup.archive());
    failCall("QORVAFPDisconnectQuickSet");
    ASSERT_THAT(restore(task, {.services = {"afp"}}).failedServices, ElementsAre("afp"));
    releaseCall("QORVAFPDisconnectQuickSet");

    const RestoreOutcome again = restore(task, {.services = {"afp"}});
    EXPECT_EQ(again.result, kOk);
    EXPECT_EQ(again.errCode, 0);
    EXPECT_THAT(again.failedServices, IsEmpty());
    EXPECT_TRUE(isAfpRestored());
}

TEST_F(Import, AnUnknownUserOrAMissingToolIsAGeneralFailure) {
    EXPECT_EQ(restore(backup.archive(), {.services = {"afp"}, .user = "nobody-here"}).errCode, 1);
    std::filesystem::remove("/usr/qorv/bin/qorvconfbkp");
    const RestoreOutcome outcome = restore(backup.archive(), {.services = {"afp"}});
    EXPECT_EQ(outcome.errCode, 1);
    EXPECT_EQ(outcome.properties["detail_in_log"], false);
    // This covers both restores above, as neither may have got as far as AFP's import.
    EXPECT_FALSE(isAfpRestored());
}

TEST_F(Import, WhatIsNoUsableBackupChangesNothing) {
    const std::string folder = newFolder();
    ASSERT_TRUE(ConfigBackup::exportKfg(folder + "/before"));
    // The export serves as a fingerprint of the system: two exports with no change between them
    // are equal byte for byte.
    const std::string whole = contentOf(folder + "/before");
    writeFile(folder + "/garbage", std::string(5000, '?'));
    writeFile(folder + "/empty", "");
    // The cut file begins like a good one and lacks its last 20 bytes, so looking at its beginning
    // is not enough to refuse it.
    writeFile(folder + "/cut", whole.substr(0, whole.size() - 20));
    const std::string database = backup.folder() + "/_Qorv_ConfBkp.db";
    Texts files{folder + "/garbage", folder + "/empty", folder + "/cut"};
    // Each round packs the database as it stands at that moment, so archive() has to be called
    // before the next content is written. The backup with no database at all comes last.
    for (const std::string& content : {std::string(5000, '?'), std::string()}) {
        writeFile(database, content);
        files.push_back(backup.archive());
    }
    std::filesystem::remove(database);
    files.push_back(backup.archive());

    for (const std::string& file : files) {
        EXPECT_NE(restore(file, {.services = {"user", "afp", "workgroup_domain_ldap"}}).result, kOk) << file;
    }
    EXPECT_THAT(callsOf(kSystemCalls), IsEmpty());
    ASSERT_TRUE(ConfigBackup::exportKfg(folder + "/after"));
    EXPECT_TRUE(contentOf(folder + "/after") == whole);
}

using OldImport = OnFactoryAppliance;

// In every case the stream begins with the same good record, so the damage shows only if the
// reader goes on to the end. The last case adds a record of type 0x40, which is the 64 in the log
// line checked below.
TEST_F(OldImport, ADamagedStreamIsNotTakenForAWholeOne) {
    const std::string good = record(kRecordUserQuotas, 1, numberValue(0));
    const std::pair<std::string, int> cases[] = {
        {good, 0},
        {good + good.substr(0, 5), 2},
        {good + good.substr(0, 15), 2},
        {good + word(kRecordUsers) + word(1) + word(-1), 2},
        {good + record(0x40, 1, ""), 2},
    };
    for (const auto& [records, errCode] : cases) {
        standin::startJournal();
        const RestoreOutcome outcome = restore(folderWithStream(streamOf(records)), {.services = {"share"}});
        EXPECT_EQ(outcome.result, errCode == 0 ? kOk : kFailed);
        EXPECT_EQ(outcome.errCode, errCode);
        // Three calls are expected for the damaged streams too: the services are stopped before
        // the error is met and must be started again after it. The journal is restarted for each
        // case so that the calls do not add up.
        EXPECT_THAT(callsOf(kSystemCalls), testing::SizeIs(3));
    }
    EXPECT_THAT(systemLog(), HasSubstr("unknown command [64]"));
}

}  // namespace
