/*
 * Tests a whole run of the automatic backup: the local backup, the encrypted package uploaded to
 * the cloud, its cached copies on the volumes, and the status, events and notifications it
 * reports. A test typically calls enable() for a first good backup, then disturbs something (a
 * failing call, a full disk, an odd cloud answer, another account) and runs again. run() returns
 * the exit status, while a run started by autoBackup() is collected with awaitRun(). To act in the
 * middle of a run, a test holds a call, waits until the journal shows it, acts, and releases it.
 * startJournal() forgets earlier calls but not the cloud's requests, so uploads() is 1 after
 * enable().
 */
#include <sys/file.h>
#include <sys/wait.h>

#include <filesystem>
#include <set>
#include <thread>

#include <qorv/keyfile.h>
#include <qorv/system.h>

#include <qorvconf-backup/auto_backup_common.h>
#include <qorvconf-backup/auto_backup_restore.h>
#include <qorvconf-backup/backup.h>

#include "support/cloud.h"

namespace {

namespace fs = std::filesystem;
using standin::holdCall;
using testing::UnorderedElementsAre;

// What a run leaves in the backup folder, in sorted order, because the tests compare this list by
// equality with the names found there.
const Texts kLastingFiles{"autoconfbkp.kfg", "config_autobackup.conf", "key_config"};

// The system's run lock, held as a restore (exclusive, with the restore mark shared) or an export (shared) holds it: by
// a process of its own, which no run inherits.
class HeldRunLock {
public:
    // Returns once the lock is really held, or throws. The child reports through the pipe: one
    // byte means that it holds the lock, and end of file means that it gave up and exited. LOCK_NB
    // makes a lock that is already taken show up as an exception instead of a hang.
    explicit HeldRunLock(int operation) {
        int ready[2];
        if (pipe2(ready, O_CLOEXEC) != 0) {
            throw std::system_error(errno, std::generic_category(), "pipe");
        }
        _holder = fork();
        if (_holder == 0) {
            const int mark = open("/run/lock/qorvconf-backup.restore", O_RDONLY | O_CREAT, 0644);
            // An export has no mark to take, so the mark counts as held for any operation but
            // LOCK_EX.
            const bool isMarked = operation != LOCK_EX || (mark >= 0 && flock(mark, LOCK_SH | LOCK_NB) == 0);
            const int fd = open("/run/lock/qorvconf-backup.lock", O_RDONLY | O_CREAT, 0644);
            // The byte sent is the terminating null of the empty string.
            if (isMarked && fd >= 0 && flock(fd, operation | LOCK_NB) == 0 && write(ready[1], "", 1) == 1) {
                // The locks last as long as the descriptors are open, so the child sleeps here
                // until the destructor kills it.
                pause();
            }
            // Leaves without the exit handlers and buffered output that the child copied from the
            // test process.
            _exit(1);
        }
        // Without this the parent would itself keep the write end open, and the read below would
        // block for good if the child exited without its byte.
        close(ready[1]);
        char byte = 0;
        const bool isHeld = _holder > 0 && read(ready[0], &byte, 1) == 1;
        close(ready[0]);
        // A failed fork ends here too. As the constructor throws, the destructor does not run, so
        // kill() is not called with -1, which would signal every process it may.
        if (!isHeld) {
            throw std::runtime_error("cannot take the run lock");
        }
    }
    // The kernel drops the locks when the holder dies. Waiting for it means that they are free
    // when the destructor returns, so the next run in the test does not meet them.
    ~HeldRunLock() {
        kill(_holder, SIGKILL);
        waitpid(_holder, nullptr, 0);
    }
    // A copy would kill and wait for the same process a second time.
    HeldRunLock(const HeldRunLock&) = delete;
    HeldRunLock& operator=(const HeldRunLock&) = delete;

private:
    pid_t _holder = -1;
};

// Each test gets a fresh key file path and the cloud of WithCloud. The helpers below make the
// first backup, change what a run would see, and open what it produced.
struct AutoBackupRun : WithCloud {
    void SetUp() override {
        WithCloud::SetUp();
        // The error is set on the class and not on an object, so a test would otherwise begin with
        // whatever the one before it left.
        ConfigAutoBackup::_setError(kAutoBackupFailed);
    }

    // Makes the first backup and saves the private key that decrypted() needs later. The journal
    // restarts so that the counts in a test leave out this first run.
    void enable() {
        writeFile(keyFile, enableAndRun("manual"));
        standin::startJournal();
    }

    // Flips the value, so one call makes a difference that a backup must pick up, while two calls
    // in a row cancel out.
    static void changeConfiguration() {
        BRIKCINFOSetKeyValue("afp_umask", keyOf(kSystemSettings, "afp_umask") == "yes" ? "no" : "yes");
    }

    // Logs in to a second account and enables the backup again without giving a mode or a
    // password.
    void switchAccount() const {
        cloud.addAccount("9", "token of 9");
        standin::logInOnline("9", "token of 9");
        std::string sessionId;
        EXPECT_TRUE(ConfigAutoBackup().enable(false, "", "", sessionId));
    }

    static size_t countOf(const char* call) { return callsOf({call}).size(); }
    size_t uploads() const { return cloud.requests("Upload").size(); }
    // The name is worked out at the time of the call and follows the host name, so after a rename
    // this looks for the new copy and not for the earlier one.
    static std::string cachedOn(const std::string& volume) {
        return contentOf(volume + "/@config_backup/" + uploadName());
    }

