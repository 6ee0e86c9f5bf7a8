/*
 * Follows a restore task from its creation out of a file or folder, through tree, start and
 * status, to its removal or expiry. Most tests build a backup with a shell script or from an empty
 * sample, create a task from it, and check the returned code together with what is left on disk,
 * in the session table and in the log. Failures of this system are provoked by making a named call
 * fail or by putting a small disk over a folder. The codes matter as much as the refusals, since
 * they tell a bad backup from a failing system.
 */
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>

#include <qorv/keyfile.h>
#include <qorv/systemd.h>
#include <standin/store.h>

#include <qorvconf-backup/auto_backup_error.h>
#include <qorvconf-backup/restore_status.h>

#include "support/backup.h"
#include "support/old_stream.h"

namespace fs = std::filesystem;

namespace {

using Task = OnFactoryAppliance;
using enum ConfigRestore::ErrorCode;

// An archive made by a shell script that runs in an empty folder.
std::string archiveMadeBy(const std::string& script) {
    const std::string folder = newFolder();
    EXPECT_EQ(shell("cd " + folder + " && " + script).status, 0);
    return pack(folder, ".");
}

// The tests look for the first as a file, which exists while a restore is unfinished. The other
// two are folders whose entries are counted to see what tasks leave behind.
constexpr char kRestoreRecord[] = "/var/lib/qorvconf-backup/restore";
constexpr char kClaims[] = "/var/lib/qorvconf-backup/unpacking";
constexpr char kTaskLocks[] = "/var/lib/qorvconf-backup/tasks";

Texts sessions() {
    return standin::Table("sessions").keys();
}

// Replaces the whole config_info of an otherwise good backup, so the given lines alone decide how
// the archive is judged.
std::string archiveWithInfo(const std::string& lines) {
    const Backup backup = Backup::withoutRows();
    writeFile(backup.folder() + "/config_info", lines);
    return backup.archive();
}

// Formats 1 and 2 appear twice, since they can arrive in different shapes: a bare stream file or
// its folder for the first, a folder or an archive for the second. The case with both Confbkp and
// backup must be taken for format 3, so the presence of backup alone does not decide.
TEST_F(Task, TellsTheFiveFormatsApart) {
    // The user database and the encrypt folder beside the stream are what set this folder apart
    // from the format 1 folder below.
    const std::string version2 = folderWithStream(streamOf(""));
    runSql(version2 + "/_Qorv_UserBkp.db", "create table user_id_tb(name, uid)");
    writeFile(version2 + "/encrypt/photo", "key");
    const std::tuple<std::string, const char*, const char*> cases[] = {
        {folderWithStream(streamOf("")) + "/configbackup.kfg", "confbkp_v1", "configbackup.kfg"},
        {folderWithStream(streamOf("")), "confbkp_v1", "configbackup.kfg"},
        {version2, "confbkp_v2", "encrypt/photo"},
        {archiveMadeBy("mkdir backup && touch backup/configbackup"), "confbkp_v2", "configbackup.kfg"},
        {archiveMadeBy("mkdir Confbkp backup && touch Confbkp/mark"), "confbkp_v3", "mark"},
        {archiveWithInfo("conf_version=\"4\"\n"), "confbkp_v4", "_Qorv_ConfBkp.db"},
        {Backup::withoutRows().archive(), "confbkp_v5", "config_info"},
    };
    for (const auto& [file, expected, member] : cases) {
        SCOPED_TRACE(expected);
        const RestoreTask task(file);
        ASSERT_EQ(task.creation, kOk);
        std::string version;
        EXPECT_EQ(ConfigRestore::taskVersionGet(task.id, version), kOk);
        EXPECT_EQ(version, expected);
        EXPECT_TRUE(fs::exists(fs::path(task.properties()["untar_folder"].asString()) / member));
    }
    // Each task ended with its pass of the loop, so its unpacked folder has to be gone by now.
    EXPECT_THAT(namesIn("/volume1/@tmp"), IsEmpty());
}

TEST_F(Task, TheInfoFileDecidesWhetherThisSystemTakesABackup) {
    // The version must be a plain number in range: 5a is refused, and so is 4294967301, which is
    // 2^32 + 5 and would pass as 5 if it were cut to 32 bits. The list of compatible systems is
    // split at commas and compared whole and by case, so "hvn,HVN2" does not name HVN, while the
    // empty entry in "A,,HVN" does no harm.
    const std::tuple<const char*, ConfigRestore::ErrorCode, const char*> cases[] = {
        {"conf_version=5", kOk, "HVN"},
        {"conf_version=6", kNewerFormat, "HVN"},
        {"conf_version=100", kOtherSystem, "HVN"},
        {"conf_version=5a", kUnknownFormat, ""},
        {"conf_version=4294967301", kUnknownFormat, ""},
        {"os_name=HVN", kUnknownFormat, ""},
        {"conf_version=5\nos_name=ZRK", kOtherSystem, "ZRK"},
        {"conf_version=5\nos_name=ZRK\ncompatible_os_list=hvn,HVN2", kOtherSystem, "ZRK"},
        {"conf_version=5\nos_name=ZRK\ncompatible_os_list=A,,HVN", kOk, "ZRK"},
    };
    for (const auto& [lines, result, osName] : cases) {
        const RestoreTask task(archiveWithInfo(lines));
        EXPECT_EQ(task.creation, result) << lines;
        EXPECT_EQ(task.osName, osName) << lines;
        // The version is stored for accepted backups only, so its presence must agree with the
        // result.
        EXPECT_EQ(task.properties().isMember("version"), result == kOk) << lines;
    }

    // The lines are the same as in the first accepted case. Only this system's own name is
    // unreadable, so the answer is the general failure and not a verdict on the backup.
    failCall("BRIKCFileGetKeyValue", {.argument = kDefaultSettings});
    EXPECT_EQ(RestoreTask(archiveWithInfo("conf_version=5")).creation, kFailed) << "no name of its own";
    EXPECT_THAT(systemLog(), HasSubstr("its own OS name cannot be read"));
    releaseCall("BRIKCFileGetKeyValue");

    // The creation is not checked here. What counts is that the later calls refuse version 0 by
    // themselves, the tree with the code for an unknown format and the start with a failure.
    const RestoreTask versionZero(archiveWithInfo("conf_version=0"));
    Json::Value tree;
    EXPECT_EQ(ConfigRestore::taskTreeGet(versionZero.id, true, tree), kUnknownFormat);
    EXPECT_EQ(restore(versionZero, {.services = {"afp"}}).result, kFailed);
}

TEST_F(Task, LinksAndSpecialFilesInABackupAreRefused) {
    const std::string real = Backup::withoutRows().folder();
    // Starts each script from a copy of a good backup, so that the one member replaced afterwards
    // is the only reason for a refusal.
    const std::string copy = "cp -r " + real + " . && cd ConfigBkp && ";
    for (const std::string& script : Texts{
             "ln -s " + real + " ConfigBkp",
             "ln -s " + real + " Confbkp",
             copy + "ln -sf " + real + "/config_info .",
             copy + "ln -sf " + real + "/_Qorv_ConfBkp.db .",
             copy + "rm config_info && mkfifo config_info",
             "mkdir backup && ln -s /etc/hostname backup/configbackup",
         }) {
        EXPECT_EQ(RestoreTask(archiveMadeBy(script)).creation, kUnknownFormat) << script;
    }

    // A folder is given here instead of an archive, and a link in it yields the general failure,
    // not the unknown format.
    const std::string folder = newFolder();
    fs::create_symlink("/etc/hostname", folder + "/configbackup.kfg");
    EXPECT_EQ(RestoreTask(folder).creation, kFailed);

    // SQLite looks for files with these names when it opens a database and may apply what they
    // hold, so a backup that brings one along must not be restored.
    for (const char* journal : {"_Qorv_ConfBkp.db-journal", "_Qorv_ConfBkp.db-wal"}) {
        EXPECT_EQ(restore(archiveMadeBy(copy + "echo x >" + journal), {.services = {"afp"}}).result, kFailed);
    }
}

// The cases fail at different points: at the info file, at the choice of a format, at a member
// that is missing or a link, and at a source that does not exist. The outcome on disk must be the
// same for all.
TEST_F(Task, AFailedCreationLeavesNothingBehind) {
    const std::string linked = newFolder();
    fs::create_symlink("/etc/hostname", linked + "/configbackup.kfg");
    const std::pair<std::string, ConfigRestore::ErrorCode> cases[] = {
        {archiveWithInfo("conf_version=\"5a\"\n"), kUnknownFormat},
        {archiveWithInfo("conf_version=\"6\"\n"), kNewerFormat},
        {archiveMadeBy("mkdir other && touch other/file"), kUnknownFormat},
        {archiveMadeBy("ln -s " + Backup::withoutRows().folder() + " ConfigBkp"), kUnknownFormat},
        {archiveMadeBy("mkdir backup && touch backup/file"), kFailed},
        {linked, kFailed},
        {"/tmp/missing.kfg", kFailed},
    };
    for (const auto& [file, error] : cases) {
        const RestoreTask task(file);
        EXPECT_EQ(task.creation, error) << file;
        EXPECT_THAT(namesIn("/volume1/@tmp"), IsEmpty()) << file;
        // The caller may still hold an id after a failure, and that id must not pass for a live
        // session.
        EXPECT_EQ(ConfigRestore::taskSessionCheck(task.id), kFailed) << file;
    }
}

// What no backup can be is refused before anything is unpacked, and tar's own complaints go to the log only.
TEST_F(Task, WhatIsNoBackupIsRefusedBeforeItIsUnpacked) {
    const std::string folder = newFolder();
    const std::string sample = Backup::withoutRows().archive();
    const auto sampleEditedBy = [&](const std::string& name, const std::string& edit) {
        const std::string file = folder + '/' + name;
        EXPECT_EQ(shell("cp " + sample + ' ' + file + " && " + edit + ' ' + file).status, 0);
        return file;
    };
    // The script runs in <name>.in and writes its archive to ../<name>, so the archive never lies
    // among the files that it packs.
    const auto made = [&](const std::string& name, const std::string& script) {
        EXPECT_EQ(shell("cd " + folder + " && mkdir " + name + ".in && cd " + name + ".in && " + script).status, 0);
        return folder + '/' + name;
    };
    writeFile(folder + "/empty", "");
    writeFile(folder + "/text", "hello\n");
    // The limits concern what an archive would unpack to, not its own size. Three GiB of zeros
    // shrink to a small file with xz, yet exceed the 1073741824 bytes allowed, and 10001 files are
    // just over the 10000 members allowed. The padding of 1 << 20 characters takes config_info
    // past one MiB.
    const std::tuple<std::string, ConfigRestore::ErrorCode, const char*> cases[] = {
        {folder + "/empty", kUnknownFormat, "neither an archive nor a record stream"},
        {folder + "/text", kUnknownFormat, "neither an archive nor a record stream"},
        {sampleEditedBy("random", "head -c 4096 /dev/urandom >"), kUnknownFormat, "neither an archive nor"},
        {sampleEditedBy("truncated", "truncate -s 300"), kUnknownFormat, "neither an archive nor"},
        {sampleEditedBy("flipped", "sh -c 'printf XXXX | dd status=none conv=notrunc bs=1 seek=200 of=\"$0\"'"),
         kUnknownFormat, "neither an archive nor"},
        {made("zeros", "truncate -s 3G zeros && tar --sparse -cJf ../zeros zeros"), kUnknownFormat,
         "its members hold more than 1073741824 bytes"},
        {made("many", "seq 10001 | xargs touch && tar -cf ../many ."), kUnknownFormat,
         "it holds more than 10000 members"},
        {archiveWithInfo("conf_version=5\npad=\"" + std::string(1 << 20, 'a') + "\"\n"), kUnknownFormat,
         "is larger than any config_info"},
    };
    for (const auto& [file, error, logged] : cases) {
        // The capture surrounds the creation alone and is read before the next pass begins
        // another, as googletest allows only one at a time.
        testing::internal::CaptureStderr();
        const RestoreTask task(file);
        EXPECT_THAT(testing::internal::GetCapturedStderr(), IsEmpty()) << file;
        EXPECT_EQ(task.creation, error) << file;
        EXPECT_THAT(systemLog(), HasSubstr(logged)) << file;
        EXPECT_THAT(namesIn("/volume1/@tmp"), IsEmpty()) << file;
    }
    EXPECT_THAT(systemLog(), HasSubstr("tar said: "));
}

// A name that names nothing, or the groups of an oldest format without their users, would restore nothing and
// report a success.
TEST_F(Task, AStartThatWouldRestoreNothingOfWhatWasAskedIsRefusedBeforeAnythingChanges) {
    // An unknown name must be refused even beside a good one, so the second case asks for afp as
    // well. The two cases of format 1 show that adding another service does not make up for the
    // missing users.
    const std::string version5 = Backup::withoutRows().archive();
    const std::string version1 = folderWithStream(streamOf(""));
    const std::tuple<std::string, Texts, const char*> cases[] = {
        {version5, {"nosuchservice"}, "[nosuchservice] is no service of a backup"},
        {version5, {"afp", "nosuchservice"}, "[nosuchservice] is no service of a backup"},
        {version1, {"group"}, "come only with its users"},
        {version1, {"group", "share"}, "come only with its users"},
    };
    for (const auto& [file, services, logged] : cases) {
        const RestoreTask task(file);
        // Begun after the creation, so that whatever the journal holds comes from the refused
        // start.
        standin::startJournal();
        const RestoreOutcome outcome = restore(task, {.services = services});
        EXPECT_EQ(outcome.result, kFailed) << services[0];
        EXPECT_THAT(systemLog(), HasSubstr(logged));
        EXPECT_THAT(events(), IsEmpty());
        // No status may be stored, because a status would make the refused start look like a
        // restore that had begun. The reason is found in the error code instead.
        EXPECT_FALSE(outcome.properties.isMember("status"));
        EXPECT_EQ(outcome.errCode, QORV::Backup::RestoreStatus::kGeneralFailure);
        EXPECT_THAT(callsOf({"BRIKCExecl"}), IsEmpty());
    }
    // The same two backups restore once the request makes sense, which shows that the requests
    // were refused and not the files.
    EXPECT_EQ(restore(version1, {.services = {"user", "group"}}).result, kOk);
    EXPECT_EQ(restore(version5, {.services = {"afp", "pure"}}).result, kOk);
}

// Without "root" no later call could find the folder, which holds the backup's keys.
TEST_F(Task, ACreationThatCannotStoreItsFolderFailsAndRemovesIt) {
    const std::string archive = Backup::withoutRows().archive();
    for (const char* property : {"root", "sess_id"}) {
        // The failure is tied to one property by its argument and ends right after the creation,
        // so each pass tests a single lost property.
        failCall("Task::setProperty", {.argument = property});
        const RestoreTask task(archive);
        releaseCall("Task::setProperty");
        EXPECT_EQ(task.creation, kFailed) << property;
        EXPECT_THAT(namesIn("/volume1/@tmp"), IsEmpty()) << property;
    }
    EXPECT_THAT(systemLog(), HasSubstr("Fail to store the property ["));
}

// Whichever road a backup takes into its session, no mode, owner or set-id bit comes with it.
TEST_F(Task, AnUnpackedBackupIsPrivateWhateverItsFilesSay) {
    // Mode 04777 is the set-user-id bit plus all rights for everyone, the widest mode that a file
    // could try to bring along.
    const auto setId = [](const std::string& file) { EXPECT_EQ(chmod(file.c_str(), 04777), 0); };
    const Backup archived = Backup::withoutRows();
    writeFile(archived.folder() + "/tool", "x");
    const std::string archive = newFolder() + "/backup.kfg";
    const std::string parent = fs::path(archived.folder()).parent_path();
    // The first tar writes only the entry "." with mode 0777, which would open the session's own
    // folder if it were applied. The second appends the backup with a foreign owner and the set-id
    // bit.
    ASSERT_EQ(shell("tar -C " + parent + " --no-recursion --mode=0777 -cf " + archive + " . && tar -C " + parent +
                    " --owner=1234 --group=1234 --mode=4777 -rf " + archive + " ConfigBkp")
                  .status,
              0);

    // A backup given as a folder is not unpacked by tar, so its modes need a test of their own.
    // The same holds for the single stream file further down.
    const std::string folder = folderWithStream(streamOf(""));
    runSql(folder + "/_Qorv_UserBkp.db", "create table user_id_tb(name, uid)");
    writeFile(folder + "/encrypt/tool", "x");
    EXPECT_EQ(chmod((folder + "/encrypt").c_str(), 0777), 0);
    setId(folder + "/encrypt/tool");
    setId(folder + "/configbackup.kfg");

    const std::string stream = newFolder() + "/upload";
    writeFile(stream, streamOf(""));
    setId(stream);

    const std::pair<std::string, Texts> cases[] = {
        {archive, {"ConfigBkp", "ConfigBkp/tool", "ConfigBkp/config_info"}},
        {folder, {"configbackup.kfg", "encrypt", "encrypt/tool"}},
        {stream, {"configbackup.kfg"}},
    };
    for (const auto& [file, members] : cases) {
        const RestoreTask task(file);
        ASSERT_EQ(task.creation, kOk) << file;
        const std::string root = task.properties()["root"].asString();
        EXPECT_EQ(modeOf(root), 0700) << file;
        for (const std::string& member : members) {
            const std::string path = root + '/' + member;
            // A file that came with 4777 ends as 0755, without the set-id bit and without write
            // access for group and others. Folders end as 0700, which keeps other users from
            // reaching the files at all.
            EXPECT_EQ(modeOf(path), fs::is_directory(path) ? 0700 : 0755) << path;
            EXPECT_EQ(shell("stat -c %u:%g " + path).out, "0:0\n") << path;
        }
    }
}

TEST_F(Task, WhatAFailedTarLeftIsNotWrittenThrough) {
    const std::string folder = newFolder();
    // The link is packed before the large file and the archive is then cut, so tar can fail with
    // the link already in place. A bare stream is stored under this very name, and writing it
    // through the link would overwrite /etc/hostname.
    fs::create_symlink("/etc/hostname", folder + "/configbackup.kfg");
    writeFile(folder + "/large", std::string(100'000, 'x'));
    const std::string archive = pack(folder, "configbackup.kfg large");
    fs::resize_file(archive, 50'000);

    const RestoreTask task(archive);
    EXPECT_EQ(task.creation, kUnknownFormat);
    EXPECT_EQ(contentOf("/etc/hostname"), "qorvstation\n");
}

TEST_F(Task, FallsBackToTmpAndReportsALackOfSpace) {
    const std::string archive = Backup::withoutRows().archive();
    // With /volume1 this small, the task has to choose its second place, /tmp.
    const SmallDisk volume("/volume1", 1024);
    EXPECT_THAT(RestoreTask(archive).properties()["root"].asString(), testing::StartsWith("/tmp/"));
    {
        // The inner block gives this disk up again before a still smaller one is put over /tmp.
        const SmallDisk tmp("/tmp", 22 * 1024);
        EXPECT_EQ(RestoreTask(archiveMadeBy("head -c 23M /dev/zero >large")).creation, kNoSpace);
        EXPECT_THAT(systemLog(), HasSubstr("free beyond the reserve of 20 MiB"));
    }
    const SmallDisk tmp("/tmp", 1024);
    EXPECT_EQ(RestoreTask(archive).creation, kNoSpace);
    // Looks at /tmp itself, since that is where the fallback would have left its folder.
    EXPECT_THAT(namesIn("/tmp"), Not(Contains(testing::StartsWith("session_"))));
}

// What this system writes is compressed with xz, and decompressed once: the plain archive takes its room on the
// target's disk, beside the members.
TEST_F(Task, AnXzBackupIsUnpackedWithinTheRoomThatItsDiskHas) {
    const std::string sample = Backup::withoutRows().folder();
    // The archive is written outside the folder and moved in afterwards, so tar does not pack its
    // own output. The default edit turns into "true packed.kfg", which changes nothing, while an
    // edit ending in ">>" adds bytes behind the xz data.
    const auto compressed = [](const std::string& script, const std::string& edit = "true") {
        const std::string folder = newFolder();
        EXPECT_EQ(shell("cd " + folder + " && " + script + " && tar -cJf ../packed.kfg . && mv ../packed.kfg . && " +
                        edit + " packed.kfg")
                      .status,
                  0);
        return folder + "/packed.kfg";
    };
    // Of the 40 MiB on /tmp, 20 are the reserve. A plain archive of 23 MiB does not fit into the
    // other 20 and fails while it is decompressed. One of 12 MiB fits, but leaves only about 8 for
    // members that need 12 again, so the second check refuses it.
    const std::tuple<std::string, ConfigRestore::ErrorCode, const char*> cases[] = {
        {compressed("cp -r " + sample + " ."), kOk, ""},
        {compressed("head -c 23M /dev/zero >large"), kNoSpace, "which is all that is free"},
        {compressed("head -c 12M /dev/zero >large"), kNoSpace, "free beyond the reserve of 20 MiB"},
        {compressed("cp -r " + sample + " .", "head -c 100 /dev/urandom >>"), kUnknownFormat, "xz said: "},
    };
    const SmallDisk volume("/volume1", 1024);
    const SmallDisk tmp("/tmp", 40 * 1024);
    for (const auto& [file, error, logged] : cases) {
        const RestoreTask task(file);
        EXPECT_EQ(task.creation, error) << file;
        EXPECT_THAT(systemLog(), HasSubstr(logged)) << file;
        if (error == kOk) {
            EXPECT_TRUE(fs::exists(task.properties()["untar_folder"].asString() + "/_Qorv_ConfBkp.db"));
            // The decompressed archive must be gone after unpacking, or it would stand here beside
            // ConfigBkp.
            EXPECT_THAT(namesIn(task.properties()["root"].asString()), ElementsAre("ConfigBkp"));
        } else {
            EXPECT_THAT(namesIn("/tmp"), Not(Contains(testing::StartsWith("session_")))) << file;
        }
    }
}

TEST_F(Task, BadPathsAndIdsHaveTheirCodes) {
    EXPECT_EQ(RestoreTask("").creation, kEmptyPath);
    // A path that leads nowhere gives the general failure, unlike the empty path, and its id must
    // be refused by each later call.
    const RestoreTask missing("/tmp/missing.kfg");
    EXPECT_EQ(missing.creation, kFailed);
    EXPECT_EQ(ConfigRestore::taskSessionCheck(missing.id), kFailed);
    EXPECT_EQ(ConfigRestore::taskRemove(missing.id), kFailed);

    std::string version;
    Json::Value status;
    // The calls differ in how they report an unknown task: a code of its own, -1, the general
    // failure or a null pointer. Callers depend on each of these.
    EXPECT_EQ(ConfigRestore::taskVersionGet(missing.id, version), kNoSuchTask);
    EXPECT_EQ(ConfigRestore::taskStatusGet(missing.id, status), -1);
    EXPECT_EQ(ConfigRestore::taskStart(missing.id.c_str(), "admin", nullptr, nullptr, false, false, true), kFailed);
    EXPECT_EQ(ConfigRestore::taskGet(missing.id.c_str()), nullptr);

    EXPECT_EQ(restoreErrToAutoBkpErr(kNoSpace), kAutoBackupNoSpace);
    // A value forced into the enumeration must still map to the general failure.
    EXPECT_EQ(restoreErrToAutoBkpErr(static_cast<ConfigRestore::ErrorCode>(-9)), kAutoBackupFailed);
}

TEST_F(Task, AfterADayOnlyItsStatusIsLeft) {
    const RestoreTask task(Backup::withoutRows().archive());
    EXPECT_EQ(ConfigRestore::taskSessionCheck(task.id), kOk);
    standin::expireSessions();

    Json::Value out;
    // The code for an expired task differs from kNoSuchTask, so a caller can tell that the task
    // once existed.
    EXPECT_EQ(ConfigRestore::taskTreeGet(task.id, true, out), kExpired);
    EXPECT_EQ(ConfigRestore::taskNetIfConfGet(task.id, out), kExpired);
    EXPECT_EQ(restore(task, {.services = {"afp"}}).result, kExpired);
    // Nothing began: no record of a running restore, and no word that one started.
    EXPECT_FALSE(std::filesystem::exists("/var/lib/qorvconf-backup/restore"));
    EXPECT_THAT(events(), Not(Contains(HasSubstr("0x12100044"))));
    // An unknown id gives -1 here. The 1 and the initial values show that the status outlives the
    // unpacked backup and that the refused start did not touch it.
    EXPECT_EQ(ConfigRestore::taskStatusGet(task.id, out), 1);
    EXPECT_EQ(out, parseJson(R"({"status": "initializing", "percentage": 0})"));
}

// Each lookup of the task is a call that can fail, and a tree that fails leaves its caller a removal that must work.
TEST_F(Task, ATreeLooksItsTaskUpOnceAndLeavesNothingOnceRemoved) {
    const std::string archive = Backup::withoutRows().archive();
    {
        const RestoreTask task(archive);
        // Lets one lookup pass and fails the next one. If the tree looked its task up twice, the
        // first call below would already meet the failure. As it needs one lookup, the failure
        // falls on the second call instead.
        failCall("TaskUtil::checkTaskExists", {.after = 1, .times = 1});
        Json::Value tree;
        EXPECT_EQ(ConfigRestore::taskTreeGet(task.id, true, tree), kOk);
        EXPECT_THAT(servicesIn(tree), Contains("afp"));
        EXPECT_EQ(ConfigRestore::taskTreeGet(task.id, true, tree), kNoSuchTask);
        releaseCall("TaskUtil::checkTaskExists");
    }
    // The task was removed at the end of the block, after the failed tree, and its folder must
    // have gone with it.
    EXPECT_THAT(namesIn("/volume1/@tmp"), IsEmpty());
}

TEST_F(Task, AnOldBackupHasAFixedTree) {
    const RestoreTask task(folderWithStream(streamOf("")));
    Json::Value tree;
    ASSERT_EQ(ConfigRestore::taskTreeGet(task.id, false, tree), kOk);
    EXPECT_THAT(servicesIn(tree), ElementsAre("user", "group"));
    // The second argument adds an entry for shares, which an old backup can only describe as
    // information and not offer like user and group.
    ASSERT_EQ(ConfigRestore::taskTreeGet(task.id, true, tree), kOk);
    EXPECT_EQ(tree[2], parseJson(R"({"type": "info", "id": "share", "text": "tree:leaf_sharefolder"})"));
}

// A session is ended with its task, and a refused file's goes before its folder, which the platform finds it by.
TEST_F(Task, ARemovalOrARefusalEndsTheSession) {
    {
        const RestoreTask task(Backup::withoutRows().archive());
        ASSERT_EQ(task.creation, kOk);
        EXPECT_THAT(sessions(), testing::SizeIs(1));
    }
    // The file is unpacked and read before its version is refused, so a session exists by then and
    // must be ended on this path too.
    EXPECT_EQ(RestoreTask(archiveWithInfo("conf_version=\"6\"\n")).creation, kNewerFormat);
    EXPECT_THAT(sessions(), IsEmpty());
    EXPECT_THAT(namesIn("/volume1/@tmp"), IsEmpty());
    EXPECT_THAT(systemLog(), Not(HasSubstr("failed to destroy session.")));
}

// A tree built while a dead restore's services are still stopped would leave theirs out.
TEST_F(Task, NoTaskIsMadeWhileWhatADeadRestoreLeftCannotBePutBack) {
    // Remembers the active units, because the last check wants the same set back after the
    // recovery.
    const Texts running = standin::Table("units/active").keys();
    fs::create_directories(fs::path(kRestoreRecord).parent_path());
    // Imitates a restore that died: the record names the target it switched to, and the next line
    // really switches there, so that there is something to put back.
    ASSERT_TRUE(writeFile(kRestoreRecord, R"({"task": "", "stopped": "config-restore.target"})"));
    ASSERT_TRUE(QORVSystemdIsolateTarget("config-restore.target", nullptr));
    // Fails the way back once. The first creation meets the failure and must give up with the
    // record kept. The second finds the call working, puts the services back, deletes the record
    // and goes on to create its task.
    failCall("QORVSystemdIsolateToDefaultTarget", {.times = 1});
    EXPECT_EQ(RestoreTask(Backup::withoutRows().archive()).creation, kFailed);
    EXPECT_TRUE(fs::exists(kRestoreRecord)) << "kept for the next run";
    EXPECT_THAT(sessions(), IsEmpty());
    EXPECT_THAT(systemLog(), HasSubstr("so no task is created"));

    const RestoreTask task(Backup::withoutRows().archive());
    EXPECT_EQ(task.creation, kOk);
    EXPECT_FALSE(fs::exists(kRestoreRecord));
    EXPECT_EQ(standin::Table("units/active").keys(), running);
}

// A caller that lives long, as a management program does: each task takes its descriptors and files with it.
TEST_F(Task, ALongLivedCallerKeepsItsDescriptorsAndFilesFlat) {
    constexpr int kPairs = 300;
    const std::string backup = folderWithStream(streamOf(""));
    // Counts the open descriptors, claims and lock files and lists the sessions. Listing
    // /proc/self/fd may open a descriptor itself, but it does so in both measurements, so the
    // comparison holds.
    const auto held = [] {
        return std::make_tuple(namesIn("/proc/self/fd").size(), namesIn(kClaims), namesIn(kTaskLocks), sessions());
    };
    // The first leaves what every later one finds: the folders, the log's socket.
    ASSERT_EQ(RestoreTask(backup).creation, kOk);
    const auto before = held();
    for (int pair = 0; pair < kPairs; ++pair) {
        const RestoreTask task(backup);
        ASSERT_EQ(task.creation, kOk);
    }
    // Exact equality catches even a single leftover. One descriptor lost in each pass would raise
    // the count by 300.
    EXPECT_EQ(held(), before);
}

// The unpacked backup holds hashes and keys: a removal that cannot look its task up still takes it away.
TEST_F(Task, ARemovalThatCannotLookItsTaskUpStillRemovesItsBackup) {
    // The task is created by a direct call, because a RestoreTask would remove it again at its end
    // and could hide what the first removal left.
    std::string id;
    ASSERT_EQ(ConfigRestore::taskCreate(Backup::withoutRows().archive(), id), kOk);
    ASSERT_THAT(namesIn(kClaims), testing::SizeIs(1));
    failCall("TaskUtil::checkTaskExists", {.times = 1});
    // The caller is told of the failure although the cleanup was done, so this code does not mean
    // that the backup is still there.
    EXPECT_EQ(ConfigRestore::taskRemove(id), kFailed);
    EXPECT_THAT(systemLog(), HasSubstr("TaskUtil::checkTaskExists(" + id + ") failed"));
    EXPECT_THAT(sessions(), IsEmpty());
    EXPECT_THAT(namesIn("/volume1/@tmp"), IsEmpty());
    EXPECT_THAT(namesIn(kClaims), IsEmpty());
}

// However the damage shows, a database cut short is the backup's fault, and a start of it changes nothing.
TEST_F(Task, ADatabaseCutShortIsTheBackupsFault) {
    becomeSampleAppliance();
    const Backup sample = Backup::ofThisAppliance();
    const std::string database = sample.folder() + "/_Qorv_ConfBkp.db";
    const std::string whole = contentOf(database);
    constexpr size_t kCuts[] = {100, 4096, 60'000, 120'000};
    // The cuts ascend, so comparing the last one proves that all of them really shorten the file.
    // A new cut has to keep that order.
    ASSERT_GT(whole.size(), kCuts[std::size(kCuts) - 1]);
    becomeFactoryAppliance();
    for (const size_t cut : kCuts) {
        // Each cut is taken from the copy in memory and not from the file, which is already
        // shortened after the first pass.
        ASSERT_TRUE(writeFile(database, whole.substr(0, cut)));
        const RestoreTask task(sample.archive());
        // The creation does not notice the damage. It shows when the tree reads the database, and
        // again when a restore is started.
        ASSERT_EQ(task.creation, kOk) << cut;
        Json::Value tree;
        EXPECT_EQ(ConfigRestore::taskTreeGet(task.id, true, tree), kUnknownFormat) << cut;
        standin::startJournal();
        const RestoreOutcome outcome = restore(task, {.services = {"afp", "user"}});
        EXPECT_EQ(outcome.result, kFailed) << cut;
        // This code blames the backup, whereas a request for an unknown service gets
        // kGeneralFailure.
        EXPECT_EQ(outcome.errCode, QORV::Backup::RestoreStatus::kUnusableBackup) << cut;
        EXPECT_THAT(callsOf({"BRIKCExecl", "QORVSystemdIsolateTarget"}), IsEmpty()) << cut;
    }
    EXPECT_THAT(systemLog(), HasSubstr("is damaged: "));
    // Uses the database as the last pass left it, cut at 120'000 bytes. Exit status 3 stands for
    // an unusable backup, while a failure of this system gives 1.
    const CommandResult command = shell("qorv-manage restore " + sample.archive() + " afp");
    EXPECT_EQ(command.status, 3);
    EXPECT_THAT(command.err, HasSubstr("not a configuration backup of a known format"));
}

// A full task store or a busy database is this system's failure, and a good backup must not be thrown away for it.
TEST_F(Task, WhatFailsOnThisSystemIsNotBlamedOnTheBackup) {
    const std::string archive = Backup::withoutRows().archive();
    {
        fs::create_directories("/var/lib/standin/tasks");
        const SmallDisk store("/var/lib/standin/tasks", 256);
        // Fills the store so that a new task finds no room for its properties. The archive was
        // made beforehand and is not affected.
        store.fill(5000);
        EXPECT_EQ(RestoreTask(archive).creation, kFailed);
        const CommandResult command = shell("qorv-manage restore " + archive + " afp");
        EXPECT_EQ(command.status, 1);
        EXPECT_THAT(command.err, HasSubstr("could not prepare the restore"));
    }
    // Created after the block, when the small disk is gone and the store has room again.
    const RestoreTask task(archive);
    const std::string database = task.properties()["untar_folder"].asString() + "/_Qorv_ConfBkp.db";
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &other), SQLITE_OK);
    // A second connection holds an exclusive lock on the unpacked database, so the tree cannot
    // read it. That has to be the general failure, as the file itself is intact.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    Json::Value tree;
    EXPECT_EQ(ConfigRestore::taskTreeGet(task.id, true, tree), kFailed);
    EXPECT_THAT(systemLog(), HasSubstr("database is locked"));
    EXPECT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    // The same task succeeds once the lock is released, so a failure of this kind must not spoil
    // the task for another try.
    EXPECT_EQ(ConfigRestore::taskTreeGet(task.id, true, tree), kOk);
}

}  // namespace
