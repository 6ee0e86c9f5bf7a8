/*
 * Opens a backup folder as a handle, reads the older stream format record by record, and finds,
 * filters and clears folders for temporary data. ConfBkpAllocV3 needs no stream file, while
 * ConfBkpAllocV1V2 opens one and leaves its offset just past the header. From there
 * ConfBkpGetNextFd walks the records in order, since the stream's offset, one temporary body file
 * and a damage flag are shared through the handle. Functions with a try block turn exceptions into
 * a null pointer or -1.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include <qorv/system.h>

#include <qorvconf-backup/record_stream.h>
#include <qorvconf-backup/utility.h>

#include "confbkp_handle.h"
#include "run/sweeps.h"
#include "util/backup_path.h"
#include "util/features.h"
#include "util/file.h"
#include "util/system.h"

using namespace confbkp;

namespace {

// The database may be missing, but must be the backup's own. So must the files that sqlite looks for beside it: it
// would replay a journal, and delete whatever file that names.
Handle openBackup(const char* dir, const std::string& databaseFile, int overwrite) {
    // Looked up even for a null dir, hence orEmpty(). The lambda below takes dir as it is, and may
    // do so only because the !dir test in isSound stops before calling it.
    const BackupEntry database = findInBackup(orEmpty(dir), databaseFile);
    const auto hasSideFile = [&](const char* suffix) { return !findInBackup(dir, databaseFile + suffix).isAbsent(); };
    // A null dir passes as sound so that QORVConfbkpOpen() rejects it and the failure is logged in
    // one place. Anything but a clear absence of a side file refuses the backup.
    const bool isSound = !dir || (!database.isRefused() && !hasSideFile("-journal") && !hasSideFile("-wal"));
    Handle h(isSound ? QORVConfbkpOpen(dir, database.path.c_str()) : nullptr);
    if (!h) {
        LOG_ERROR("QORVConfbkpOpen() Failed");
        return nullptr;
    }
    h->isOverwrite = overwrite;
    return h;
}

bool openStreamFiles(_tag_qorv_confbkp& h) {
    h.v1fdStream = FileDescriptor(open(findInBackup(h.szDirPath, kStreamFile).path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!h.v1fdStream) {
        LOG_ERROR("fail to open import file [%s], errno = %d ", (h.szDirPath + '/' + kStreamFile).c_str(), errno);
        return false;
    }
    // mkostemp() replaces the X's in place, so the handle keeps the real name of the file
    // afterwards. The file is created inside the backup folder, which must therefore be writable.
    h.szV1TmpPath = h.szDirPath + "/XXXXXX";
    h.v1fdHandle = FileDescriptor(mkostemp(h.szV1TmpPath.data(), O_CLOEXEC));
    if (!h.v1fdHandle) {
        LOG_ERROR("mkstemp() failed, errno=[%d/%m]", errno);
        return false;
    }
    return true;
}

bool seekToStart(int body) {
    if (lseek(body, 0, SEEK_SET) != 0) {
        LOG_ERROR("seek pConfbkp->v1fdHandle to begining error.");
        return false;
    }
    return true;
}

// Afterwards the file holds this body alone, so no reader can run on into an earlier one.
bool copyBody(int stream, int body, size_t size) {
    // The body is copied in blocks, and size is lowered before each read so that it says whether
    // more follows. For 2500 bytes the blocks are 1024, 1024 and 452, and the stages in the log 1,
    // 1 and 2. A size of 0 skips the loop and leaves an empty file, which is a success.
    constexpr size_t kBlockSize = 1024;
    if (ftruncate(body, 0) != 0 || !seekToStart(body)) {
        return false;
    }
    while (size > 0) {
        const size_t wanted = std::min(size, kBlockSize);
        size -= wanted;
        const int stage = size > 0 ? 1 : 2;
        const auto block = readUpTo(stream, wanted);
        // A short block means that the stream ended inside the record, so the copy fails rather
        // than pass on a truncated body.
        if (!block || block->size() != wanted) {
            LOG_ERROR("read fdin failed %d", stage);
            return false;
        }
        if (!writeAll(body, *block)) {
            LOG_ERROR("write pConfbkp->v1fdHandle failed %d", stage);
            return false;
        }
    }
    // Writing left the offset at the end; whoever reads the descriptor next expects the body from
    // its first byte.
    return seekToStart(body);
}

// The temporary folder of a mounted volume.
bool temporaryFolderOf(const char* mountPath, char* out, size_t size) {
    if (QORVIBlPathMounted(mountPath) != 1) {
        return false;
    }
    char shareBin[PATH_MAX] = "";
    if (QORVShareBinPathGet(mountPath, shareBin, sizeof shareBin) < 0) {
        LOG_ERROR("get sharebin on [%s] error", mountPath);
        return false;
    }
    if (QORVShareTmpPathGet(shareBin, out, size) < 0) {
        LOG_PLATFORM_ERROR("QORVShareTmpPathGet() failed, szSharebinPath=[%s]", shareBin);
        return false;
    }
    return true;
}

bool temporaryFolderOn(const char* mountPath, char* out, size_t size, int needMiB) {
    // The space check goes first because it answers -1 for a null path, so access() is never given
    // one. Volumes that are full or read-only are passed over before the lookups that log errors.
    return QORVBkpHasEnoughSpace(mountPath, needMiB) == 0 && access(mountPath, W_OK) == 0 &&
           temporaryFolderOf(mountPath, out, size);
}

// Here link is the address of the pointer that leads to the current node, be it the caller's head
// or a pNext, so dropping the first node needs no special case. With A, B, C and B unwanted, link
// moves to A's pNext, that pointer is set to C, and link stays put so that C is tested next.
int keepVolumes(tag_QORVVOLINFOLIST** link, bool (*isWanted)(const QORVVOLInfo&)) {
    while (link && *link) {
        if (isWanted((*link)->info)) {
            link = &(*link)->pNext;
        } else {
            // Owns the one node being dropped. Its pNext is emptied by the exchange before the
            // owner goes out of scope, so that releasing it cannot take the rest of the list
            // along.
            const VolumeList dropped(*link);
            *link = std::exchange(dropped->pNext, nullptr);
        }
    }
    return 0;
}

// Declared ahead because removeEntry() and removeFolder() call each other, once for each level of
// nesting.
bool removeFolder(const std::string& folder);

bool removeEntry(const std::string& path, const struct stat& status) {
    if (S_ISDIR(status.st_mode)) {
        return removeFolder(path);
    }
    if (unlink(path.c_str()) != 0) {
        LOG_ERROR("unlink %s failed.", path.c_str());
        return false;
    }
    return true;
}

bool removeFolder(const std::string& folder) {
    const auto names = listFolder(folder);
    if (!names) {
        LOG_ERROR("opendir %s failed.", folder.c_str());
        return false;
    }
    for (const std::string& name : *names) {
        const std::string path = folder + '/' + name;
        struct stat status {};
        // lstat() does not follow symbolic links, so a link to a folder is itself unlinked and the
        // folder it points to keeps its contents.
        if (lstat(path.c_str(), &status) != 0) {
            LOG_ERROR("stat %s failed.", path.c_str());
            return false;
        }
        if (!removeEntry(path, status)) {
            return false;
        }
    }
    // rmdir() takes only an empty folder, so this must follow the loop. A failure earlier on
    // returns at once and leaves the folder partly emptied.
    if (rmdir(folder.c_str()) != 0) {
        LOG_ERROR("Remove %s failed, err=[%d/%m]", folder.c_str(), errno);
        return false;
    }
    return true;
}

}  // namespace

// Builds the sorted list of services to restore, which the caller then owns. Account services
// bring others with them: "user" and "ftp" also yield volume_quota, app_bandwidth and, unless its
// support is absent, app_privilege. The kExactlyTheseServices entry is a marker that suppresses
// these additions and is itself left out of the result.
BRIKSZLIST* ServiceListAlloc(BRIKSZLIST* requested) try {
    StringList services;
    for (const std::string name : itemsOf(requested)) {
        if (name != kExactlyTheseServices) {
            services.push(name);
        }
    }
    const bool hasAccounts =
        contains(requested, "user") || contains(requested, "group") || contains(requested, "workgroup_domain_ldap");
    if (hasAccounts && !contains(requested, kExactlyTheseServices)) {
        services.push("volume_quota");
        // Where that cannot be told, the import asks again and fails the service.
        if (!isSupported("support_app_privilege").isAbsent()) {
            services.push("app_privilege");
        }
        services.push("app_bandwidth");
    }
    BRIKCSzListSortItems(services.get(), kSortExact);
    return services.release();
} catch (...) {
    return failOnException(nullptr);
}

_tag_qorv_confbkp* ConfBkpAllocV3(const char* dir, BRIKSZLIST* services, int overwrite) try {
    Handle h = openBackup(dir, kDatabaseFile, overwrite);
    if (!h) {
        return nullptr;
    }
    h->szUserTable = "confbkp_user_tb";
    h->szGroupTable = "confbkp_group_tb";
    // A null list leaves pRstServiceList unset and is no error, unlike a list that could not be
    // built.
    if (services) {
        h->pRstServiceList.reset(ServiceListAlloc(services));
        if (!h->pRstServiceList) {
            LOG_ERROR("ServiceListAlloc() failed");
            return nullptr;
        }
    }
    return h.release();
} catch (...) {
    return failOnException(nullptr);
}

// Consumes the four magic bytes and two 32-bit words, category and option, so that on success the
// offset stands at the first record.
bool confbkp::readStreamHeader(int stream) {
    constexpr std::string_view kMagic = "QORV";
    constexpr int32_t kConfigurationCategory = 1;

    // A failed read becomes an empty string, so the length test below covers both errors and a
    // stream that is too short.
    const std::string magic = readUpTo(stream, kMagic.size()).value_or("");
    if (magic.size() != kMagic.size()) {
        LOG_ERROR("fail to read magic %d", errno);
        return false;
    }
    if (magic != kMagic) {
        LOG_ERROR("wrong magic [%s]", magic.c_str());
        return false;
    }
    int32_t word = 0;
    if (QORVSysbkpRawIntRead(stream, &word, sizeof word) != sizeof word) {
        LOG_ERROR("fail to read category %d", errno);
        return false;
    }
    if (word != kConfigurationCategory) {
        LOG_ERROR("wrong category [%ld]", long{word});
        return false;
    }
    // The option's value is not used, but it has to be read to move the offset past it.
    if (QORVSysbkpRawIntRead(stream, &word, sizeof word) != sizeof word) {
        LOG_ERROR("fail to read option %d", errno);
        return false;
    }
    return true;
}

_tag_qorv_confbkp* ConfBkpAllocV1V2(const char* dir, int overwrite) try {
    Handle h = openBackup(dir, kUserDatabaseFile, overwrite);
    if (!h || !openStreamFiles(*h) || !readStreamHeader(h->v1fdStream.get())) {
        return nullptr;
    }
    // The stream file is required in this format and the database is not, so the table names are
    // set only when there are tables to query.
    if (h->db) {
        h->szUserTable = "user_id_tb";
        h->szGroupTable = "group_id_tb";
    }
    return h.release();
} catch (...) {
    return failOnException(nullptr);
}

int ConfBkpGetNextFd(_tag_qorv_confbkp* h, long* id) try {
    if (!checkArgument(h, "((void *)0) != pConfBkp") || !checkArgument(id, "NULL != pId") || h->v1IsDamaged) {
        return -1;
    }
    h->v1IsDamaged = true;  // Until the record has proved whole, or the stream has ended cleanly.
    struct {
        int32_t id, version, totalbytes;
    } header{};
    if (const ssize_t count = QORVSysbkpRawIntRead(h->v1fdStream.get(), &header, sizeof header); count <= 0) {
        // The end of the stream and a read error both return -1, and this flag tells them apart:
        // false for a count of 0, true for a negative one. While it is true, a further call stops
        // at the first check, as the offset may no longer sit at the start of a record.
        h->v1IsDamaged = count < 0;
        return -1;
    }
    *id = header.id;
    // The id and version are handed over before the body is known to be good, so they count only
    // when the result is 0.
    h->v1Version = header.version;
    // Must come before copyBody(), whose size is unsigned: -1 would turn into an enormous length.
    if (header.totalbytes < 0) {
        LOG_ERROR("totalbytes=[%d] < 0", header.totalbytes);
        return -1;
    }
    h->v1IsDamaged = !copyBody(h->v1fdStream.get(), h->v1fdHandle.get(), header.totalbytes);
    return h->v1IsDamaged ? -1 : 0;
} catch (...) {
    return failOnException(-1);
}

int QORVBkpHasEnoughSpace(const char* path, int needMiB) {
    constexpr int kMebibyteShift = 20;
    struct statvfs space {};
    if (!path || statvfs(path, &space) != 0) {
        return -1;
    }
    // The product is widened to 64 bits, cut down to whole MiB and must exceed the need. With
    // 4096-byte blocks, 25855 free ones give 100 MiB and fail a need of 100, while 25856 give 101
    // and pass. cmp_greater() keeps a negative need from being converted to a huge unsigned
    // number.
    return std::cmp_greater((uint64_t{space.f_frsize} * space.f_bavail) >> kMebibyteShift, needMiB) ? 0 : -1;
}

int QORVBkpFindAvailSpace(char* out, size_t size, int needMiB) {
    if (!checkArgument(out, "NULL != szPath")) {
        return -1;
    }
    // Without a list of the volumes, /tmp still serves.
    const auto volumes = mountedVolumes();
    // The first volume that qualifies wins, in list order, even if a later one has more room.
    for (const auto* volume = volumes ? volumes->get() : nullptr; volume; volume = volume->pNext) {
        if (temporaryFolderOn(volume->info.mountPath, out, size, needMiB)) {
            return 0;
        }
    }
    if (QORVBkpHasEnoughSpace("/tmp", needMiB) != 0) {
        LOG_ERROR("/tmp has no enough space");
        // Set after logging, which could change errno itself.
        errno = ENOSPC;
        return -1;
    }
    assignText({out, size}, "/tmp");
    return 0;
}

// Lists candidate folders without testing space or write access, unlike QORVBkpFindAvailSpace(),
// so a volume that has filled up since it was chosen still appears.
std::vector<std::string> confbkp::temporaryRoots() {
    std::vector<std::string> roots;
    const auto volumes = mountedVolumes();
    for (const auto* volume = volumes ? volumes->get() : nullptr; volume; volume = volume->pNext) {
        if (char root[PATH_MAX] = ""; temporaryFolderOf(volume->info.mountPath, root, sizeof root)) {
            roots.emplace_back(root);
        }
    }
    roots.emplace_back("/tmp");
    return roots;
}

int ConfBkpVolumeWritableFilter(tag_QORVVOLINFOLIST** head) {
    return keepVolumes(head, [](const QORVVOLInfo& volume) { return volume.isUsable && volume.isWritable; });
}

int ConfBkpVolumeFSFilter(tag_QORVVOLINFOLIST** head) {
    return keepVolumes(head, [](const QORVVOLInfo& volume) {
        return volume.fsType == FsType::Ext3 || volume.fsType == FsType::Ext4 || volume.fsType == FsType::Btrfs;
    });
}

int ConfBkpRemoveAll(const char* path) try {
    if (!checkArgument(path, "NULL != szPath")) {
        return -1;
    }
    struct stat status {};
    // A path that does not exist counts as removed, so the call can be repeated. A path that is
    // itself a symbolic link loses only the link.
    return lstat(path, &status) != 0 || removeEntry(path, status) ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}