    // Leaves the package beside the folder as folder + ".tar", which lets a caller list the
    // archive as well as read the unpacked files.
    static std::string unpack(const std::string& package) {
        const std::string folder = newFolder();
        writeFile(folder + ".tar", package);
        EXPECT_TRUE(ConfigAutoBackup_Restore::untarFile(folder + ".tar", folder));
        return folder;
    }

    // Works for packages made with the key that enable() saved. Tests that have no such key, or
    // that replace it, open the package with the password instead.
    std::string decrypted(const std::string& package) const {
        const std::string folder = unpack(package);
        EXPECT_TRUE(ConfigAutoBackup_Restore::decryptKfgByPrivatekey(folder, folder + "/plain", keyFile));
        return contentOf(folder + "/plain");
    }

    // Runs once and checks all the signs of a failure: exit status 1, exactly one event, exactly
    // one notification, status "fail", and no working file left in the folder. It restarts the
    // journal, so calls counted before it are gone afterwards.
    static void expectFailedRun(const char* event) {
        standin::startJournal();
        EXPECT_EQ(run(true), 1);
        EXPECT_THAT(events(), ElementsAre(event)) << systemLog();
        EXPECT_THAT(callsOf({"QORVSysNotifySendNotifiction"}),
                    ElementsAre("QORVSysNotifySendNotifiction(SystemConfigBackupFail)"));
        EXPECT_EQ(setting("status"), "fail");
        EXPECT_EQ(namesIn(kAutoBackupFolder), kLastingFiles);
    }

