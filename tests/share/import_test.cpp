#include <filesystem>

#include <qorv/acl.h>
#include <qorv/filesystem.h>
#include <qorv/keyfile.h>
#include <standin/accounts.h>
#include <standin/share.h>

#include "support/dying_restore.h"
#include "support/shares.h"

using namespace QORV::Backup;
using namespace std::literals;

namespace {

constexpr char kKeys[] = "/usr/qorv/etc/.encrypt";
constexpr char kVaultKey[] = "/usr/qorv/etc/.encrypt/vault";
constexpr int kWindows = kShareAclMode | kShareWindowsStyle;
constexpr size_t kLargestShareKey = size_t{64} << 10;

// The sample's backup, on a factory appliance.
struct ShareImport : testing::Test {
    // The order matters: the backup has to be made while the sample is in place, and the reset to
    // the factory state then leaves folders, accounts and keys for the import to create. This runs
    // while the fixture is constructed, thus anew for each test, so an edit of the backup by one
    // test does not reach another.
    static Backup sampleBackup() {
        becomeSampleAppliance();
        Backup backup = Backup::ofThisAppliance();
        becomeFactoryAppliance();
        return backup;
    }

    // Asks for folders by name; an encrypted one is asked for as @name@. What open returns and the
    // List are temporaries that live until the import has returned.
    int import(const Texts& names, bool neverRename = false) {
        return QORVConfbkpShareImport(backup.open().get(), List(names), false, neverRename, restored);
    }

    // Passes no list but the flag for all folders. Whether folders that exist may be written is
    // told through open, not as an argument of the import.
    int importAll(bool overwrite) {
        return QORVConfbkpShareImport(backup.open(overwrite).get(), nullptr, true, false, restored);
    }

