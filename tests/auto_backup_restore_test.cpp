/*
 * Tests how a cloud backup comes back: download, unpacking, decryption by password or by key file,
 * and the search for a cached copy. Each test starts with backUp, which makes a backup and leaves
 * its package, its unpacked members and its key file in folders of their own. The tests then spoil
 * one thing at a time and check the error code, the requests made or the files left behind. The
 * last error is shared state of the restore class, which errorOf resets before a step.
 */
#include <chrono>
#include <filesystem>

#include <qorv/keyfile.h>

#include <qorvconf-backup/auto_backup_common.h>
#include <qorvconf-backup/auto_backup_restore.h>
#include <qorvconf-backup/crypt.h>

#include "support/cloud.h"

namespace {

namespace fs = std::filesystem;
using Restore = ConfigAutoBackup_Restore;

struct CloudRestore : WithCloud {
    // The text that enableAndRun returns is kept as the private key file, and the package is then
    // fetched under its upload name and unpacked. An ASSERT in a helper ends only the helper, so a
    // failure here is reported but the calling test goes on.
    void backUp(const std::string& method) {
        writeFile(keyFile, enableAndRun(method));
        name = uploadName();
        ASSERT_TRUE(Restore::downloadFile(name, package, 10, {}));
        ASSERT_TRUE(Restore::untarFile(package, folder));
    }

    // kAutoBackupOk for a success, and kAutoBackupFailed for a failure without a code of its own.
    static AutoBackupError errorOf(const std::function<bool()>& step) {
        // A step that fails without setting a code would otherwise report the one that an earlier
        // step left.
        Restore::_setError(kAutoBackupFailed);
        return step() ? kAutoBackupOk : Restore::getError();
    }

    AutoBackupError byPassword(const std::string& password) const {
        return errorOf([&] { return Restore::decryptKfgByPassword(folder, out, password, 10, {}); });
    }

    AutoBackupError byKeyFile() const {
        return errorOf([&] { return Restore::decryptKfgByPrivatekey(folder, out, keyFile); });
    }

    const std::string folder = newFolder();
    const std::string package = newFolder() + "/package";
    const std::string keyFile = newFolder() + "/key";
    // The decrypted file has this folder to itself, so a listing shows any temporary file that a
    // failed step left. It is declared before out, which is built from it.
    const std::string outFolder = newFolder();
    const std::string out = outFolder + "/backup.kfg";
    std::string name;
};

TEST_F(CloudRestore, EachWrongSecretHasItsError) {
    backUp("manual");
    EXPECT_EQ(byPassword("open Barley"), kAutoBackupWrongPassword);
    // The two requests come from the backup itself, so a wrong password is found without asking
    // the key service.
    EXPECT_EQ(cloud.requests("KMSCrypt").size(), 2U) << "the run's wrapping and its check";
    // A 200 answer without a result is the service's failure, not a wrong secret. It is given for
    // one request only.
    cloud.setAnswer("KMSCrypt", {.status = 200, .times = 1, .body = "{}"});
    EXPECT_EQ(byPassword(kPassword), kAutoBackupCloudFailed);

    // Another account's key service refuses the key, or unwraps one that names the other account.
    cloud.addAccount("9", "token of 9");
    standin::logInOnline("9", "token of 9");
    EXPECT_EQ(byPassword(kPassword), kAutoBackupInvalidKey);
    standin::logInOnline();
    std::string otherAccounts;
    // The text has the layout of a packed key, account 9, a nonce of 24 bytes and 16 bytes more,
    // so it is the account that makes it wrong.
    ASSERT_TRUE(ConfigCrypt::base64Encode("9@" + std::string(40, 'b'), otherAccounts));
    cloud.setAnswer("KMSCrypt", {.status = 200, .times = 1, .body = R"({"data":{"result":")" + otherAccounts + "\"}}"});
    EXPECT_EQ(byPassword(kPassword), kAutoBackupInvalidKey);
    EXPECT_THAT(systemLog(), HasSubstr("the package was made under another online account than this appliance's"));
    // A token that neither service takes is no other account's package.
    standin::logInOnline(standin::kSampleAccountId, "stale token");
    EXPECT_EQ(byPassword(kPassword), kAutoBackupCloudFailed);
    standin::logOutOnline();
    EXPECT_EQ(byPassword(kPassword), kAutoBackupNoAccount);