    const std::string keyFile = newFolder() + "/key";
};

TEST_F(AutoBackupRun, LeavesALocalBackupCachedCopiesAndAnUpload) {
    enable();
    // Both names look like working files of earlier runs. The comparison with kLastingFiles below
    // holds only if the run sweeps them.
    writeFile("/etc/config_backup/bkptmp.tarA1b2C3", "of a run that was killed");
    writeFile("/etc/config_backup/.confbkp_A1b2C3", "and of its export");
    ASSERT_EQ(run(true), 0);
    EXPECT_EQ(namesIn(kAutoBackupFolder), kLastingFiles);
    EXPECT_EQ(std::tuple(modeOf(kAutoBackupFolder), modeOf(kLocalBackup), modeOf("/volume1/@config_backup")),
              std::tuple(0755, 0600, 0755));
    EXPECT_EQ(setting("status"), "success");
    // md5sum prints the 32 hexadecimal digits first and the file name after them.
    EXPECT_EQ(setting("last_cloud_content"), shell(std::string("md5sum ") + kLocalBackup).out.substr(0, 32));
    // BRIKCSleep is in the filter so that a pause would break the match: an immediate run emits
    // its status twice, at the start and at the end, and does not sleep.
    EXPECT_EQ(callsOf({"APISocket::Emit", "BRIKCSleep"}),
              Texts(2, R"(APISocket::Emit(QORV.Backup.Config.AutoBackup, 1, status, @administrators, ""))"));

    const std::string package = cloud.get(uploadName());
    EXPECT_EQ(cachedOn("/volume1"), package);
    EXPECT_EQ(cachedOn("/volume2"), package);
    EXPECT_EQ(decrypted(package), contentOf(kLocalBackup));

    const std::string folder = unpack(package);
    // Exactly two members, in this order; any extra file in the package would fail here.
    EXPECT_EQ(shell("tar -tf " + folder + ".tar").out, "kfg\nconfig\n");
    const std::pair<const char*, std::string> expected[] = {
        {"format_version", "1"},
        {"kfg_version", "5"},
        {"enc_type", "manual"},
        {"model", "Q420"},
        {"small_fixnumber", "1"},
        {"serial_number", "Q420S0000002"},
        {"prikey", keyOf(kKeyFile, "priKey_kms")},
    };
    for (const auto& [key, value] : expected) {
        EXPECT_EQ(keyOf(folder + "/config", key), value) << key;
    }
    EXPECT_THAT(systemLog(), Not(HasSubstr("Sesame")));
}

// Checks both sides of the limit with a run that is not forced. The times are in nanoseconds: 14
// days are 1,209,600 seconds, hence 1,209,600,000,000,000.
TEST_F(AutoBackupRun, AnUnchangedConfigurationIsUploadedEveryFourteenDays) {
    enable();
    constexpr long long kMinute = 60'000'000'000;
    constexpr long long kFourteenDays = 1'209'600'000'000'000;
    // Five minutes short of the limit is not due, and the margin keeps the time that the run
    // itself takes from tipping it over. One nanosecond past it is due. The negative age puts the
    // last success in the future, as a restart does by setting the monotonic clock back, and that
    // is due as well.
    for (const auto& [age, isDue] :
         {std::pair{kFourteenDays - 5 * kMinute, false}, {kFourteenDays + 1, true}, {-5 * kMinute, true}}) {
        long long now = 0;
        ASSERT_TRUE(ConfigAutoBackupCommon::getMonotonicNsec(now));
        const std::string lastSuccess = std::to_string(now - age);
        setSetting("last_success_time_mono", lastSuccess);
        // A value that no real check would write, so the comparison below shows that the run
        // recorded its check even when it uploaded nothing.
        setSetting("last_check_time", "0");
        const size_t before = uploads();
        ASSERT_EQ(run(false), 0);
        // The difference is compared with a bool, so it must be exactly 1 when an upload is due
        // and exactly 0 when it is not.
        EXPECT_EQ(uploads() - before, isDue) << age;
        EXPECT_EQ(setting("last_success_time_mono") != lastSuccess, isDue) << age;
        EXPECT_NE(setting("last_check_time"), "0");
        EXPECT_EQ(setting("status"), "success");
    }
    // The last case has just uploaded, so the age cannot be the reason for another upload; the
    // changed setting is.
    const size_t before = uploads();
    changeConfiguration();
    ASSERT_EQ(run(false), 0);
    EXPECT_EQ(uploads(), before + 1);
}

// After each cause the first run must upload although the configuration is the same, and the
// second must not, which shows that the doubt is settled by one good upload and does not linger.
TEST_F(AutoBackupRun, AnUnchangedConfigurationIsUploadedWhenTheCloudCopyIsInDoubt) {
    const std::pair<const char*, std::function<void()>> causes[] = {
        {"an upload that arrived damaged",
         [&] {
             // The hash is not that of the upload, so the run fails after sending the package. The
             // answer is given once, so the next run sees the real one.
             cloud.setAnswer("Head", {.status = 204, .times = 1, .headers = {{"hash", std::string(32, '0')}}});
             EXPECT_EQ(run(true), 1);
         }},
        {"a run that was killed", [] { setSetting("status", "backingup"); }},
        {"a new password whose run never started",
         [] {
             std::string sessionId;
             // Makes the start of the run fail once, so the new password is set but no package
             // made with it reaches the cloud.
             failCall("BRIKCProcFork", {.times = 1});
             ConfigAutoBackup().enable(true, "manual", "another Sesame", sessionId);
         }},
        {"another account", [&] { switchAccount(); }},
    };
    enable();
    for (const auto& [cause, bringAbout] : causes) {
        SCOPED_TRACE(cause);
        bringAbout();
        // Counted after the cause, because the damaged upload is itself an Upload request.
        const size_t before = uploads();
        ASSERT_EQ(run(false), 0);
        EXPECT_EQ(uploads(), before + 1);
        ASSERT_EQ(run(false), 0);
        EXPECT_EQ(uploads(), before + 1);
    }
}

TEST_F(AutoBackupRun, TheLastRequestWins) {
    enable();
    // Keeps both requests waiting in their pause, so that they overlap.
    holdCall("BRIKCSleep");
    for (const size_t waiting : {1, 2}) {
        ASSERT_TRUE(ConfigAutoBackup().autoBackup(false));
        ASSERT_TRUE(eventually([&] { return countOf("BRIKCSleep") == waiting; }));
        // Changed after the first request has asked for its pause, so that one sleeps 600 seconds
        // and the second 30. The wait above guarantees this order.
        setSetting("apply_check_sec", "30");
    }
    releaseCall("BRIKCSleep");
    // Two requests mean two processes to collect. Both end with 0, though the older one gives way
    // without a backup.
    EXPECT_EQ(awaitRun(), 0);
    EXPECT_EQ(awaitRun(), 0);
    EXPECT_THAT(callsOf({"BRIKCSleep"}), ElementsAre("BRIKCSleep(600)", "BRIKCSleep(30)"));
    EXPECT_EQ(countOf("APISocket::Emit"), 2U) << "the start and the end of one run";
}

TEST_F(AutoBackupRun, ARequestIsNotLostToAnOlderOneWrittenBack) {
    enable();
    const std::string olderRequest = setting("modify_time");
    changeConfiguration();
    holdCall("BRIKCSleep");
    ASSERT_TRUE(ConfigAutoBackup().autoBackup(false));
    ASSERT_TRUE(eventually([] { return countOf("BRIKCSleep") == 1; }));
    // While the request sleeps, the recorded time goes back to an earlier one. The run must not
    // take the difference for a newer request and give way to it, or the change would not be
    // backed up.
    setSetting("modify_time", olderRequest);
    releaseCall("BRIKCSleep");
    EXPECT_EQ(awaitRun(), 0);
    EXPECT_EQ(uploads(), 2U);
}

TEST_F(AutoBackupRun, ARequestWaitingWhenAutomaticBackupIsTurnedOffMakesNoBackup) {
    enable();
    const std::string local = contentOf(kLocalBackup);
    changeConfiguration();
    holdCall("BRIKCSleep");
    ASSERT_TRUE(ConfigAutoBackup().autoBackup(false));
    ASSERT_TRUE(eventually([] { return countOf("BRIKCSleep") == 1; }));
    ASSERT_TRUE(ConfigAutoBackup().disable(false));
    // Read after disable(), so the comparison below shows that the waiting run writes nothing at
    // all to the settings once it wakes.
    const std::string turnedOff = contentOf(kAutoBackupSettings);
    releaseCall("BRIKCSleep");
    EXPECT_EQ(awaitRun(), 0);
    EXPECT_EQ(uploads(), 1U);
    // EXPECT_TRUE on a comparison reports just the message; EXPECT_EQ would print the contents of
    // both files.
    EXPECT_TRUE(contentOf(kLocalBackup) == local) << "the local backup is kept";
    EXPECT_EQ(contentOf(kAutoBackupSettings), turnedOff);
    EXPECT_EQ(countOf("APISocket::Emit"), 0U);
    EXPECT_EQ(setting("status"), "success");
}

TEST_F(AutoBackupRun, ARunWaitsForTheOneBeforeIt) {
    enable();
    // Stops the first run in mid-backup, while it still keeps others out.
    holdCall("ScopedTempFile::rename");
    ASSERT_TRUE(ConfigAutoBackup().autoBackup(true));
    ASSERT_TRUE(eventually([] { return countOf("ScopedTempFile::rename") == 1; }));
    EXPECT_EQ(setting("status"), "backingup");

    // The first run is stuck, so from here on the journal shows the calls of the second.
    standin::startJournal();
    ASSERT_TRUE(ConfigAutoBackup().autoBackup(true));
    ASSERT_TRUE(eventually([] { return countOf("Path::createIpcLockFile") > 0; }));
    // That something does not happen can only be watched for a while: a run that did not wait
    // would emit its status in this time.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(countOf("APISocket::Emit"), 0U);
    releaseCall("ScopedTempFile::rename");
    EXPECT_EQ(awaitRun(), 0);
    EXPECT_EQ(awaitRun(), 0);
    // One upload by enable() and one by each of the two forced runs, so neither was dropped while
    // waiting.
    EXPECT_EQ(uploads(), 3U);
}

TEST_F(AutoBackupRun, ARunDuringARestoreWaitsAndKeepsTheLastBackupWhenTheRestoreLastsTooLong) {
    enable();
    const std::string local = contentOf(kLocalBackup);
    const std::string stored = cloud.get(uploadName());
    setSetting("restore_wait_sec", "3");
    {
        // A restore holds the lock and has its record; the pauses return at once, so only the clock says how long.
        const HeldRunLock restore(LOCK_EX);
        writeFile("/var/lib/qorvconf-backup/restore", "{}");
        const auto start = std::chrono::steady_clock::now();
        expectFailedRun("3 0x12100300");
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
        // The waiting is done in steps of one second.
        EXPECT_THAT(callsOf({"BRIKCSleep"}), testing::Each("BRIKCSleep(1)"));
    }
    EXPECT_THAT(setting("status_note"), HasSubstr("a restore was running"));
    EXPECT_EQ(contentOf(kLocalBackup), local);
    EXPECT_EQ(cloud.get(uploadName()), stored);
    EXPECT_EQ(cachedOn("/volume1"), stored);
    EXPECT_EQ(uploads(), 1U);

    // A restore that ends within the bound, though the pauses return at once: the run backs up what it left.
    setSetting("restore_wait_sec", "3600");
    standin::startJournal();
    // An optional lets the test end the restore in mid-scope with reset(), while the run is
    // waiting.
    auto restore = std::make_optional<HeldRunLock>(LOCK_EX);
    ASSERT_TRUE(ConfigAutoBackup().autoBackup(true));
    // More than 3600 pauses of one second have returned at once by now, so a run that added up its
    // pauses instead of reading the clock would have given up.
    ASSERT_TRUE(eventually([] { return countOf("BRIKCSleep") > 3600; }));
    // Made while the lock is still held, as a restore would make it, so the run must read the
    // configuration after its wait and not before.
    changeConfiguration();
    restore.reset();
    ASSERT_EQ(awaitRun(), 0) << systemLog();
    EXPECT_EQ(setting("status"), "success");
    EXPECT_EQ(setting("status_note"), "");
    EXPECT_EQ(uploads(), 2U);
    EXPECT_EQ(decrypted(cloud.get(uploadName())), contentOf(kLocalBackup));
    EXPECT_TRUE(contentOf(kLocalBackup) != local) << "the restore's change is in it";
}

TEST_F(AutoBackupRun, WhatDeadRunsLeftIsSweptOnlyWhenNoOtherRunIsThere) {
    enable();
    const Texts leftovers{".confbkp_A1b2C3", "bkptmp.kfg.encA1b2C3"};
    for (const std::string& name : leftovers) {
        writeFile(std::string(kAutoBackupFolder) + '/' + name, "of a run that was killed, or of a live export");
    }
    {
        // A shared lock lets the run go ahead, but the files could belong to whoever holds it, so
        // they must stay.
        const HeldRunLock export_(LOCK_SH);
        ASSERT_EQ(run(true), 0) << systemLog();
        Texts expected = kLastingFiles;
        expected.insert(expected.begin(), leftovers.begin(), leftovers.end());
        std::ranges::sort(expected);
        EXPECT_EQ(namesIn(kAutoBackupFolder), expected);
    }
    // The holder is gone, so the same files are now swept.
    ASSERT_EQ(run(true), 0);
    EXPECT_EQ(namesIn(kAutoBackupFolder), kLastingFiles);
}

TEST_F(AutoBackupRun, CachedCopiesThatCannotBeWrittenKeepTheSuccessAndAreNoted) {
    enable();
    const std::string name = uploadName();
    const std::string previous = cachedOn("/volume1");
    const std::string both =
        "the cached copies in /volume1/@config_backup, /volume2/@config_backup are the previous ones";
    // For each cause: how it is brought about, the note expected in the status, and the volumes
    // that must keep the previous copy. A failing mount check on /volume2 leaves /volume1 to get
    // the new copy.
    const std::tuple<const char*, std::function<void()>, std::string, Texts> causes[] = {
        {"full volumes", [] {}, both, {"/volume1", "/volume2"}},
        {"a failing copy", [] { failCall("QORVCopyFileFd"); }, both, {"/volume1", "/volume2"}},
        {"a mount check that fails",
         [] { failCall("QORVIBlPathMounted", {.argument = "/volume2"}); },
         "the cached copies in /volume2/@config_backup are the previous ones",
         {"/volume2"}},
        {"a listing that fails",
         [] { failCall("QORVMountVolAllEnum", {.argument = std::to_string(kLocationInternal)}); },
         "the volumes could not be listed: their cached copies are the previous ones",
         {"/volume1", "/volume2"}},
    };
    for (const auto& [cause, bringAbout, note, keptOn] : causes) {
        SCOPED_TRACE(cause);
        changeConfiguration();
        // Declared inside the loop, so the small disks of the first cause are gone before the next
        // one starts.
        std::vector<std::unique_ptr<SmallDisk>> disks;
        for (const std::string volume : {"/volume1", "/volume2"}) {
            // Converted to a string because comparing the two pointers would not compare the text.
            if (std::string(cause) == "full volumes") {
                disks.push_back(std::make_unique<SmallDisk>(volume + "/@config_backup", 64));
            }
            // Put back for each cause, since the run before may have replaced it and a new small
            // disk does not hold it.
            writeFile(volume + "/@config_backup/" + name, previous);
        }
        // Filled after the previous copies are in place, or there would be no room to write them.
        for (const auto& disk : disks) {
            disk->fill();
        }
        bringAbout();
        const size_t before = uploads();
        ASSERT_EQ(run(true), 0) << systemLog();
        for (const char* call : {"QORVCopyFileFd", "QORVIBlPathMounted", "QORVMountVolAllEnum"}) {
            releaseCall(call);
        }
        EXPECT_EQ(setting("status"), "success");
        EXPECT_EQ(uploads(), before + 1);
        EXPECT_EQ(setting("status_note"), note);
        const std::string stored = cloud.get(name);
        for (const std::string volume : {"/volume1", "/volume2"}) {
            const bool isKept = std::ranges::find(keptOn, volume) != keptOn.end();
            EXPECT_TRUE(cachedOn(volume) == (isKept ? previous : stored)) << volume;
        }
    }
    // A run that reaches all volumes must also clear the note of the earlier ones.
    ASSERT_EQ(run(true), 0);
    EXPECT_EQ(setting("status_note"), "");
    EXPECT_EQ(cachedOn("/volume1"), cloud.get(name));
}

TEST_F(AutoBackupRun, ARunWhoseStatusCannotBeWrittenFails) {
    enable();
    // Without its success times a success cannot be written, but the failure can; without the note neither can.
    const std::pair<const char*, const char*> cases[] = {
        {"last_success_time_utc", "fail"},
        {"status_note", "backingup"},
    };
    for (const auto& [key, status] : cases) {
        SCOPED_TRACE(key);
        changeConfiguration();
        // Fails for this one key; other settings can still be written.
        failCall("OptionMap::optSet", {.argument = key});
        standin::startJournal();
        EXPECT_EQ(run(true), 1);
        releaseCall("OptionMap::optSet");
        // "backingup" is what the run wrote at its start, and it stays when neither outcome can be
        // recorded.
        EXPECT_EQ(setting("status"), status);
        EXPECT_THAT(events(), ElementsAre("3 0x12100300")) << systemLog();
        EXPECT_THAT(callsOf({"QORVSysNotifySendNotifiction"}),
                    ElementsAre("QORVSysNotifySendNotifiction(SystemConfigBackupFail)"));
    }
    ASSERT_EQ(run(false), 0);
    EXPECT_EQ(setting("status"), "success");
}

// The first answer spoils one request and lets the check that follows reach the real service; the
// second spoils both. Either way the run must fail, record no wrapping and upload nothing.
TEST_F(AutoBackupRun, AWrappingThatDoesNotGiveTheKeyBackIsNeverUsed) {
    const standin::CloudAnswer junk[] = {
        {.status = 200, .times = 1, .body = R"({"data": {"result": "junk"}})"},
        {.status = 200, .body = R"({"data": {"result": "junk"}})"},
    };
    for (const standin::CloudAnswer& answer : junk) {
        SCOPED_TRACE(answer.times);
        cloud.setAnswer("KMSCrypt", answer);
        std::string sessionId;
        ASSERT_TRUE(ConfigAutoBackup().enable(true, "manual", kPassword, sessionId));
        EXPECT_EQ(awaitRun(), 1);
        cloud.clearAnswer("KMSCrypt");
        EXPECT_EQ(setting("status"), "fail");
        EXPECT_EQ(keyOf(kKeyFile, "priKey_kms"), "");
        EXPECT_THAT(cloud.names(), IsEmpty());
        EXPECT_THAT(namesIn("/volume1/@config_backup"), IsEmpty());
    }
    ASSERT_EQ(run(false), 0);
    const std::string folder = unpack(cloud.get(uploadName()));
    EXPECT_TRUE(ConfigAutoBackup_Restore::decryptKfgByPassword(folder, folder + "/plain", kPassword, 10, {}));
    // Three runs with a wrapping and a check each make 6, and decrypting with the password adds 1.
    EXPECT_EQ(cloud.requests("KMSCrypt").size(), 7U) << "a wrapping and its check for each run, and the restore's";
}

TEST_F(AutoBackupRun, NewKeysDuringARunSpoilNeitherThePackageNorTheKeyFile) {
    enable();
    // Without a stored wrapping the run has to ask for one, and so has something of its own to put
    // in the key file.
    BRIKCFileSetSectionValue(kKeyFile, "key_conf", "priKey_kms", "");
    holdCall("ScopedTempFile::ScopedTempFile", "/etc/config_backup/bkptmp.kfg.enc");
    ASSERT_TRUE(ConfigAutoBackup().autoBackup(true));
    ASSERT_TRUE(eventually([] { return countOf("ScopedTempFile::ScopedTempFile") == 2; }));

    // enable() below then replaces the keys but cannot start a run of its own.
    failCall("BRIKCProcFork");
    std::string sessionId;
    ConfigAutoBackup().enable(true, "auto", "", sessionId);
    const std::string newKeys = contentOf(kKeyFile);
    ASSERT_EQ(keyOf(kKeyFile, "enc_type"), "auto");
    releaseCall("ScopedTempFile::ScopedTempFile");
    ASSERT_EQ(awaitRun(), 0);

    // The run must not write its wrapping, made for the old key, into the file that now holds the
    // new one.
    EXPECT_EQ(contentOf(kKeyFile), newKeys);
    const std::string folder = unpack(cloud.get(uploadName()));
    // The package still opens with the first password, so it was made from one consistent set of
    // keys.
    EXPECT_TRUE(ConfigAutoBackup_Restore::decryptKfgByPassword(folder, folder + "/plain", kPassword, 10, {}));
}

TEST_F(AutoBackupRun, AnotherAccountDuringARunNeverGetsTheOldOnesWrapping) {
    enable();
    BRIKCFileSetSectionValue(kKeyFile, "key_conf", "priKey_kms", "");
    // The refused request sends the run into a pause before it tries again, and the account
    // changes during that pause.
    cloud.setAnswer("KMSCrypt", {.status = 503, .times = 1});
    holdCall("BRIKCSleep");
    ASSERT_TRUE(ConfigAutoBackup().autoBackup(true));
    ASSERT_TRUE(eventually([] { return countOf("BRIKCSleep") == 1; }));
    switchAccount();
    releaseCall("BRIKCSleep");
    // The run started under the old account must fail instead of going on under the new one.
    EXPECT_EQ(awaitRun(), 1);

    ASSERT_EQ(run(false), 0);
    const std::string folder = unpack(cachedOn("/volume1"));
    EXPECT_TRUE(ConfigAutoBackup_Restore::decryptKfgByPassword(folder, folder + "/plain", kPassword, 10, {}));
}

TEST_F(AutoBackupRun, OnlyThisAppliancesOlderUploadsArePruned) {
    standin::setInstallId("me");
    // Only the first name has the full form with this install id. The second has an id that merely
    // begins the same, and the last two lack a part, so those three must survive.
    for (const char* name : {"id@me@ho@old", "id@me2@ho@other", "ho@me", "id@me@odd"}) {
        cloud.put(name, "package");
    }
    // Refuses one deletion, so enable() leaves the old upload in place and the next run has to
    // remove it.
    cloud.setAnswer("Delete", {.status = 403, .times = 1});
    enable();
    EXPECT_THAT(cloud.names(), Contains("id@me@ho@old")) << "and the run succeeded all the same";

    // The new name makes the upload of enable() an older one too, so it must be gone from the list
    // below.
    QORVLnxSetHostname("renamed");
    ASSERT_EQ(run(true), 0);
    EXPECT_THAT(cloud.names(), UnorderedElementsAre(uploadName(), "id@me2@ho@other", "ho@me", "id@me@odd"));
}

TEST_F(AutoBackupRun, ACloudFailureIsReportedKeepsTheLastUploadAndIsMadeGood) {
    enable();
    const std::string oldName = uploadName();
    const std::string oldPackage = cloud.get(oldName);
    changeConfiguration();
    QORVLnxSetHostname("renamed");
    const std::tuple<const char*, standin::CloudAnswer, const char*> cases[] = {
        {"KMSCrypt", {.status = 200, .body = R"({"data": {"result": ""}})"}, "3 0x12100302"},
        {"Upload", {507}, "3 0x12100302"},
        {"Upload", {200}, "3 0x12100302"},
        {"Head", {302}, "3 0x12100302"},
        {"Head", {.status = 204, .headers = {{"hash", std::string(32, '0')}}}, "3 0x12100300"},
    };
    // With a stored wrapping the run would not ask KMSCrypt, and the first case would not fail.
    BRIKCFileSetSectionValue(kKeyFile, "key_conf", "priKey_kms", "");
    for (const auto& [operation, answer, event] : cases) {
        SCOPED_TRACE(operation + std::to_string(answer.status));
        cloud.setAnswer(operation, answer);
        expectFailedRun(event);
        cloud.clearAnswer(operation);
    }

    const std::string untrusted = contentOf(standin::kCertificateStore);
    // The restarted cloud needs other contents in the certificate store; putting the former ones
    // back makes the run refuse the connection, so no Upload arrives.
    cloud.start();
    writeFile(standin::kCertificateStore, untrusted);
    const size_t before = uploads();
    expectFailedRun("3 0x12100302");
    EXPECT_EQ(uploads(), before);

    cloud.start();
    // After all these failures the store and the volumes still hold the package under the old
    // name. The next unforced run then replaces it under the new one.
    EXPECT_EQ(cloud.get(oldName), oldPackage);
    EXPECT_THAT(namesIn("/volume1/@config_backup"), ElementsAre(oldName));
    ASSERT_EQ(run(false), 0);
    EXPECT_EQ(uploads(), before + 1);
    EXPECT_THAT(namesIn("/volume1/@config_backup"), ElementsAre(uploadName()));
    EXPECT_EQ(decrypted(cachedOn("/volume1")), contentOf(kLocalBackup));
}

TEST_F(AutoBackupRun, AFailedUploadKeepsTheCachedCopyThatMatchesTheStore) {
    enable();
    const std::string name = uploadName();
    const std::string stored = cloud.get(name);
    // Read before the change, because the cached copy must still decrypt to this backup after the
    // failed run.
    const std::string storedBackup = contentOf(kLocalBackup);
    changeConfiguration();
    cloud.setAnswer("Upload", {507});
    ASSERT_EQ(run(true), 1);
    for (const char* volume : {"/volume1", "/volume2"}) {
        EXPECT_THAT(namesIn(std::string(volume) + "/@config_backup"), ElementsAre(name)) << volume;
        EXPECT_TRUE(cachedOn(volume) == stored) << volume;
    }

    std::vector<ConfigKfgMeta> listed;
    int count = 0;
    ConfigCloudHelperError error{};
    ASSERT_TRUE(ConfigCloudHelper().List(Cloud::headers(), listed, count, error));
    ASSERT_EQ(listed.size(), 1U);
    const size_t downloads = cloud.requests("Download").size();
    std::string path;
    // Looks up the cached copy by the hash that the cloud lists. A copy replaced before its upload
    // succeeded would not match, and a restore would have to download.
    ASSERT_TRUE(ConfigAutoBackup_Restore::findVolumeKfgCache(name, listed[0].hash, path));
    EXPECT_EQ(path, "/volume1/@config_backup/" + name);
    EXPECT_TRUE(decrypted(contentOf(path)) == storedBackup);
    EXPECT_EQ(cloud.requests("Download").size(), downloads);
}

TEST_F(AutoBackupRun, ALocalFailureIsReportedAndKeepsEveryBackup) {
    enable();
    const std::string local = contentOf(kLocalBackup);
    const std::string package = cachedOn("/volume1");
    for (const char* call : {"Path::createIpcLockFile", "QORVInstallIdGet", "QORVAFPDisconnectQuickGet",
                             "ScopedTempFile::rename", "BRIKGetSerialNumber", "SubProcess::call"}) {
        SCOPED_TRACE(call);
        failCall(call);
        expectFailedRun("3 0x12100300");
        releaseCall(call);
    }
    // The first call succeeds and a later one fails, so the account is lost in the middle of the
    // run, which has an event code of its own.
    failCall("QORVZELMAccountGet", {.after = 1});
    expectFailedRun("3 0x12100304");
    EXPECT_EQ(contentOf(kLocalBackup), local);
    EXPECT_EQ(cloud.get(uploadName()), package);
    EXPECT_THAT(systemLog(), Not(HasSubstr("Sesame")));
}

TEST_F(AutoBackupRun, AFullDiskIsReportedWhicheverStepMeetsIt) {
    // Set up before enable(), so that the good backup lands on the small disk as well.
    const SmallDisk disk(kAutoBackupFolder, 1000);
    enable();
    const std::string local = contentOf(kLocalBackup);
    const fs::path filler = fs::path(kAutoBackupFolder) / "filler";
    disk.fill();
    // Each pass frees a little more space and runs again, so the failure moves to later steps
    // until a run succeeds. The journal restarts before each run, so events() shows that run
    // alone.
    for (standin::startJournal(); run(true) != 0; standin::startJournal()) {
        ASSERT_THAT(events(), ElementsAre("3 0x12100301")) << systemLog();
        ASSERT_EQ(contentOf(kLocalBackup), local);
        // The filler is the one extra name, so a failed run has removed its working files.
        ASSERT_EQ(namesIn(kAutoBackupFolder).size(), kLastingFiles.size() + 1);
        ASSERT_EQ(decrypted(cachedOn("/volume1")), local);
        ASSERT_EQ(decrypted(cloud.get(uploadName())), local);
        // Frees half the size of the backup, or at least 4096 bytes. With a backup of 20,000 bytes
        // that is 10,000 a pass, too little to skip past a step that needs a whole copy.
        fs::resize_file(filler, fs::file_size(filler) - std::max<size_t>(4096, local.size() / 2));
    }
    // Shows that at least one pass got as far as packing before the disk was full.
    EXPECT_THAT(systemLog(), HasSubstr("failed to tar file"));
}

TEST_F(AutoBackupRun, AnExportWithoutWorkingSpaceIsAFullDiskToo) {
    enable();
    // The backup folder itself has room here; the space is short on the volumes and in /tmp.
    const SmallDisk disks[] = {{"/volume1", 16}, {"/volume2", 16}, {"/tmp", 16}};
    expectFailedRun("3 0x12100301");
}

TEST_F(AutoBackupRun, ACachedCopyGivesWayOnlyToAWholeOne) {
    writeFile("/root/precious", "x");
    // The cache folder on this volume is a link to /root, which the run must not follow to write
    // or delete there.
    fs::create_symlink("/root", "/volume2/@config_backup");
    writeFile("/volume1/@config_backup/older", "x");
    writeFile("/volume1/@config_backup/folder/file", "x");
    // The first run cannot copy, so the older file has to stay, as nothing whole has taken its
    // place.
    failCall("QORVCopyFileFd");
    enable();
    EXPECT_THAT(namesIn("/volume1/@config_backup"), ElementsAre("folder", "older"));

    releaseCall("QORVCopyFileFd");
    standin::putVolume({3, kLocationInternal, FsType::Ext4, 1, 1, "/volume3"});
    const SmallDisk full("/volume3", 16);
    writeFile("/volume3/@config_backup/older", "x");
    full.fill();
    ASSERT_EQ(run(true), 0);
    // The older file has given way to the new copy, but a folder is left alone.
    EXPECT_THAT(namesIn("/volume1/@config_backup"), ElementsAre("folder", uploadName()));
    EXPECT_THAT(namesIn("/volume3/@config_backup"), ElementsAre("older"));
    EXPECT_THAT(namesIn("/root"), testing::AllOf(Contains("precious"), Not(Contains(uploadName()))));
}

TEST_F(AutoBackupRun, ACacheFolderSwappedForALinkDuringTheCopyLeavesTheLinkedFolderAlone) {
    enable();
    writeFile("/root/precious", "x");
    changeConfiguration();
    holdCall("QORVCopyFileFd");
    ASSERT_TRUE(ConfigAutoBackup().autoBackup(true));
    ASSERT_TRUE(eventually([] { return countOf("QORVCopyFileFd") == 1; }));
    // What a user who sees the copy begin would do: have every name that the run writes resolve in the linked folder.
    Texts planted;
    // The listing is taken during the copy, so it includes the names that the run has in use at
    // that moment.
    for (const std::string& name : namesIn("/volume1/@config_backup")) {
        writeFile("/root/" + name, "planted");
        planted.push_back(name);
    }
    // A folder that the run already has open moves along with the rename, so a run that works
    // through it finishes in "moved", while one that used the path again would land in /root.
    fs::rename("/volume1/@config_backup", "/volume1/moved");
    fs::create_symlink("/root", "/volume1/@config_backup");
    releaseCall("QORVCopyFileFd");
    ASSERT_EQ(awaitRun(), 0);
    planted.push_back("precious");
    // Sorted because the lists are compared by equality, order included.
    std::ranges::sort(planted);
    EXPECT_EQ(namesIn("/root"), planted);
    EXPECT_EQ(contentOf("/root/precious"), "x");
    EXPECT_THAT(namesIn("/volume1/moved"), ElementsAre(uploadName()));
    EXPECT_TRUE(fs::is_symlink("/volume1/@config_backup"));
}

// The export's own calls are the fault campaign's; here each other call that a run makes fails throughout.
TEST_F(AutoBackupRun, ARunThatSaysItUploadedDidAndOneThatFailedLosesNothing) {
    // A failure that rightly changes nothing that the run reports, and why.
    const std::map<std::string, const char*> kHarmless = {
        {"QORVCopyFileFd", "a cached copy only spares a download; the store holds the backup"},
    };
    // Records the calls of an export alone. They are taken out of the calls of a whole run further
    // down, and what remains is tested call by call.
    standin::startJournal();
    ASSERT_TRUE(QORV::Backup::ConfigBackup::exportKfg("/tmp/plain.kfg"));
    std::set<std::string> ofExport;
    for (const auto& entry : standin::journal()) {
        ofExport.insert(entry.name);
    }
    enable();
    changeConfiguration();
    standin::startJournal();
    ASSERT_EQ(run(true), 0);
    std::set<std::string> ofRun;
    for (const auto& entry : standin::journal()) {
        if (!ofExport.contains(entry.name)) {
            ofRun.insert(entry.name);
        }
    }
    // Guards the loop: if the journal missed the run's own calls, there would be little or nothing
    // to try, and the test would pass without testing.
    ASSERT_THAT(ofRun, Contains("QORVCopyFileFd"));
    for (const std::string& call : ofRun) {
        SCOPED_TRACE(call);
        changeConfiguration();
        const std::string stored = cloud.get(uploadName());
        const std::string cached = cachedOn("/volume1");
        const std::string lastStatus = setting("status");
        failCall(call);
        const int status = run(true);
        releaseCall(call);
        const std::string now = cloud.get(uploadName());
        if (status == 0) {
            EXPECT_EQ(setting("status"), "success");
            EXPECT_TRUE(now != stored && decrypted(now) == contentOf(kLocalBackup));
            // A harmless call may leave the cached copy behind; for any other call a success means
            // that the cache matches the store.
            EXPECT_TRUE(kHarmless.contains(call) || cachedOn("/volume1") == now);
        } else {
            EXPECT_TRUE(now == stored) << "status " << status;
            EXPECT_TRUE(cachedOn("/volume1") == cached) << "status " << status;
            // Status 1 is a failure that the run could report, so "fail" is recorded. With any
            // other status the setting must be as it was before.
            EXPECT_EQ(setting("status"), status == 1 ? "fail" : lastStatus) << "status " << status;
        }
    }
}

TEST_F(AutoBackupRun, TheChildRunsNoneOfItsParentsExitHandlers) {
    // A forked child inherits the handler, so a child that ended through exit() would write the
    // file. The test process runs it too, but only at its own end, after the check.
    std::atexit([] { writeFile("/tmp/exit-handler-ran", ""); });
    enable();
    // A mode of -1 stands for a file that does not exist.
    EXPECT_EQ(modeOf("/tmp/exit-handler-ran"), -1);
}

}  // namespace