    const Backup backup = sampleBackup();
    std::list<std::string> restored;
};

TEST_F(ShareImport, EveryFolderComesBackWithItsSettingsAndItsKey) {
    ASSERT_EQ(restore(backup.archive(), {.services = {"user", "group", "share"}, .overwrite = true}).result,
              ConfigRestore::kOk);
    const Backup after = Backup::ofRoutine("share");
    for (const std::string table : {"confbkp_share_tb", "confbkp_share_privilege_id_tb", "confbkp_share_nfs_rule_tb"}) {
        // Comparing whole rows of a second export also catches a column that no single check
        // names.
        EXPECT_EQ(after.sql("select * from " + table), backup.sql("select * from " + table));
    }
    EXPECT_EQ(contentOf(kVaultKey), "OpenSesame-the-key-of-the-vault");
    // Compared byte by byte: tar records modes, owners and times next to the contents, so these
    // have to agree as well.
    EXPECT_EQ(contentOf(after.folder() + "/encrypt"), contentOf(backup.folder() + "/encrypt"));
}

TEST_F(ShareImport, PrivilegesFollowTheIdsOfAccounts) {
    // In the backup, documents is writable for alice (1026) and @staff (65536) and denied to
    // carol. Here 1026 is alicia and 65536 is crew, so those two get the rights. carol exists by
    // name but under the id 3000, so she is not denied.
    ASSERT_TRUE(standin::putUser({.name = "alicia", .id = 1026}) && standin::putUser({.name = "carol", .id = 3000}) &&
                standin::putGroup({.name = "crew", .id = 65536}));
    ASSERT_EQ(import({"documents"}), 0);
    EXPECT_STREQ(localShare("documents")->rwList, "alicia,@crew");
    EXPECT_STREQ(localShare("documents")->denyList, "");
}

// A backup gives the system's own accounts no right, by id or by name, but may deny them one.
TEST_F(ShareImport, TheSystemsOwnAccountsAreGivenNoRight) {
    // Three rights for root and http and one denial, on top of the sample's own rows. Only the
    // denial may arrive, which turns the deny list from carol into carol,http.
    const std::string systemRows =
        "insert into confbkp_share_privilege_id_tb values ('documents', 'user', 0, 'root', 'RW'),"
        "('documents', 'user', 1023, 'http', 'RW'), ('documents', 'group', 1023, 'http', 'RO'),"
        "('documents', 'user', 1023, 'http', 'Deny');";
    // Rebuilds the table that knows accounts by name alone, with @ before a group, and drops the
    // one with ids so that the import has to use the names. In systemRows + byName the added rows
    // go in first and are carried over.
    const std::string byName =
        "create table confbkp_share_privilege_tb(share_name, privilege, user);"
        "insert into confbkp_share_privilege_tb select share_name, privilege,"
        "  iif(user_or_group = 'group', '@', '') || name from confbkp_share_privilege_id_tb;"
        "drop table confbkp_share_privilege_id_tb;";
    const struct {
        const char* what;
        std::string edit;
        const char* denied;
    } cases[] = {
        {"by id", systemRows, "carol,http"},
        {"by name", systemRows + byName, "carol,http"},
        {"by a name that has the web server's uid in the backup",
         byName +
             "insert into confbkp_user_tb(name, uid) values ('www', 1023);"
             "insert into confbkp_share_privilege_tb values ('documents', 'RW', 'www'), ('documents', 'Deny', 'www')",
         "carol,http"},
    };
    // In the last case www is not a name of the system's, but the backup's user table gives it uid
    // 1023, which is http here. The import has to follow that id: the right is dropped and the
    // denial lands on http.
    for (const auto& [what, edit, denied] : cases) {
        SCOPED_TRACE(what);
        becomeSampleAppliance();
        const Backup edited = Backup::ofRoutine("share");
        edited.sql(edit);
        ASSERT_EQ(QORVConfbkpShareImport(edited.open(true).get(), List({"documents"}), false, false, restored), 0);
        EXPECT_STREQ(localShare("documents")->rwList, "alice,@staff");
        EXPECT_STREQ(localShare("documents")->roList, "@users");
        EXPECT_STREQ(localShare("documents")->denyList, denied);
    }
    EXPECT_THAT(systemLog(), HasSubstr("The system's own user [http] is not given a right to the folder [documents]"));

    // Nor does it take away what they have here.
    becomeSampleAppliance();
    const Backup sample = Backup::ofRoutine("share");
    const LocalShare documents = localShare("documents");
    // The share owns its lists as strings from malloc: exchange puts the copy in place and hands
    // back the old one to be freed.
    free(std::exchange(documents->rwList, strdup("alice,http")));
    free(std::exchange(documents->roList, strdup("@http,bob")));
    ASSERT_EQ(QORVShareUpdate(documents.get()), 0);
    ASSERT_EQ(QORVConfbkpShareImport(sample.open(true).get(), List({"documents"}), false, false, restored), 0);
    // The backup's lists replace the local ones except for the system's accounts, which are kept
    // at the end: alice,@staff plus http, and @users plus @http. bob, an ordinary account, loses
    // his local read-only right.
    EXPECT_STREQ(localShare("documents")->rwList, "alice,@staff,http");
    EXPECT_STREQ(localShare("documents")->roList, "@users,@http");

    // An old stream keeps users and groups by name in one list: of dora,root,@http only dora is
    // left, while the denial of root stands.
    const std::string folder = folderWithStream(
        streamOf(plainUsersRecord({"dora"}) + sharesRecord({oldShare("attic", "dora,root,@http", "root")})));
    ASSERT_EQ(restore(folder, {.services = {"user", "share"}, .overwrite = true}).result, ConfigRestore::kOk);
    EXPECT_STREQ(localShare("attic")->rwList, "dora");
    EXPECT_STREQ(localShare("attic")->denyList, "root");
}

TEST_F(ShareImport, AnAccountRenamedToMakeRoomKeepsItsRightsAndTheNewcomerGetsTheBackups) {
    // bob and staff exist here under the ids 3000 and 70000. The restore moves them to bob_1 and
    // staff_1 with their ids, and the lists of the folders here have to follow, rights as well as
    // denials; otherwise the restored bob would inherit them. projects names the accounts that
    // came from the backup.
    ASSERT_TRUE(standin::putUser({.name = "bob", .id = 3000}) && standin::putGroup({.name = "staff", .id = 70000}));
    for (const auto& [name, readWrite, denied] :
         {std::tuple{"private", "bob,@staff", ""}, {"locked", "", "bob,@staff"}}) {
        makeShare(name);
        const LocalShare share = localShare(name);
        free(std::exchange(share->rwList, strdup(readWrite)));
        free(std::exchange(share->denyList, strdup(denied)));
        ASSERT_EQ(QORVShareUpdate(share.get()), 0);
    }
    ASSERT_EQ(restore(backup.archive(), {.services = {"user", "group"}, .shares = {"projects"}}).result,
              ConfigRestore::kOk);
    ASSERT_EQ(standin::findUser("bob_1")->id, 3000);
    ASSERT_EQ(standin::findGroup("staff_1")->id, 70000);
    EXPECT_STREQ(localShare("private")->rwList, "bob_1,@staff_1");
    EXPECT_STREQ(localShare("locked")->denyList, "bob_1,@staff_1");
    EXPECT_STREQ(localShare("projects")->rwList, "alice,bob,@staff");
}

TEST_F(ShareImport, AFolderInTheWayKeepsItsFilesUnderTheNameThatWasProposed) {
    // Photo differs in kind from the backup's photo, and photo_1 is taken whatever the letter
    // case, so Photo_2 is the first free name. music is in the way because it is encrypted.
    // documents has the backup's kind, so it is overwritten in place and is no conflict.
    makeShare("Photo");
    makeShare("photo_1");
    makeShare("music", kShareEncryption);
    makeShare("documents", kWindows);
    // An encrypted folder keeps its files under @name@, which has to move along with the share.
    for (const std::string folder : {"Photo", "@music@", "documents"}) {
        writeFile("/volume1/" + folder + "/mine", folder);
    }
    Json::Value conflicts;
    // Without overwrite nothing is moved aside, so there is no conflict to list.
    ASSERT_TRUE(ConfbkpShareConflictList(backup.open(false).get(), conflicts) && conflicts.isNull());
    ASSERT_TRUE(ConfbkpShareConflictList(backup.open(true).get(), conflicts));
    EXPECT_EQ(conflicts, parseJson(R"([
        {"name_current": "music", "name_after": "music_1", "is_encryption": true, "is_encrypted": false},
        {"name_current": "Photo", "name_after": "Photo_2", "is_encryption": false, "is_encrypted": false}])"));

    ASSERT_EQ(importAll(true), 0);
    EXPECT_EQ(contentOf("/volume1/Photo_2/mine"), "Photo");
    EXPECT_EQ(contentOf("/volume1/@music_1@/mine"), "@music@");
    EXPECT_EQ(contentOf("/volume1/documents/mine"), "documents");
    EXPECT_THAT(namesIn("/volume1/photo"), IsEmpty());
    EXPECT_STREQ(localShare("documents")->description, "The office's papers");
}

TEST_F(ShareImport, AllFoldersMeansThoseThatMayBeWritten) {
    // Without overwrite all three are passed over, writable or not. With it photo is updated,
    // while the read-only scans and music, a Z9 folder, are skipped with an event and do not turn
    // the result into a failure.
    makeShare("photo", kWindows);
    makeShare("scans", kShareReadOnly);
    makeShare("music", kShareZ9);
    ASSERT_EQ(importAll(false), 0);
    EXPECT_THAT(restored,
                ElementsAre("archive", "documents", "homes", "NetBackup", "projects", "timemachine", "vault"));
    EXPECT_STREQ(localShare("photo")->description, "");

    ASSERT_EQ(importAll(true), 0);
    EXPECT_STREQ(localShare("photo")->description, "Pictures");
    EXPECT_STREQ(localShare("music")->description, "");
    EXPECT_THAT(events(), ElementsAre("2 0x1210012f [scans]", "1 0x1210014f [music]"));
}

TEST_F(ShareImport, AFolderEndsWithTheLetterCaseThatWasAskedFor) {
    // Three spellings meet: MUSIC here, music in the backup and Music in the request. The
    // requested one wins, in the name and in the path, and as the kinds agree no second folder
    // appears.
    makeShare("MUSIC");
    ASSERT_EQ(import({"Music"}), 0);
    EXPECT_THAT(restored, ElementsAre("Music"));
    EXPECT_THAT(localShareNames(), ElementsAre("Music"));
    EXPECT_STREQ(localShare("music")->path, "/volume1/Music");
    EXPECT_STREQ(localShare("music")->description, "Músic & podcasts");
}

TEST_F(ShareImport, AFolderWhoseStateCannotBeReadIsNotOverwritten) {
    // Both folders are ones that an import of all passes over. If a failed lookup counted as a no,
    // photo would seem writable or music an ordinary folder, and their descriptions would change.
    makeShare("photo", kWindows | kShareReadOnly);
    makeShare("music", kShareZ9);
    for (const char* call :
         {"BRIKShareIsReadOnlyGet", "BRIKShareIsZ9Share", "BRIKShareIsEncryptionGet", "BRIKShareIsWinShareGet"}) {
        failCall(call);
        EXPECT_EQ(importAll(true), -1) << call;
        EXPECT_EQ(import({"photo", "music"}), -1) << call;
        releaseCall(call);
        EXPECT_STREQ(localShare("photo")->description, "") << call;
        EXPECT_STREQ(localShare("music")->description, "") << call;
    }
}

TEST_F(ShareImport, AFolderIsNeverMovedBecauseALookupOfItsKindFailed) {
    for (const char* call : {"BRIKShareIsEncryptionGet", "BRIKShareIsWinShareGet"}) {
        // The failure is moved from the first lookup to the fifth, as the import may ask more than
        // once: after = 2 lets two calls pass and fails the third.
        for (int after = 0; after < 5; ++after) {
            becomeFactoryAppliance();
            makeShare("archive", kWindows);
            restored.clear();
            failCall(call, {.after = after, .times = 1});
            const int result = import({"archive"});
            // A failure that was not reached is still armed and could otherwise strike in the
            // checks below.
            releaseCall(call);
            const std::string at = std::string(call) + " after " + std::to_string(after);
            // Either outcome is allowed, but no mixture: success with the backup's description and
            // no event, or failure with an untouched folder and its event. A name such as
            // archive_1 would mean that an unknown kind was taken for a different one.
            EXPECT_THAT(localShareNames(), ElementsAre("archive")) << at;
            EXPECT_STREQ(localShare("archive")->description, result == 0 ? "Closed years" : "") << at;
            EXPECT_EQ(events(), result == 0 ? Texts() : Texts{"3 0x12100132 [archive]"}) << at;
        }
    }
    failCall("BRIKShareIsWinShareGet");
    Json::Value conflicts;
    EXPECT_FALSE(ConfbkpShareConflictList(backup.open(true).get(), conflicts));
    EXPECT_TRUE(conflicts.isNull()) << "no rename is proposed on what is not known";
}

// A restore tells the appliance's own folders from those that a dead run made by their files; a folder whose files
// cannot be looked at can be neither, and fails alone.
TEST_F(ShareImport, AFolderWhoseFilesCannotBeLookedAtFailsAlone) {
    makeShare("vault", kShareEncryption);
    // Fails once, while the restore looks at the files of the local vault; music comes later and
    // finds the call working.
    failCall("BRIKShareEncryptPathGet", {.times = 1});
    EXPECT_EQ(import({"@vault@", "music"}), -1);
    EXPECT_THAT(restored, ElementsAre("music"));
    EXPECT_STREQ(localShare("music")->description, "Músic & podcasts");
    EXPECT_STREQ(localShare("vault")->description, "");
    EXPECT_THAT(events(), ElementsAre("3 0x12100132 [@vault@]"));
    EXPECT_THAT(systemLog(), HasSubstr("share[vault] could not be looked at before the restore"));
}

TEST_F(ShareImport, ATextLongerThanThePlatformHoldsFailsItsFolderAndTouchesNothing) {
    // The limit counts bytes, with the closing zero. é takes two in UTF-8, so 1021 + 2 = 1023
    // still fits into 1024, and one more d makes the 1024 bytes that the log reports for music.
    const std::string longest = std::string(kShareDescriptionSize - 3, 'd') + "é";
    const std::string longName(2000, 'n');
    backup.sql("update confbkp_share_tb set description = '" + longest + "' where share_name = 'photo';" +
               "update confbkp_share_tb set description = '" + longest + "d' where share_name = 'music';" +
               "update confbkp_share_tb set share_name = '" + longName + "' where share_name = 'scans';" +
               "update confbkp_share_nfs_rule_tb set host = '" + std::string(sizeof NFS_OPTION_EXTEND::host, 'h') +
               "'");
    // music is here in another kind, so a good entry would move it to music_1. The length has to
    // be checked before that, or the folder would end up renamed with nothing in its place.
    makeShare("music", kWindows);
    EXPECT_EQ(importAll(true), -1);
    EXPECT_THAT(restored, ElementsAre("archive", "documents", "homes", "NetBackup", "photo", "timemachine", "vault"));
    EXPECT_EQ(localShare("photo")->description, longest);
    EXPECT_THAT(localShareNames(), Contains("music").Times(1));
    EXPECT_THAT(localShareNames(), Not(Contains("music_1")));
    EXPECT_THAT(events(), ElementsAre("3 0x12100132 [music]", "3 0x12100132 [projects]",
                                      "3 0x12100132 [" + longName.substr(0, kShareNameSize) + "]"));
    EXPECT_THAT(systemLog(), testing::AllOf(HasSubstr("The description of share [music] is 1024 bytes long"),
                                            HasSubstr("The host of an NFS rule is 1024 bytes long"),
                                            HasSubstr("The name of a share is 2000 bytes long")));
}

TEST_F(ShareImport, AnNfsRuleWhoseHostWouldAddToItsLineIsLeftOut) {
    const std::string good = "/volume2/projects|192.168.1.0/24|2|1|1|0|1|0|0|0";
    for (const char* host :
         {"* (rw,no_root_squash)", "-o", "10.0.0.0/8,evil", "host\nsecond", "*.office.example", "@staff", "fe80::1"}) {
        becomeFactoryAppliance();
        // The backup is shared by all turns, so the rule of the last turn is removed first. That
        // leaves one row for the select, which then adds exactly one rule.
        backup.sql(std::string("delete from confbkp_share_nfs_rule_tb where host != '192.168.1.0/24';") +
                   "insert into confbkp_share_nfs_rule_tb select share_path, '" + host +
                   "', privilege, root_squash, sync, insecure, sys, krb5, krb5i, krb5p from confbkp_share_nfs_rule_tb");
        ASSERT_EQ(import({"projects"}), 0) << host;
        const Texts rules = Backup::ofRoutine("share").sql("select * from confbkp_share_nfs_rule_tb");
        // A blank, a comma or a line break would end the host within its line, and a leading dash
        // would make it an option. The first four hosts are such cases and are dropped, while the
        // folder and its good rule still come in; the wildcard, the netgroup and the IPv6 address
        // pass.
        const bool isHost = std::string_view(host).find_first_of(" ,\n") == std::string_view::npos && *host != '-';
        if (isHost) {
            EXPECT_THAT(rules, testing::UnorderedElementsAre(
                                   good, "/volume2/projects|" + std::string(host) + "|2|1|1|0|1|0|0|0"));
        } else {
            EXPECT_THAT(rules, ElementsAre(good)) << host;
            EXPECT_THAT(systemLog(), HasSubstr("The host of an NFS rule in the backup is not a host, a network"));
        }
    }
}

TEST_F(ShareImport, AFolderThatTheBackupLacksGetsDefaultSettings) {
    // The backup has no extra, and its photo is not encrypted, so @photo@ is not found either.
    // Both get default settings, hence two default ACLs: the local extra, of another kind, moves
    // to extra_1, and photo is made encrypted, without the description that the backup's photo
    // has.
    standin::removeVolume("/volume1");
    makeShare("extra", 0, "/volume2");
    ASSERT_EQ(import({"extra", "@photo@"}), 0);
    EXPECT_THAT(localShareNames(), ElementsAre("extra", "extra_1", "photo"));
    EXPECT_EQ(localShare("photo")->status, kWindows | kShareEncryption);
    EXPECT_STREQ(localShare("photo")->description, "");
    EXPECT_EQ(BRIKFSGetBTRFSNodatacow("/volume2/extra"), 1);
    EXPECT_THAT(callsOf({"QORVShareDefaultAclSet"}), testing::SizeIs(2));
}

TEST_F(ShareImport, NeverRenameLeavesNamesAndEncryptionAlone) {
    makeShare("extra");
    // Each folder shows something that is left alone: extra stays without the Windows style of the
    // defaults, PROJECTS keeps its spelling and its encryption, and vault, which is not here yet,
    // is created unencrypted and so needs no key. The description of projects still comes from the
    // backup.
    makeShare("PROJECTS", kWindows | kShareEncryption, "/volume2");
    ASSERT_EQ(import({"EXTRA", "projects", "@vault@"}, true), 0);
    EXPECT_THAT(restored, ElementsAre("extra", "PROJECTS", "vault"));
    EXPECT_EQ(localShare("extra")->status, 0);
    EXPECT_STREQ(localShare("projects")->description, "Work in progress");
    EXPECT_EQ(localShare("projects")->status, kWindows | kShareEncryption);
    EXPECT_EQ(localShare("vault")->status, kWindows);
    EXPECT_THAT(callsOf({"QORVShareRename", "QORVNFSRuleExtSetAll", "QORVShareEncKeyFileImport"}), IsEmpty());
}

TEST_F(ShareImport, AFolderIsFittedToTheVolumesThatAreHere) {
    // The volume has 1500 MiB, less than the quota of timemachine in the backup, so the quota is
    // set to 1499, just below the volume's size.
    standin::putVolume({2, kLocationInternal, FsType::Btrfs, 1, 1, "/volume2", 1500 << 20});
    ASSERT_EQ(import({"timemachine"}), 0);
    standin::removeVolume("/volume2");
    // The backup has archive on /volume2, which is gone; the folder goes to the volume that is
    // left rather than fail.
    ASSERT_EQ(import({"archive"}), 0);
    EXPECT_STREQ(localShare("archive")->path, "/volume1/archive");
    EXPECT_THAT(callsOf({"QORVQuotaShareQuotaSet", "QORVFSSetCompression"}),
                ElementsAre("QORVQuotaShareQuotaSet(timemachine, 1499)"));

    failCall("QORVMountVolAllEnum");
    EXPECT_EQ(import({"photo"}), -1);
    EXPECT_THAT(events(), IsEmpty()) << "volumes that cannot be listed are not missing";
    releaseCall("QORVMountVolAllEnum");

    standin::removeVolume("/volume1");
    EXPECT_EQ(import({"photo"}), -1);
    EXPECT_THAT(events(), ElementsAre("3 0x11502008 [All shares]"));
}

TEST_F(ShareImport, AnAclIsKeptOrEmptiedAsTheArchiveBitsSay) {
    const auto storedAcl = [] {
        return Backup::ofRoutine("share").sql("select acl_archive, acl_size from confbkp_share_tb");
    };
    ASSERT_EQ(import({"documents"}), 0);
    // Archive bits of 0 say that the backup holds nothing about an ACL, so the one from the first
    // import stays, with its 17 bytes.
    backup.sql("update confbkp_share_tb set acl_archive = 0, acl = '', acl_size = 0");
    ASSERT_EQ(import({"documents"}), 0);
    EXPECT_THAT(storedAcl(), ElementsAre("24|17"));
    // With a bit set, the empty ACL is a statement of its own and clears the folder's: the size
    // falls from 17 to 0.
    backup.sql("update confbkp_share_tb set acl_archive = 8");
    ASSERT_EQ(import({"documents"}), 0);
    EXPECT_THAT(storedAcl(), ElementsAre("8|0"));
}

std::string aclOf(const char* path) {
    char* bytes = nullptr;
    int size = 0;
    // No ACL and a failed read both give an empty text. The copy needs the size, as an ACL holds a
    // zero byte near its start, and the buffer is the caller's to free.
    if (QORVACLRawGetFromEA(path, kByPath, kAclOwnEntries, &bytes, &size) <= 0) {
        return "";
    }
    const std::string acl(bytes, size);
    free(bytes);
    return acl;
}

// Whatever form an entry takes, it gives none of the system's own accounts a right; what cannot be read as an ACL
// fails the folder and leaves its ACL as it was.
TEST_F(ShareImport, AnAclGivesTheSystemsOwnAccountsNoEntry) {
    constexpr char kPath[] = "/volume1/documents";
    // The first ACL loses the entries of root and http, given by name, group or id, and keeps
    // alice, @staff and uid 1026 in their order. Each of the others has an entry that cannot be
    // read: a number with a letter behind it, a line break, an empty name. Those fail as a whole
    // rather than lose that entry.
    const struct {
        // A view with its length, as a plain C string would end at the zero byte in second place.
        std::string_view given;
        std::string_view kept;  // Empty: the folder fails.
        const char* logged;
    } cases[] = {
        {"\2\0\xff\xfe root:full alice:full http:full @http:full uid:1023:full gid:1023:full uid:0:read @staff:modify "
         "uid:1026:read @root:full"sv,
         "\2\0\xff\xfe alice:full @staff:modify uid:1026:read"sv,
         "The system's own group of id [1023] is not given an entry of the ACL of the folder [documents] from a backup"},
        {"\2\0 uid:1023x:full"sv, "", "QORVACLRawFilter() failed, share=[documents]"},
        {"\2\0 alice:full\nhttp:full"sv, "", "QORVACLRawFilter() failed"},
        {"\2\0 :full"sv, "", "QORVACLRawFilter() failed"},
    };
    for (const auto& [given, kept, logged] : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(given)));
        becomeSampleAppliance();
        ASSERT_EQ(QORVACLRawSetToEA(kPath, kByPath, given.data(), static_cast<int>(given.size())), 0);
        const Backup crafted = Backup::ofRoutine("share");
        const std::string own = "\2\0 bob:read"s;
        // The crafted ACL is already exported and is now replaced by another, so the final state
        // tells a filtered import from one that left the folder alone.
        ASSERT_EQ(QORVACLRawSetToEA(kPath, kByPath, own.data(), static_cast<int>(own.size())), 0);
        const int result =
            QORVConfbkpShareImport(crafted.open(true).get(), List({"documents"}), false, false, restored);
        EXPECT_EQ(result, kept.empty() ? -1 : 0);
        EXPECT_EQ(aclOf(kPath), kept.empty() ? own : kept);
        EXPECT_THAT(systemLog(), HasSubstr(logged));
    }
}

