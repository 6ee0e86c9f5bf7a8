#include <climits>
#include <memory>

#include <qorv/acl.h>
#include <qorv/bandwidth.h>
#include <qorv/filesystem.h>
#include <qorv/nfs_rule.h>
#include <qorv/quota.h>
#include <qorv/share.h>
#include <standin/files.h>

#include "seed.h"

namespace image {
namespace {

using Share = std::unique_ptr<_tag_QORVSHARE, decltype(&QORVShareFree)>;

constexpr uid_t kAlice = 1026;
constexpr uid_t kBob = 1027;
constexpr gid_t kStaff = 65536;
constexpr gid_t kMedia = 65537;
constexpr int kWindows = kShareAclMode | kShareWindowsStyle;

struct Folder {
    std::string name;
    std::string volume;
    std::string description;
    int status;
    std::string readWrite;
    std::string readOnly;
    std::string denied;
    bool isHidden = false;
};

void createFolders() {
    Folder folders[] = {
        {"homes", "/volume1", "Home folders", kWindows, "@administrators"},
        {"photo", "/volume1", "Pictures", kWindows, "alice,@media", "carol"},
        {"NetBackup", "/volume1", "Network backups", kWindows, "@administrators"},
        {"documents", "/volume1", "The office's papers", kWindows, "alice,@staff", "@users", "carol"},
        {"scans", "/volume1", "", 0, "bob", "", "", true},
        {"projects", "/volume2", "Work in progress", kWindows | kShareSnapshotBrowsing, "alice,bob,@staff"},
        {"timemachine", "/volume2", "Backups of laptops", kWindows, "bob"},
        {"music", "/volume2", "Músic & podcasts", 0, "@media", "@users"},
        {"archive", "/volume2", "Closed years", kWindows, "", "@staff"},
        {"vault", "/volume2", "Contracts", kWindows | kShareEncryption | kShareEncrypted, "alice", "", "bob"},
    };
    for (Folder& folder : folders) {
        std::string path = folder.volume + '/' + folder.name;
        const _tag_QORVSHARE share{.name = folder.name.data(),
                                   .description = folder.description.data(),
                                   .path = path.data(),
                                   .denyList = folder.denied.data(),
                                   .rwList = folder.readWrite.data(),
                                   .roList = folder.readOnly.data(),
                                   .browseable = !folder.isHidden,
                                   .status = folder.status,
                                   .encKeyLen = 32};
        must(QORVShareCreate(&share, 0));
    }
}

Share shareNamed(const char* name) {
    _tag_QORVSHARE* share = nullptr;
    must(QORVShareGet(name, &share));
    return {share, QORVShareFree};
}

void setAcl(const char* path, std::string_view bytes) {
    must(QORVACLArchiveSet(path, kByPath, 0x18));
    must(QORVACLRawSetToEA(path, kByPath, bytes.data(), static_cast<int>(bytes.size())));
}

void configureFolders() {
    using namespace std::string_view_literals;
    setAcl("/volume1/documents", "\2\0\xff\xfe staff:modify"sv);
    setAcl("/volume2/@vault@", "\2\0 alice:full"sv);
    must(QORVACLSetMaxACECount(400));

    NFS_OPTION_EXTEND office{.host = "192.168.1.0/24", .privilege = 2, .root_squash = 1, .sync = 1, .sys = 1};
    const NFS_RULE_EXTEND rules{"/volume2/projects", &office};
    must(QORVNFSRuleExtSetAll(rules.path, &rules));

    must(QORVFSSetNodatacow("/volume2/timemachine"));
    must(QORVFSSetCompression("/volume2/archive"));

    char keyFile[PATH_MAX];
    must(QORVShareEncKeyFileGet(shareNamed("vault").get(), keyFile, sizeof keyFile));
    must(standin::writeFile(keyFile, "OpenSesame-the-key-of-the-vault", 0600));
}

void setQuotas() {
    QORVVOLInfo volume{};
    must(QORVMountVolInfoGet("/volume1", &volume));
    must(QORVQuotaUsrQuotaSet(&volume, kAlice, 51200));
    must(QORVQuotaUsrQuotaSet(&volume, kBob, 10240));
    must(QORVQuotaGrpQuotaSet(&volume, kStaff, 204800));

    const Share projects = shareNamed("projects");
    must(QORVQuotaUsrQuotaSet(projects.get(), kAlice, 20480));
    must(QORVQuotaGrpQuotaSet(projects.get(), kMedia, 4096));
    must(QORVQuotaShareQuotaSet(shareNamed("timemachine").get(), 512000));
}

void setBandwidthLimits() {
    const QORVAccountBandwidth limits[] = {
        {.id = kBob, .state = 1, .protocol = 4, .owner = BandwidthOwner::User, .uploadRate = 500, .downloadRate = 2000},
        {.id = kMedia,
         .state = 3,
         .protocol = 2,
         .owner = BandwidthOwner::Group,
         .uploadRate = 100,
         .downloadRate = 200,
         .uploadRate2 = 300,
         .downloadRate2 = 400,
         .schedulePlan = "000000001111111122222222"},
    };
    for (const QORVAccountBandwidth& limit : limits) {
        must(QORVBandwidthConfSetByID(&limit));
    }
}

void sample() {
    createFolders();
    configureFolders();
    setQuotas();
    setBandwidthLimits();
}

const Seed kSeed(Stage::Shares, nullptr, sample);

}  // namespace
}  // namespace image
