#include <sys/file.h>

#include <chrono>

#include <qorv/systemd.h>
#include <standin/cron.h>

#include <qorvconf-backup/crypt.h>

#include "support/cloud.h"

namespace {

using Keys = ConfigAutoBackup::LocalKeyConfig;

constexpr char kEnabledEvent[] = "1 0x12100305";
constexpr char kDisabledEvent[] = "1 0x12100306";

struct AutoBackupSwitch : WithCloud {
    void TearDown() override { unsetenv("TZ"); }

    static Json::Value cronJob() { return standin::kCronJobs.get("configautobackup"); }

    static std::string state() {
        const int parts = (setting("enable") == "true") + QORVSystemdEnableStatusGet("config-backup-bootup.service") +
                          cronJob().isObject();
        return parts == 3 ? "on" : parts == 0 ? "off" : "half on";
    }

    static Keys keys() {
        Keys loaded;
        EXPECT_TRUE(loaded.loadAndCheckValid());
        return loaded;
    }

    bool logIn() { return backup.enable(false, "", "", sessionId); }

    ConfigAutoBackup backup;
    std::string sessionId;
};

// Each holder of the key file's lock makes or stores one set of keys; one that holds it far longer is stuck.
TEST_F(AutoBackupSwitch, NewKeysWaitForTheKeyFileWithinABound) {
    enableAndRun("auto");
    const std::string keyFile = contentOf(kKeyFile);
    {
        const HeldLock stuck(LOCK_EX, "confautobkp_keys.lock");
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(backup.enable(true, "manual", kPassword, sessionId));
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_GE(waited, std::chrono::seconds(10));
        EXPECT_LT(waited, std::chrono::seconds(30));
    }
    EXPECT_EQ(contentOf(kKeyFile), keyFile);
    EXPECT_EQ(keys().enc_type, "auto");
    EXPECT_THAT(systemLog(), HasSubstr("Another process has held [confautobkp_keys.lock] for more than 10 seconds"));
    enableAndRun("manual");
    EXPECT_EQ(keys().enc_type, "manual");
}

TEST_F(AutoBackupSwitch, GoesOnAndOff) {
    bool isSet = true;
    ASSERT_TRUE(ConfigAutoBackup::isConfigOptSet(isSet));
    EXPECT_FALSE(isSet);
    EXPECT_EQ(modeOf(kAutoBackupFolder), -1);

    enableAndRun("auto");
    EXPECT_EQ(state(), "on");
    EXPECT_TRUE(ConfigAutoBackup::isConfigOptSet(isSet) && isSet);
    EXPECT_EQ(cronJob(), parseJson(R"({"name": "configautobackup", "cmd": "/usr/qorv/bin/qorvconfbkp autobackup",
                                       "user": "root", "period": "crontab", "crontab": "~ 5~22 * * *"})"));
    enableAndRun("auto");

    ASSERT_TRUE(backup.disable(false));
    EXPECT_EQ(state(), "off");
    ASSERT_TRUE(backup.disable(true)) << "changes nothing while off";
    ASSERT_TRUE(logIn());
    EXPECT_EQ(state(), "on");

    ASSERT_TRUE(backup.disable(true));
    ASSERT_TRUE(logIn());
    ASSERT_TRUE(backup.autoBackup(true));
    EXPECT_EQ(state(), "off");
    EXPECT_EQ(callsOf({"BRIKCProcFork"}).size(), 2U);
    EXPECT_THAT(events(), ElementsAre(kEnabledEvent, kDisabledEvent, kEnabledEvent, kDisabledEvent));
}

TEST_F(AutoBackupSwitch, AFailedStepIsUndone) {
    enableAndRun("auto");
    const standin::Fault firstSave{.times = 1};
    for (const auto& [call, fault] : {std::pair{"OptionMap::optSectionSave", firstSave},
                                      {"QORVSystemdDisable", {}},
                                      {"ConfigManager::Remove", {}}}) {
        failCall(call, fault);
        EXPECT_FALSE(backup.disable(false)) << call;
        EXPECT_EQ(state(), "on") << call;
        releaseCall(call);
    }
    ASSERT_TRUE(logIn() && backup.disable(false));
    const standin::Fault saveOfTimeZone{.after = 1, .times = 1};
    for (const auto& [call, fault] : {std::pair{"OptionMap::optSectionSave", firstSave},
                                      {"QORVSystemdEnable", {}},
                                      {"ConfigManager::Save", {}},
                                      {"OptionMap::optSectionSave", saveOfTimeZone}}) {
        failCall(call, fault);
        EXPECT_FALSE(logIn()) << call;
        EXPECT_EQ(state(), "off") << call;
        releaseCall(call);
    }
    EXPECT_THAT(events(), ElementsAre(kEnabledEvent, kDisabledEvent));
}

TEST_F(AutoBackupSwitch, ARunThatCannotStartFailsOnlyWhenItWasAllThereWasToDo) {
    standin::logOutOnline();
    EXPECT_TRUE(backup.enable(true, "auto", "", sessionId));
    EXPECT_EQ(ConfigAutoBackup::getError(), kAutoBackupNoAccount);
    EXPECT_EQ(state(), "on");

    standin::logInOnline();
    failCall("BRIKCProcFork");
    EXPECT_FALSE(backup.enable(true, "auto", "", sessionId));
    EXPECT_EQ(ConfigAutoBackup::getError(), kAutoBackupFailed);
    EXPECT_THAT(events(), ElementsAre(kEnabledEvent, "3 0x12100300"));
}

TEST_F(AutoBackupSwitch, TheHoursFollowTheTimeZone) {
    enableAndRun("auto");
    // A TZ value counts westwards. The last zone is in the same whole hour as the one before it.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"XXX-1", "6~23", "1"}, {"XXX-8", "13~23", "8"},   {"XXX-12", "0~10", "12"},   {"XXX5", "0~17", "-5"},
        {"XXX8", "0~14", "-8"}, {"XXX3:30", "2~19", "-3"}, {"XXX-5:30", "10~23", "5"}, {"XXX-5", "10~23", "5"},
    };
    for (const auto& [zone, hours, stored] : cases) {
        setenv("TZ", zone, 1);
        ASSERT_EQ(run(false), 0);
        EXPECT_EQ(cronJob()["crontab"].asString(), std::string("~ ") + hours + " * * *") << zone;
        EXPECT_EQ(setting("cron_time_zone"), stored);
    }
    EXPECT_EQ(callsOf({"ConfigManager::Save"}).size(), std::size(cases));
}