TEST_F(ShareImport, AtTheLimitFoldersAreStillUpdated) {
    makeShare("photo", kWindows);
    // photo is one folder and music makes two, which reaches the limit, so scans is refused. photo
    // comes last and is still updated, as it adds none.
    BRIKCFileSetKeyValue(kDefaultSettings, "maxshares", "2", nullptr);
    EXPECT_EQ(import({"music", "scans", "photo"}), -1);
    EXPECT_THAT(restored, ElementsAre("music", "photo"));
    EXPECT_THAT(events(), ElementsAre("3 0x12100051 [scans]", "3 0x12100132 [scans]"));

    BRIKCFileSetKeyValue(kDefaultSettings, "maxshares", "1", nullptr);
    EXPECT_EQ(import({"photo"}), 0) << "one folder too many";
}

TEST_F(ShareImport, ADamagedFolderTouchesNothingAndDoesNotStopTheOthers) {
    // The statements break one entry each: names that are not plain folder names, ACL sizes that
    // are huge or negative, a missing description, an id that is no number. The damage has to be
    // found before a folder here is touched, so neither a rename nor an update may be called.
    backup.sql(R"(
        update confbkp_share_tb set share_name = '../etc' where share_name = 'archive';
        update confbkp_share_tb set acl_size = 2000000000 where share_name = 'documents';
        update confbkp_share_tb set acl_size = -1 where share_name = 'homes';
        update confbkp_share_tb set share_name = '..' where share_name = 'music';
        update confbkp_share_tb set description = NULL where share_name = 'photo';
        update confbkp_share_privilege_id_tb set id = 'x' where share_name = 'vault')");
    for (const char* name : {"documents", "homes", "photo", "vault"}) {
        makeShare(name);
    }
    EXPECT_EQ(importAll(true), -1);
    EXPECT_THAT(restored, ElementsAre("NetBackup", "projects", "scans", "timemachine"));
    EXPECT_THAT(events(), ElementsAre("3 0x12100132 [../etc]", "3 0x12100132 [documents]", "3 0x12100132 [homes]",
                                      "3 0x12100132 [..]", "3 0x12100132 [photo]", "3 0x12100132 [vault]"));
    EXPECT_EQ(import({"photo"}), -1) << "and is not taken for one that the backup lacks";
    EXPECT_THAT(callsOf({"QORVShareRename", "QORVShareUpdate"}), IsEmpty());
}

