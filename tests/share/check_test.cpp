#include <filesystem>

#include "support/shares.h"

using namespace QORV::Backup;

namespace {

using ShareCheck = OnFactoryAppliance;
using Folders = std::list<ConfigRestore::SharedFolder>;

// Stands for a folder that does not exist, here or in the backup. It has to be tested before a
// mask is applied, as -1 has all its bits set and would pass for a folder of every kind at once.
constexpr int kNone = -1;
constexpr int kEnc = kShareEncryption;
constexpr int kWin = kShareWindowsStyle;
constexpr int kVora = kShareVora;
constexpr int kZ9 = kShareZ9;
constexpr bool kMayRename = false;
constexpr bool kNeverRename = true;

// "action warning", after a "!" when the folder is not ok.
std::string verdictOf(const ConfigRestore::SharedFolder& folder) {
    return (folder.ok ? "" : "!") + folder.action + (folder.warning.empty() ? "" : ' ' + folder.warning);
}

std::string verdictFor(const std::string& name, int backupStatus, bool neverRename = kMayRename) {
    Folders folders{{.share = DBShare(name), .inBackup = backupStatus != kNone}};
    const int status = backupStatus == kNone ? 0 : backupStatus;
    DBShare& share = folders.front().share;
    share.setEncryption(status & kEnc);
    share.setWinShare(status & kWin);
    share.setACL(status & kShareAclMode);
    share.setVora(status & kVora);
    share.setZ9Share(status & kZ9);
    EXPECT_EQ(ConfigRestore::taskShareCheck(folders, neverRename), ConfigRestore::kOk);
    return verdictOf(folders.front());
}

TEST_F(ShareCheck, TheVerdictFollowsFromTheKindsOfBothFolders) {
    // The rows show which finding wins. With no local folder, encryption is warned of before Z9
    // and Z9 before Vora: kEnc | kZ9 gives the encryption warning alone. Where the kinds differ,
    // kMayRename often gives a rename, while kNeverRename gives an overwrite with a warning, or an
    // error. Two warnings are joined by a comma.
    const struct {
        int local;
        int backup;
        bool neverRename;
        const char* verdict;
    } cases[] = {
        {kNone, kEnc | kZ9, kMayRename, "no"},
        {kNone, kEnc | kZ9, kNeverRename, "no warn_enc_current_not_exist"},
        {kNone, kZ9 | kVora, kNeverRename, "no warn_z9_current_not_exist"},
        {kNone, kVora, kMayRename, "no warn_vora_current_not_exist"},
        {kShareReadOnly, 0, kMayRename, "!err_share_not_writable"},

        {kWin, kWin, kMayRename, "overwrite"},
        {0, kNone, kMayRename, "rename"},
        {0, kWin, kMayRename, "rename"},
        {kWin, 0, kMayRename, "rename"},
        {0, kEnc | kVora, kMayRename, "rename"},
        {kEnc, 0, kMayRename, "rename"},
        {0, kVora, kMayRename, "overwrite warn_vora_current_not_vora"},
        {kVora, kVora, kMayRename, "overwrite"},
        {kVora, kWin, kMayRename, "!err_vora_rename_different"},

        {kEnc, kEnc, kNeverRename, "overwrite"},
        {kEnc | kShareEncrypted, kEnc, kNeverRename, "!err_share_unmounted"},
        {0, kWin, kNeverRename, "!err_share_acl_to_not_acl"},
        {0, kEnc, kNeverRename, "overwrite warn_enc_current_not_enc"},
        {kWin, kEnc, kNeverRename, "overwrite warn_not_acl_to_acl,warn_enc_current_not_enc"},
        {kWin, kZ9, kNeverRename, "overwrite warn_z9_to_not_z9"},
        {kZ9, kEnc, kNeverRename, "overwrite warn_not_z9_to_z9"},
        {kZ9, kVora, kNeverRename, "overwrite warn_vora_current_not_vora"},
    };
    int number = 0;
    for (const auto& [local, backup, neverRename, verdict] : cases) {
        // A new name per row keeps a folder made for an earlier row from becoming the local side
        // of this one.
        const std::string name = "case" + std::to_string(++number);
        if (local != kNone) {
            makeShare(name, local);
        }
        EXPECT_EQ(verdictFor(name, backup, neverRename), verdict) << name;
    }
}

TEST_F(ShareCheck, TheVerdictFollowsFromTheStateOfTheSystem) {
    makeShare("plain");
    makeShare("cluster", kVora, "/volume2");
    // Names match whatever their letter case, so CLUSTER meets the local cluster; taking on the
    // asked spelling would need a rename, which a Vora folder is refused.
    EXPECT_EQ(verdictFor("CLUSTER", kVora), "!err_vora_rename_same");
    std::filesystem::remove("/volume2/cluster");
    EXPECT_EQ(verdictFor("cluster", kVora), "!err_not_valid_fs");

    failCall("BRIKShareIsClusterGet", {.times = 1});
    // A failed lookup leaves the folder not ok with neither action nor warning, hence the bare
    // mark.
    EXPECT_EQ(verdictFor("plain", 0), "!");

    setSupport("support_share_encryption", false);
    setSupport("support_qorvacl", false);
    EXPECT_EQ(verdictFor("new", kEnc | kShareAclMode), "!err_not_support_enc");
    EXPECT_EQ(verdictFor("new", kShareAclMode), "!err_not_support_acl");

    standin::putVolume({1, kLocationInternal, FsType::Ext4, 1, 0, "/volume1"});
    EXPECT_EQ(verdictFor("plain", 0), "!err_not_valid_fs");
    // /volume2 can still take a new folder, so this one is fine while the one that lives on
    // /volume1 is not.
    EXPECT_EQ(verdictFor("new", 0), "no");
    standin::putVolume({2, kLocationInternal, FsType::Fat, 1, 1, "/volume2"});
    EXPECT_EQ(verdictFor("new", 0), "!err_not_valid_fs");
}

TEST_F(ShareCheck, ATaskTakesTheKindsFromItsBackup) {
    becomeSampleAppliance();
    const std::string current = Backup::ofThisAppliance().archive();
    const std::string old =
        folderWithStream(streamOf(plainUsersRecord({"dora"}) + sharesRecord({oldShare("photo"), oldShare("vault")})));
    const std::string oldWithoutShares = folderWithStream(streamOf(plainUsersRecord({"dora"})));

    // In the current archive PHOTO matches photo, but plain vault does not match the encrypted
    // folder, which has to be asked for as @vault@; it counts as absent from the backup and is
    // renamed. A stream without folders gives a bare refusal for all three, still with kOk.
    for (const auto& [file, expected] : {std::pair{current, Texts{"1 overwrite", "0 rename", "0 no"}},
                                         {old, {"1 rename", "1 rename", "0 no"}},
                                         {oldWithoutShares, {"0 !", "0 !", "0 !"}}}) {
        Folders folders{{DBShare("PHOTO")}, {DBShare("vault")}, {DBShare("unheard")}};
        ASSERT_EQ(ConfigRestore::taskShareCheck(RestoreTask(file).id, folders, false), ConfigRestore::kOk);
        Texts verdicts;
        for (const auto& folder : folders) {
            verdicts.push_back(std::to_string(folder.inBackup) + ' ' + verdictOf(folder));
        }
        EXPECT_EQ(verdicts, expected) << file;
    }
}

TEST_F(ShareCheck, AFolderOrVolumeThatCannotBeReadIsNotTakenForAnAbsentOne) {
    Folders folders;
    EXPECT_EQ(ConfigRestore::taskShareCheck("no such task", folders, false), ConfigRestore::kOk);
    folders.push_back({DBShare("photo")});
    for (const char* call : {"QORVShareGet", "QORVMountVolAllEnum"}) {
        failCall(call);
        EXPECT_EQ(ConfigRestore::taskShareCheck(folders, false), ConfigRestore::kFailed) << call;
        releaseCall(call);
    }
}

}  // namespace