    // The key of 32 bytes has the right length and is still the wrong key; the other two have the
    // wrong length and get the same code. No account is logged in at this point, and the key file
    // gives its own errors all the same.
    for (const size_t size : {32, 31, 33}) {
        writeFile(keyFile, std::string(size, 'k'));
        EXPECT_EQ(byKeyFile(), kAutoBackupInvalidKey) << size;
    }
    fs::remove(keyFile);
    EXPECT_EQ(byKeyFile(), kAutoBackupFailed);
    EXPECT_THAT(namesIn(outFolder), IsEmpty());

    standin::logInOnline();
    ASSERT_EQ(byPassword(kPassword), kAutoBackupOk);
    EXPECT_EQ(contentOf(out), contentOf(kLocalBackup));
    EXPECT_EQ(modeOf(out), 0600);
    EXPECT_THAT(systemLog(), Not(HasSubstr("Sesame")));
}

// Damage is the package's fault, whichever way it is opened, and no request is made for what can be seen at once.
TEST_F(CloudRestore, ADamagedPackageIsToldForWhatItIsAndLeavesNoPlainText) {
    backUp("manual");
    const std::string encrypted = contentOf(folder + "/kfg");
    std::string flipped = encrypted;
    flipped.back() ^= 1;
    const auto setKey = [&](const char* key, const char* value) {
        // Captured by copy, because key and value end with the outer call while the damage runs
        // later.
        return [=, this] { BRIKCFileSetSectionValue((folder + "/config").c_str(), "keys", key, value); };
    };
    const auto link = [&](const std::string& member) {
        return [=, this] {
            // The link leads to the intact member, so being a link is the only thing wrong with
            // it.
            fs::rename(folder + member, "/tmp" + member);
            fs::create_symlink("/tmp" + member, folder + member);
        };
    };
    // The flag says whether opening by password gets as far as a request to the key service. What
    // the files show by themselves, such as a missing member or an empty key, is found before
    // that; a spoilt stream or another pubKey only after it.
    const std::tuple<const char*, std::function<void()>, bool> damages[] = {
        {"a flipped stream", [&] { writeFile(folder + "/kfg", flipped); }, true},
        {"a cut stream", [&] { writeFile(folder + "/kfg", encrypted.substr(0, encrypted.size() - 1)); }, true},
        {"a stream cut to its header", [&] { writeFile(folder + "/kfg", encrypted.substr(0, 10)); }, true},
        {"no kfg", [&] { fs::remove(folder + "/kfg"); }, false},
        {"no config", [&] { fs::remove(folder + "/config"); }, false},
        {"another pubKey", setKey("pubKey", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="), true},
        {"no pubKey", setKey("pubKey", "AAAA"), false},
        {"no datakey", setKey("datakey", ""), false},
        {"no prikey", setKey("prikey", ""), false},
        {"a bogus enc_type", setKey("enc_type", "Manual"), false},
        {"a kfg that is a link", link("/kfg"), false},
        {"a config that is a link", link("/config"), false},
    };
    writeFile(out, "what was there");
    for (const auto& [what, damage, asksKeyService] : damages) {
        SCOPED_TRACE(what);
        for (const bool isByPassword : {false, true}) {
            // A fresh unpacking undoes the damage of the round before.
            ASSERT_TRUE(Restore::untarFile(package, folder));
            damage();
            const size_t requests = cloud.requests("KMSCrypt").size();
            // The key file opens the package without the wrapped key.
            const bool isDamaged = isByPassword || std::string(what) != "no prikey";
            EXPECT_EQ(isByPassword ? byPassword(kPassword) : byKeyFile(),
                      isDamaged ? kAutoBackupUnknownFormat : kAutoBackupOk)
                << (isByPassword ? "by password" : "by key file");
            EXPECT_EQ(cloud.requests("KMSCrypt").size(), requests + (isByPassword && asksKeyService ? 1 : 0));
            // A package that opens replaces the old text, so only the damaged ones are held to it,
            // and the text is written again for the next round.
            EXPECT_TRUE(!isDamaged || contentOf(out) == "what was there");
            EXPECT_EQ(namesIn(outFolder).size(), 1U);
            writeFile(out, "what was there");
        }
    }

    EXPECT_FALSE(Restore::untarFile(package, out)) << "not a folder";
    // 700 bytes end within the second 512-byte block of the tar.
    fs::resize_file(package, 700);
    EXPECT_EQ(errorOf([&] { return Restore::untarFile(package, folder); }), kAutoBackupUnknownFormat);
}

TEST_F(CloudRestore, ACraftedPackageDecidesNoOwnerModeOrPlace) {
    backUp("manual");
    const std::string crafted = newFolder();
    fs::copy_file(folder + "/kfg", crafted + "/kfg");
    fs::permissions(crafted + "/kfg", fs::perms(06777));
    fs::permissions(crafted, fs::perms::all);
    // Packs the crafted folder under a foreign owner and with its own entry ".", so that its 0777
    // mode is offered for the target as well. The kfg goes in with 06777 and comes out as 0755
    // owned by root: the set-id bits and the write bits of group and others are gone.
    const auto untarCrafted = [&] {
        const std::string archive = newFolder() + "/crafted.tar";
        EXPECT_EQ(shell("tar --owner=1234 --group=1234 -cf " + archive + " -C " + crafted + " .").status, 0);
        const std::string target = newFolder();
        const int folderMode = modeOf(target);
        EXPECT_TRUE(Restore::untarFile(archive, target));
        EXPECT_EQ(modeOf(target), folderMode) << "not the 0777 of the archive";
        struct stat status {};
        EXPECT_EQ(stat((target + "/kfg").c_str(), &status), 0);
        EXPECT_EQ(std::tuple(status.st_mode & 07777, status.st_uid, status.st_gid), std::tuple(0755U, 0U, 0U));
        return target;
    };
    const auto decrypt = [&](const std::string& unpacked) {
        return errorOf([&] { return Restore::decryptKfgByPrivatekey(unpacked, out, keyFile); });
    };

    // The config behind the link is complete and readable, so a reader that followed it would open
    // the package.
    fs::create_symlink(folder + "/config", crafted + "/config");
    EXPECT_EQ(decrypt(untarCrafted()), kAutoBackupUnknownFormat) << "a link is not followed";
    EXPECT_THAT(namesIn(outFolder), IsEmpty());

    fs::remove(crafted + "/config");
    fs::copy_file(folder + "/config", crafted + "/config");
    fs::permissions(crafted + "/config", fs::perms(04777));
    ASSERT_EQ(decrypt(untarCrafted()), kAutoBackupOk);
    EXPECT_EQ(modeOf(out), 0600);
    EXPECT_TRUE(contentOf(out) == contentOf(kLocalBackup));
}

TEST_F(CloudRestore, AFullDiskIsToldApart) {
    backUp("manual");
    const SmallDisk disk(outFolder, 16);
    disk.fill();
    // The key file opens the package without a request to the key service, which leaves the disk
    // as the thing that fails.
    EXPECT_EQ(byKeyFile(), kAutoBackupNoSpace);
    EXPECT_THAT(namesIn(outFolder), ElementsAre("filler"));
    EXPECT_EQ(errorOf([&] { return Restore::untarFile(package, outFolder); }), kAutoBackupNoSpace);
}

TEST_F(CloudRestore, AFailedDownloadKeepsTheFileThatWasThere) {
    backUp("auto");
    const std::string good = contentOf(package);
    int asked = 0;
    const auto download = [&] {
        // The counter runs on over both statuses: 503 asks three times, the third with a no, and
        // 206 once, as 4 < 3 is already false. That makes the 4 below.
        return Restore::downloadFile(name, package, 10, {.canRetry = [&] { return ++asked < 3; }});
    };
    // 206 is a success status of HTTP, but for part of a file, so its body is not taken for the
    // package.
    for (const int status : {503, 206}) {
        cloud.setAnswer("Download", {.status = status, .body = "not the package"});
        EXPECT_EQ(errorOf(download), kAutoBackupCloudFailed);
    }
    EXPECT_EQ(asked, 4);
    standin::logOutOnline();
    EXPECT_EQ(errorOf(download), kAutoBackupNoAccount);
    EXPECT_EQ(contentOf(package), good);
}

TEST_F(CloudRestore, ACachedCopyIsFoundByNameAndChecksum) {
    backUp("auto");
    std::string md5;
    ASSERT_TRUE(ConfigAutoBackupCommon::getFileMD5Hex(package, md5));
    const auto find = [&](const std::string& wanted) {
        // A miss also returns true and shows only in the path, so the path starts with a text that
        // the search has to empty.
        std::string path = "not emptied";
        EXPECT_TRUE(Restore::findVolumeKfgCache(wanted, md5, path));
        return path;
    };
    EXPECT_EQ(find(name), "/volume1/@config_backup/" + name);
    // Seen from a cache folder this path leads back to the real copy, so it is refused as a name
    // and not because nothing is there.
    EXPECT_EQ(find("../@config_backup/" + name), "");
    // The name still matches but the checksum no longer does, so the search goes on to the other
    // volume's copy.
    writeFile("/volume1/@config_backup/" + name, "damaged");
    EXPECT_EQ(find(name), "/volume2/@config_backup/" + name);
    standin::removeVolume("/volume2");
    EXPECT_EQ(find(name), "");
}

// Each answer fails its step at once, or within the time limit, and leaves nothing of its own behind.
TEST_F(CloudRestore, AMisbehavingStoreFailsInTimeAndLeavesNothing) {
    using standin::CloudFlow;
    backUp("manual");
    const std::string stored = contentOf(package);
    const std::string flipped = std::string(stored).replace(stored.size() - 1, 1, 1, stored.back() ^ 1);
    // A short limit on requests lets the cases whose answer trickles end well within the 8 seconds
    // below.
    setSetting("request_timeout_sec", "1");
    const auto download = [&] {
        return errorOf([&] { return Restore::downloadFile(name, package, 10, {.canRetry = [] { return false; }}); });
    };
    const auto decrypt = [&] {
        return errorOf([&] {
            return Restore::decryptKfgByPassword(folder, out, kPassword, 10, {.canRetry = [] { return false; }});
        });
    };
    // The stored package, listed as 4 GiB larger: cut to 32 bits, the size would be its own.
    Json::Value listed;
    listed["name"] = name;
    listed["hash"] = shell("md5sum " + package).out.substr(0, 32);
    listed["content_type"] = "application/octet-stream";
    listed["last_modified"] = "2026";
    // 4294967296 alone is above the ceiling of 1079246889 that the log names, so the listed size
    // itself is refused.
    listed["bytes"] = Json::UInt64{(uint64_t{1} << 32) + stored.size()};
    Json::Value forgedList;
    forgedList["data"].append(listed);
    // Its exit status.
    const auto backUpAgain = [] { return static_cast<AutoBackupError>(WithCloud::run(true)); };
    // Each case names the request to spoil, the answer it gets, the step, its code and a piece of
    // the log. Many failures share kAutoBackupCloudFailed, so the log text shows that the step
    // failed for the intended reason.
    const std::tuple<const char*, standin::CloudAnswer, std::function<AutoBackupError()>, AutoBackupError, const char*>
        cases[] = {
            {"List",
             {.status = 200, .body = R"({"data":[)", .flow = CloudFlow::Endless},
             download,
             kAutoBackupCloudFailed,
             "is longer than 1048576"},
            {"Download",
             {.status = 200, .body = stored, .flow = CloudFlow::Endless},
             download,
             kAutoBackupCloudFailed,
             "bytes listed"},
            {"Download", {.status = 200, .body = stored.substr(1)}, download, kAutoBackupCloudFailed, "bytes, not the"},
            {"List",
             {.status = 200, .body = standin::toText(forgedList)},
             download,
             kAutoBackupCloudFailed,
             "more than the 1079246889 of any backup"},
            {"Download", {.status = 200, .body = flipped}, download, kAutoBackupCloudFailed, "is not the listed"},
            {"Download", {.status = 200, .flow = CloudFlow::Trickle}, download, kAutoBackupCloudFailed, "[28]"},
            {"KMSCrypt",
             {.status = 200, .flow = CloudFlow::Endless},
             decrypt,
             kAutoBackupCloudFailed,
             "is longer than 1048576"},
            {"KMSCrypt", {.status = 200, .flow = CloudFlow::Trickle}, decrypt, kAutoBackupCloudFailed, "[28]"},
            {"KMSCrypt",
             {.status = 200, .flow = CloudFlow::Endless},
             backUpAgain,
             kAutoBackupFailed,
             "is longer than 1048576"},
            {"Upload",
             {.status = 204, .flow = CloudFlow::Endless},
             backUpAgain,
             kAutoBackupFailed,
             "is longer than 1048576"},
        };
    writeFile(out, "what was there");
    BRIKCFileSetSectionValue(kKeyFile, "key_conf", "priKey_kms", "");
    for (const auto& [operation, answer, step, expected, logged] : cases) {
        SCOPED_TRACE(std::string(operation) + ' ' + logged);
        cloud.setAnswer(operation, answer);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(step(), expected);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
        cloud.clearAnswer(operation);
        EXPECT_THAT(systemLog(), HasSubstr(logged));
        // The downloaded package, the old output and the copy in the cloud keep their bytes, and
        // the exact listings would show a temporary file in any of the three folders.
        EXPECT_TRUE(contentOf(package) == stored);
        EXPECT_EQ(contentOf(out), "what was there");
        EXPECT_THAT(namesIn(fs::path(package).parent_path()), ElementsAre("package"));
        EXPECT_THAT(namesIn(outFolder), ElementsAre("backup.kfg"));
        EXPECT_THAT(namesIn(kAutoBackupFolder), ElementsAre("autoconfbkp.kfg", "config_autobackup.conf", "key_config"));
        EXPECT_TRUE(cloud.get(name) == stored);
    }
}

TEST_F(CloudRestore, APackageOfAnotherMakeIsRefusedForWhatItIs) {
    backUp("manual");
    const std::string plain = contentOf(package);
    for (const char* compress : {"gzip", "xz"}) {
        SCOPED_TRACE(compress);
        const std::string compressed = newFolder();
        // The members are the good ones, so the compression around the tar is the only reason to
        // refuse it.
        ASSERT_EQ(shell("tar -cf - -C " + folder + " kfg config | " + compress + " >" + compressed + "/package").status,
                  0);
        const std::string target = newFolder();
        EXPECT_EQ(errorOf([&] { return Restore::untarFile(compressed + "/package", target); }),
                  kAutoBackupUnknownFormat);
        EXPECT_THAT(namesIn(target), IsEmpty());
    }

    const auto setKey = [&](const char* key, const char* value) {
        BRIKCFileSetSectionValue((folder + "/config").c_str(), "keys", key, value);
    };
    // The password and the key file are right in each round, so the config entry alone decides.
    // Version 0 counts as an unknown format, while 2 counts as a newer one and has a code of its
    // own.
    const std::tuple<const char*, const char*, AutoBackupError> damages[] = {
        {"pwd_hash", "", kAutoBackupUnknownFormat},
        {"prikey_hash", "", kAutoBackupUnknownFormat},
        {"format_version", "0", kAutoBackupUnknownFormat},
        {"format_version", "2", kAutoBackupNewerFormat},
    };
    for (const auto& [key, value, expected] : damages) {
        SCOPED_TRACE(std::string(key) + '=' + value);
        ASSERT_TRUE(Restore::untarFile(package, folder));
        setKey(key, value);
        const size_t requests = cloud.requests("KMSCrypt").size();
        EXPECT_EQ(byPassword(kPassword), expected);
        EXPECT_EQ(byKeyFile(), expected);
        EXPECT_EQ(cloud.requests("KMSCrypt").size(), requests);
        EXPECT_THAT(namesIn(outFolder), IsEmpty());
    }
    // An empty pwd_hash matches no password, yet it is told as damage and not as a mistake of the
    // user.
    EXPECT_THAT(systemLog(), Not(HasSubstr("incorrect password")));
}

}  // namespace