TEST_F(ShareImport, WhatStandsInTheWayOfAFolderIsToldToTheAdministrator) {
    // Each folder meets its own obstacle: PHOTO would need a new spelling, which a Vora folder is
    // refused; documents would be moved aside, which the failing call prevents; projects lies on a
    // remote mount. The event with the reason comes first, then 0x12100132 for the folder.
    makeShare("PHOTO", kShareVora | kWindows);
    makeShare("documents");
    makeShare("projects", kWindows);
    standin::setFolderAttribute("/volume1/projects", standin::kMountTypeAttribute, kRemoteMount);
    failCall("QORVShareRename");
    EXPECT_EQ(import({"photo", "documents", "projects"}), -1);
    EXPECT_THAT(events(),
                ElementsAre("3 0x1210012d [photo] [PHOTO] [PHOTO]", "3 0x12100132 [photo]", "3 0x12100056 [documents]",
                            "3 0x12100132 [documents]", "3 0x11502009 [projects]", "3 0x12100132 [projects]"));
}

TEST_F(ShareImport, EveryFailureOfThePlatformIsReported) {
    for (const char* call :
         {"QORVShareGet", "QORVShareEnum", "QORVShareDefaultGet", "QORVShareBinPathGet", "QORVShareCreate",
          "QORVShareUpdate", "QORVShareRename", "QORVGetFSType", "QORVFSSetNodatacow", "QORVFSSetCompression",
          "QORVShareSnapBind", "QORVQuotaShareQuotaSet", "QORVACLArchiveSet", "BRIKCBase64Decode", "QORVACLRawFilter",
          "QORVACLRawSetToEA", "QORVNFSRuleExtSetAll"}) {
        becomeFactoryAppliance();
        // photo can be updated in place and homes has to move aside; with the folders that are new
        // here, one import comes past all the listed calls. A call that was not reached would let
        // the import return 0 and fail the check.
        makeShare("photo", kWindows);
        makeShare("homes");
        failCall(call);
        EXPECT_EQ(importAll(true), -1) << call;
    }
}

