#include <filesystem>
#include <future>

#include <qorv/keyfile.h>
#include <qorv/systemd.h>

#include <qorvconf-backup/backup.h>
#include <qorvconf-backup/record_stream.h>
#include <qorvconf-backup/routine.h>

#include "support/backup.h"
#include "support/old_stream.h"

using namespace QORV::Backup;

namespace {

using enum ConfigRestore::ErrorCode;

const Texts kSystemCalls{"QORVSystemdIsolateTarget", "QORVSystemdDaemonReload", "QORVSystemdIsolateToDefaultTarget"};

// The sample's backup, on a factory appliance.
struct Import : testing::Test {
    static Backup sampleBackup() {
        becomeSampleAppliance();
        Backup backup = Backup::ofThisAppliance();
        becomeFactoryAppliance();
        return backup;
    }

    static bool isAfpRestored() { return keyOf(kSystemSettings, "afpxferlog") == "yes"; }

    // The values that a property of the task took, in order.
    static std::vector<Json::Value> historyOf(const char* property) {
        std::vector<Json::Value> values;
        for (const auto& [name, arguments] : standin::journal()) {
            if (name == "Task::setProperty" && arguments[0] == property) {
                values.push_back(parseJson(arguments[1]));
            }
        }
        return values;
    }

    const Backup backup = sampleBackup();
};

TEST_F(Import, RunsInTheToolBetweenStopAndStart) {
    const RestoreTask task(backup.archive());
    const RestoreOutcome outcome = restore(task, {.services = {"afp"}, .overwrite = true});
    EXPECT_EQ(outcome.result, kOk);
    EXPECT_EQ(outcome.errCode, 0);
    EXPECT_THAT(callsOf({"BRIKCExecl", "QORVSystemdIsolateTarget", "QORVAFPDisconnectQuickSet",
                         "QORVSystemdDaemonReload", "QORVSystemdIsolateToDefaultTarget"}),
                ElementsAre(testing::StartsWith("BRIKCExecl(/bin/tar, "),
                            "BRIKCExecl(/usr/qorv/bin/qorvconfbkp, import_step2, --filepath=" +
                                outcome.properties["untar_folder"].asString() +
                                ", --option=afp, --share_list=, --is_nerver_rename_share=false, --overwrite=true, "
                                "--username=admin, --fast=false, --task_id=" +
                                task.id + ")",
                            "QORVSystemdIsolateTarget(config-restore.target)", "QORVAFPDisconnectQuickSet(1)",
                            "QORVSystemdDaemonReload()", "QORVSystemdIsolateToDefaultTarget()"));
    EXPECT_EQ(QORVSystemdActiveStatusGet("atalk"), 1);
    EXPECT_THAT(events(), ElementsAre("1 0x12100044", "1 0x12100042"));
}

TEST_F(Import, FastLeavesTheServicesRunning) {
    EXPECT_EQ(restore(backup.archive(), {.services = {"afp"}, .fast = true}).result, kOk);
    EXPECT_TRUE(isAfpRestored());
    EXPECT_THAT(callsOf(kSystemCalls), IsEmpty());
    EXPECT_THAT(historyOf("status"), ElementsAre("initializing", "restoring_service"));
}

TEST_F(Import, KeepsItsOrderAndAPercentageThatNeverFalls) {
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
    EXPECT_TRUE(std::ranges::is_sorted(historyOf("percentage"), {}, &Json::Value::asDouble));
}

TEST_F(Import, CanBeWatchedFromAnotherProcess) {
    const RestoreTask task(backup.archive());
    standin::holdCall("QORVAFPDisconnectQuickSet");
    auto outcome = std::async(std::launch::async, [&] { return restore(task, {.services = {"afp"}}); });
    EXPECT_TRUE(eventually([] { return !callsOf({"QORVAFPDisconnectQuickSet"}).empty(); }));

    Json::Value status;
    EXPECT_EQ(ConfigRestore::taskStatusGet(task.id, status), 1);
    EXPECT_EQ(status, parseJson(R"({"status": "restoring_service", "percentage": 15, "total_service_count": 1,
        "current_service_count": 1, "current_service": {"id": "afp", "text": "network:apple_subject"}})"));
    releaseCall("QORVAFPDisconnectQuickSet");
    EXPECT_EQ(outcome.get().result, kOk);
}

TEST_F(Import, OneFailingServiceFailsTheRestoreButNotTheOthers) {
    failCall("QORVAFPDisconnectQuickSet");
    const RestoreOutcome outcome = restore(backup.archive(), {.services = {"nfs", "afp", "snmp"}});
    EXPECT_EQ(outcome.result, kFailed);
    EXPECT_EQ(outcome.errCode, 4);
    EXPECT_THAT(outcome.failedServices, ElementsAre("afp"));
    EXPECT_EQ(outcome.properties["current_service"]["id"], "snmp");
    EXPECT_THAT(events(), testing::AllOf(Contains("3 0x1210011b"), Not(Contains("1 0x12100042"))));
    EXPECT_THAT(callsOf(kSystemCalls), testing::SizeIs(3));
}

TEST_F(Import, AFailureCountsEvenWhenTheTaskStoreLosesIt) {
    failCall("QORVAFPDisconnectQuickSet");
    failCall("Task::setProperty", {.argument = "failed_services"});
    EXPECT_EQ(restore(backup.archive(), {.services = {"afp"}}).result, kFailed);
}

TEST_F(Import, AFailedStopImportsNothingAndAFailedStartIsReported) {
    for (const std::string& call : kSystemCalls) {
        becomeFactoryAppliance();
        failCall(call);
        const RestoreOutcome outcome = restore(backup.archive(), {.services = {"afp"}});
        const bool wasStopped = call != kSystemCalls.front();
        EXPECT_EQ(outcome.result, kFailed) << call;
        EXPECT_EQ(outcome.errCode, 1) << call;
        EXPECT_EQ(isAfpRestored(), wasStopped) << call;
        EXPECT_THAT(callsOf(kSystemCalls), testing::SizeIs(wasStopped ? 3 : 1)) << call;
    }
}

TEST_F(Import, TheAdministratorsUidMustBelongToAdmin) {
    backup.sql("delete from confbkp_user_tb; insert into confbkp_user_tb(name, uid) values('root', 1024)");
    const RestoreOutcome outcome = restore(backup.archive(), {.services = {"afp"}});
    EXPECT_EQ(outcome.errCode, 2);
    EXPECT_THAT(events(), Contains("3 0x12100012"));
    EXPECT_FALSE(isAfpRestored());

    backup.sql("update confbkp_user_tb set name = 'ADMIN'");
    EXPECT_EQ(restore(backup.archive(), {.services = {"afp"}}).result, kOk);
}

TEST_F(Import, AnUnknownUserOrAMissingToolIsAGeneralFailure) {
    EXPECT_EQ(restore(backup.archive(), {.services = {"afp"}, .user = "nobody-here"}).errCode, 1);
    std::filesystem::remove("/usr/qorv/bin/qorvconfbkp");
    const RestoreOutcome outcome = restore(backup.archive(), {.services = {"afp"}});
    EXPECT_EQ(outcome.errCode, 1);
    EXPECT_EQ(outcome.properties["detail_in_log"], false);
    EXPECT_FALSE(isAfpRestored());
}

TEST_F(Import, WhatIsNoUsableBackupChangesNothing) {
    const std::string folder = newFolder();
    ASSERT_TRUE(ConfigBackup::exportKfg(folder + "/before"));
    const std::string whole = contentOf(folder + "/before");
    writeFile(folder + "/garbage", std::string(5000, '?'));
    writeFile(folder + "/empty", "");
    writeFile(folder + "/cut", whole.substr(0, whole.size() - 20));
    const std::string database = backup.folder() + "/_Qorv_ConfBkp.db";
    Texts files{folder + "/garbage", folder + "/empty", folder + "/cut"};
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
        EXPECT_THAT(callsOf(kSystemCalls), testing::SizeIs(3));
    }
    EXPECT_THAT(systemLog(), HasSubstr("unknown command [64]"));
}

}  // namespace