TEST_F(AutoBackupSwitch, ThePrivateKeyIsStoredUnderThePassword) {
    failCall("TimedSession::create", {.argument = "1"});
    const std::string privateKey = enableAndRun("manual");
    EXPECT_THAT(callsOf({"TimedSession::create"}),
                ElementsAre("TimedSession::create(1, 3600)", "TimedSession::create(0, 3600)"));
    EXPECT_EQ(modeOf(kKeyFile), 0600);

    const Keys stored = keys();
    ASSERT_EQ(stored.prikey.size(), 72U);
    std::string stretched, opened, keyHash, passwordHash;
    ASSERT_TRUE(ConfigCrypt::Argon2KeyStretch(kPassword, stored.salt, stretched));
    ASSERT_TRUE(
        ConfigCrypt::SecretboxEasyOpen(stored.prikey.substr(24), stretched, stored.prikey.substr(0, 24), opened));
    EXPECT_EQ(opened, privateKey);
    ASSERT_TRUE(ConfigCrypt::Sha256Hash(opened, keyHash) && ConfigCrypt::Sha256Hash(stretched, passwordHash));
    EXPECT_EQ(std::tie(stored.priKey_hash, stored.pwd_hash), std::tie(keyHash, passwordHash));

    EXPECT_EQ(enableAndRun("auto"), "");
    EXPECT_EQ(keys().pwd_hash + keys().priKey_hash, "");
}

TEST_F(AutoBackupSwitch, GoodKeysAreNeverLostToAFailure) {
    failCall("OptionMap::optSectionSave", {.times = 1, .argument = kKeyFile});
    EXPECT_FALSE(backup.enable(true, "auto", "", sessionId));
    EXPECT_EQ(modeOf(kKeyFile), -1);

    const SmallDisk disk(kAutoBackupFolder, 2048);
    enableAndRun("manual");
    const std::string keyFile = contentOf(kKeyFile);
    EXPECT_FALSE(backup.enable(true, "Manual", kPassword, sessionId));
    EXPECT_FALSE(backup.enable(true, "none", "", sessionId));
    EXPECT_EQ(setting("enc_method"), "manual");
    ASSERT_TRUE(backup.enable(true, "manual", "", sessionId));
    ASSERT_EQ(awaitRun(), 0);

    disk.fill();
    EXPECT_FALSE(backup.enable(true, "auto", "", sessionId));
    EXPECT_EQ(ConfigAutoBackup::getError(), kAutoBackupNoSpace);
    EXPECT_EQ(contentOf(kKeyFile), keyFile);
    ConfigAutoBackup::_setError(kAutoBackupFailed);
}

TEST_F(AutoBackupSwitch, AnotherAccountGetsItsOwnWrapping) {
    ASSERT_TRUE(logIn());
    EXPECT_EQ(setting("qorvuid"), standin::kSampleAccountId);
    enableAndRun("auto");
    const Keys first = keys();
    ASSERT_TRUE(logIn());
    ASSERT_EQ(run(true), 0);
    EXPECT_EQ(cloud.requests("KMSCrypt").size(), 2U) << "a wrapping and its check";

    cloud.addAccount("9", "token of 9");
    standin::logInOnline("9", "token of 9");
    ASSERT_TRUE(logIn());
    EXPECT_EQ(setting("qorvuid"), "9");
    EXPECT_EQ(keys().priKey_kms, "");
    ASSERT_EQ(run(true), 0);
    EXPECT_EQ(cloud.requests("KMSCrypt").size(), 4U);
    EXPECT_EQ(keys().prikey, first.prikey);
}

TEST_F(AutoBackupSwitch, ANewInstallationKeepsOnlyKeysThatHaveAPassword) {
    for (const std::string method : {"manual", "auto"}) {
        enableAndRun(method);
        const Keys before = keys();
        standin::setInstallId("after " + method);
        ASSERT_EQ(run(true), 0);
        EXPECT_EQ(keys().install_id, "after " + method);
        EXPECT_EQ(keys().pubKey == before.pubKey, method == "manual");
    }
}

}  // namespace