TEST_F(ShareImport, AKeyArchiveCannotReachOutsideItsFolder) {
    // The archive reaches out in two ways: its vault is a link to a file elsewhere, and its
    // config_info would replace the member of that name in the backup. The key is refused, and the
    // backup's own config_info stays.
    const std::string forged = newFolder();
    writeFile("/outside/private", "not a key");
    writeFile(forged + "/config_info", "forged");
    ASSERT_EQ(shell("mkdir " + forged + "/.encrypt && ln -s /outside/private " + forged + "/.encrypt/vault").status, 0);
    writeFile(backup.folder() + "/encrypt", contentOf(pack(forged, ".encrypt config_info")));

    EXPECT_EQ(import({"@vault@"}), -1);
    EXPECT_EQ(modeOf(kVaultKey), -1);
    EXPECT_NE(contentOf(backup.folder() + "/config_info"), "forged");
}

TEST_F(ShareImport, AKeyArchiveThatUnpacksBeyondAnyBackupIsRefusedAndLeavesNothing) {
    writeTwoGibibytesOfZeros(backup.folder() + "/encrypt", ".encrypt/vault");
    // Taken before the import, to show that a refused unpacking leaves neither a key folder nor a
    // part of a key beside the backup's members.
    const Texts members = namesIn(backup.folder());
    standin::startJournal();
    EXPECT_EQ(import({"@vault@"}), -1);
    EXPECT_THAT(callsOf({"QORVShareEncKeyFileImport"}), IsEmpty()) << "the unpacking stops before";
    EXPECT_EQ(modeOf(kVaultKey), -1);
    EXPECT_EQ(namesIn(backup.folder()), members);
}

TEST_F(ShareImport, AKeyLargerThanAnyKeyIsNotInstalled) {
    const std::string forged = newFolder();
    // One byte over the limit: 65536 + 1 = 65537.
    writeFile(forged + "/.encrypt/vault", std::string(kLargestShareKey + 1, 'k'));
    writeFile(backup.folder() + "/encrypt", contentOf(pack(forged, ".encrypt")));
    standin::startJournal();
    EXPECT_EQ(import({"@vault@"}), -1);
    EXPECT_THAT(callsOf({"QORVShareEncKeyFileImport"}), IsEmpty());
    EXPECT_EQ(modeOf(kVaultKey), -1);
    EXPECT_THAT(systemLog(), HasSubstr("The key of a shared folder"));
}

TEST_F(ShareImport, AKeyArchiveDecidesNoOwnerModeOrSetIdBit) {
    const std::string forged = newFolder();
    writeFile(forged + "/.encrypt/vault", "the backup's key", 04755);
    // What the archive carries differs from what is wanted: a set-id bit, the owner 4321 and
    // folders open to everyone. Packing . adds an entry for the top folder as well, which would
    // change the mode of the backup's folder if it were applied.
    ASSERT_EQ(shell("chmod 0777 " + forged + ' ' + forged + "/.encrypt").status, 0);
    writeFile(backup.folder() + "/encrypt", contentOf(pack(forged, "--owner=4321 --group=4321 .")));
    const int folderMode = modeOf(backup.folder());

    ASSERT_EQ(import({"@vault@"}), 0);
    EXPECT_EQ(contentOf(kVaultKey), "the backup's key");
    EXPECT_EQ(modeOf(kVaultKey), 0600);
    const std::string unpacked = backup.folder() + "/.encrypt";
    EXPECT_EQ(shell("stat -c %u:%g " + std::string(kVaultKey) + ' ' + unpacked + "/vault").out, "0:0\n0:0\n");
    EXPECT_EQ(modeOf(backup.folder()), folderMode);
    EXPECT_EQ(modeOf(unpacked), 0700);
    EXPECT_EQ(modeOf(unpacked + "/vault"), 0600);
}

// Without its key, an encrypted folder could never be opened. A backup that holds none for it changes nothing of the
// folder.
TEST_F(ShareImport, AnEncryptedFolderCountsOnlyWithItsKey) {
    makeShare("vault", kShareEncryption | kShareEncrypted);
    writeFile(kVaultKey, "the appliance's own key", 0600);
    const std::string archive = backup.folder() + "/encrypt";
    // Read before the removal, as the second half puts the archive back.
    const std::string keys = contentOf(archive);
    std::filesystem::remove(archive);
    // The local vault is locked and has its own key. The import has to notice that the backup
    // holds none before it moves the folder aside; otherwise vault_1 would be among the names.
    EXPECT_EQ(import({"@vault@", "photo"}), -1);
    EXPECT_THAT(restored, ElementsAre("photo"));
    EXPECT_THAT(localShareNames(), ElementsAre("photo", "vault"));
    EXPECT_EQ(contentOf(kVaultKey), "the appliance's own key");
    EXPECT_THAT(events(), ElementsAre("3 0x12100132 [@vault@]"));

    writeFile(archive, keys);
    // Now the backup has the key, but it cannot be installed. By then the local folder has moved
    // aside and its key has gone with it to vault_1, so the failure does not lose it.
    failCall("QORVShareEncKeyFileImport");
    const RestoreOutcome outcome = restore(backup.archive(), {.services = {"user", "group"}, .shares = {"@vault@"}});
    EXPECT_THAT(outcome.failedServices, ElementsAre("share"));
    EXPECT_THAT(events(), Contains("3 0x12100132 [@vault@]"));
    EXPECT_EQ(contentOf("/usr/qorv/etc/.encrypt/vault_1"), "the appliance's own key");
}

// What the folders are, as their export and their keys show them.
Texts foldersHere() {
    const Backup exported = Backup::ofRoutine("share");
    Texts state = localShareNames();
    for (const std::string table : {"confbkp_share_tb", "confbkp_share_privilege_id_tb", "confbkp_share_nfs_rule_tb"}) {
        std::ranges::copy(exported.sql("select * from " + table), std::back_inserter(state));
    }
    for (const std::string& key : namesIn(kKeys)) {
        state.push_back(key + ": " + contentOf(std::string(kKeys) + '/' + key));
    }
    return state;
}

// A folder that the dead run made, or moved a folder aside for, is no folder of the appliance's own: run again, the
// restore writes it as a clean one makes it, with its key and its file-system attributes, and moves nothing aside
// twice.
TEST_F(ShareImport, ARestoreRunAgainAfterADeathGivesWhatACleanOneGives) {
    const std::string archive = backup.archive();
    // The locked vault has to move aside for the backup's, so a second move in the repeated run
    // would show as a further name and key.
    const auto becomeStart = [] {
        becomeFactoryAppliance();
        makeShare("vault", kShareEncryption | kShareEncrypted);
        writeFile(kVaultKey, "the appliance's own key", 0600);
    };
    // Each pair names the call at which the run dies. The first choice has no overwrite: there a
    // half-made folder taken for the appliance's own would be passed over and stay unfinished. The
    // last asks for a folder that the backup lacks and so covers the default settings.
    const std::pair<const char*, RestoreChoice> deaths[] = {
        {"QORVFSSetCompression", {.services = {"user", "group", "share"}}},
        {"QORVFSSetNodatacow", {.services = {"user", "group", "share"}, .overwrite = true}},
        {"QORVShareEncKeyFileImport", {.services = {"user", "group", "share"}, .overwrite = true}},
        {"QORVShareDefaultAclSet", {.shares = {"extra"}}},
    };
    for (const auto& [call, choice] : deaths) {
        becomeStart();
        ASSERT_EQ(restore(archive, choice).result, ConfigRestore::kOk) << call;
        const Texts clean = foldersHere();

        // The start is built again, so that the second restore finds what the dead run left and
        // nothing of the clean one.
        becomeStart();
        restoreDyingAt(archive, choice, call);
        ASSERT_EQ(restore(archive, choice).result, ConfigRestore::kOk) << call;
        EXPECT_EQ(foldersHere(), clean) << call;
    }
}

TEST_F(ShareImport, ThePhotoPackageHearsOfItsFolderAfterASuccess) {
    constexpr char kHook[] = "/var/packages/Pixelarchive/target/bin/qorvphoto_acl";
    // A run of the hook adds one line with its arguments and the folders of /volume1; as the
    // listing is not quoted, echo joins it into that line.
    writeFile(kHook, "#!/bin/sh\necho \"$@\" $(ls /volume1) >>/tmp/hook\n", 0755);
    const std::string archive = backup.archive();

    ASSERT_EQ(restore(archive, {.shares = {"scans"}}).result, ConfigRestore::kOk);
    // photo was asked for, but a/b fails, and one failed folder is enough to keep the hook from
    // being called.
    ASSERT_THAT(restore(archive, {.shares = {"photo", "a/b"}}).failedServices, ElementsAre("share"));
    EXPECT_EQ(contentOf("/tmp/hook"), "");

    ASSERT_EQ(restore(archive, {.shares = {"Photo"}}).result, ConfigRestore::kOk);
    // The pattern has to match the whole file, so the hook ran once over all three restores.
    EXPECT_THAT(contentOf("/tmp/hook"), testing::MatchesRegex("--share_set_post [^\n]*Photo[^\n]*\n"));
}

TEST_F(ShareImport, InAnOldStreamPrivilegesFollowAUserWhoWasRenamed) {
    // http is an ordinary user of this stream, but the name belongs to the system's own account
    // here, so the user is restored as http_1 and the denial follows. nobody is not among the
    // stream's users and gets no right.
    const std::string folder = folderWithStream(
        streamOf(plainUsersRecord({"dora", "http"}) + sharesRecord({oldShare("attic", "dora,nobody", "http")})));
    ASSERT_EQ(restore(folder, {.services = {"user", "share"}, .overwrite = true}).result, ConfigRestore::kOk);
    EXPECT_STREQ(localShare("attic")->path, "/volume2/attic");
    EXPECT_STREQ(localShare("attic")->rwList, "dora");
    EXPECT_STREQ(localShare("attic")->denyList, "http_1");
}

}  // namespace
