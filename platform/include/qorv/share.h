// Shared folders. Names are matched without regard to letter case. Unless said otherwise, a negative result is a
// failure; a folder that does not exist gives the error kErrNoSuchShare.
#pragma once

#include <cstddef>

#include <qorv/strings.h>

/// A name has at most so many characters, and fits a buffer of that size.
inline constexpr int kShareNameCharacters = 32;
inline constexpr size_t kShareNameSize = 492;
/// A description fits a buffer of that size; a longer one is refused with kErrBadArgument.
inline constexpr size_t kShareDescriptionSize = 1024;

/// Bits of a folder's status word.
inline constexpr int kShareEncrypted = 0x1;   ///< An encryption folder that is not mounted.
inline constexpr int kShareEncryption = 0x2;  ///< Its files are stored encrypted.
inline constexpr int kShareAutoDecrypt = 0x4;
inline constexpr int kShareAclMode = 0x80;
inline constexpr int kShareReadOnly = 0x400;
inline constexpr int kShareWindowsStyle = 0x800;
inline constexpr int kShareForbidden = 0x1000;
inline constexpr int kShareSnapshotBrowsing = 0x2000;
inline constexpr int kShareVora = 0x8000;
inline constexpr int kShareZ9 = 0x10000;

/// Selections for QORVShareEnum.
inline constexpr int kSharesToBackUp = 0x2B09;
inline constexpr int kSharesOfEveryKind = 0x2F07;
inline constexpr int kSharesThatCountToLimit = 0x2F01;
inline constexpr int kSharesWithQuotas = 0x2307;

/// The three lists separate accounts by "," and write a group as "@" and its name. The platform keeps a right with its
/// account, not its name: a renamed account keeps its rights, and a list that names no account is refused with the
/// error of a missing user or group.
struct _tag_QORVSHARE {
    char* name;
    char* description;
    char* path;
    char* denyList;
    char* rwList;
    char* roList;
    int fType;
    int browseable;
    int ftpPrivilege;
    int status;
    int reserved;
    int encKeyLen;
};

struct BRIKShareFilter {
    int (*skips)(_tag_QORVSHARE* share);  ///< 0 for a folder that is wanted.
    void* reserved;
};

extern "C" {

/// The record is released with QORVShareFree, which frees each of its texts.
int QORVShareGet(const char* name, _tag_QORVSHARE** share);
/// A new record with the name and path of the model, and the default of every other setting.
int QORVShareDefaultGet(const _tag_QORVSHARE* model, _tag_QORVSHARE** share);
void QORVShareFree(_tag_QORVSHARE* share);

/// All append names to the list and give their number.
int QORVShareEnum(BRIKSZLIST** names, int selection);
int QORVShareEnumByMntPathAndEnumType(BRIKSZLIST** names, const char* mountPath, int selection);
int BRIKShareEnum(BRIKSZLIST** names, BRIKShareFilter filter);

/// The path must be the name under the share folder of a writable volume. A name that is taken is kErrExists.
int QORVShareCreate(const _tag_QORVSHARE* share, int flags);
int QORVShareDefaultShareCreate(const char* name, const char* path, int flags);
/// Stores the settings of a folder that exists; its path cannot change.
int QORVShareUpdate(const _tag_QORVSHARE* share);
/// Files, key and settings go with the folder. An encryption folder must not be mounted.
int QORVShareRename(const char* name, const char* newName);
/// Non-zero when the folder exists and its files can be reached.
int BRIKShareIsAccessible(const char* name);
/// A new list, which the caller frees, of those entries that name an account of this system. NULL on failure.
char* BRIKShareGetValidUGList(const char* list);

/// Makes the link under /var/services through which a service finds its folder.
int QORVShareServiceLinkSet(const char* name, const char* path);
/// Gives the mount path of the volume on which the service's folder is best made; a result below 1 is a failure.
int QORVVolumeServiceVolumeDecide(const char* service, char* mountPath, size_t size);

/// The flags of a record in memory. A getter gives 1 or 0 in *on.
int BRIKShareIsEncryptionGet(const _tag_QORVSHARE* share, int* on);
int BRIKShareIsEncryptedGet(const _tag_QORVSHARE* share, int* on);
int BRIKShareIsAutoDecryptGet(const _tag_QORVSHARE* share, int* on);
int BRIKShareIsReadOnlyGet(const _tag_QORVSHARE* share, int* on);
int BRIKShareIsWinShareGet(const _tag_QORVSHARE* share, int* on);
int BRIKShareIsClusterGet(const _tag_QORVSHARE* share, int* on);  ///< A Vora folder.
int BRIKShareIsZ9Share(const _tag_QORVSHARE* share, int* on);
int BRIKShareACLStatusGet(const _tag_QORVSHARE* share, int* on);
int BRIKShareSnapshotBrowsingStatusGet(const _tag_QORVSHARE* share, int* on);
int BRIKShareIsEncryptionSet(_tag_QORVSHARE* share, int on);
int BRIKShareIsEncryptedSet(_tag_QORVSHARE* share, int on);
int BRIKShareIsAutoDecryptSet(_tag_QORVSHARE* share, int on);
int BRIKShareIsReadOnlySet(_tag_QORVSHARE* share, int on);
int BRIKShareIsForbiddenSet(_tag_QORVSHARE* share, int on);
int BRIKShareIsClusterSet(_tag_QORVSHARE* share, int on);
int BRIKShareSnapshotBrowsingStatusSet(_tag_QORVSHARE* share, int on);
const char* BRIKSharePathGet(const _tag_QORVSHARE* share);

/// Shows or hides the folder's snapshots; kErrNotSupported on a file system that has none.
int QORVShareSnapBind(const _tag_QORVSHARE* share);
int QORVShareSnapUnbind(const _tag_QORVSHARE* share);

/// Non-zero for a name between two "@", as the data folder of an encryption folder has.
int IsEncryptionShareName(const char* name);
/// Where the encryption folder at the path keeps its data.
int BRIKShareEncryptPathGet(const char* path, char* out, size_t size);
/// Non-zero on failure.
int QORVShareEncShareUnmount(const char* name);
/// The path of the folder's key file.
int QORVShareEncKeyFileGet(const _tag_QORVSHARE* share, char* out, size_t size);
int QORVShareEncKeyFileImport(const char* keyPath, int autoDecrypt, const _tag_QORVSHARE* share);
int QORVShareEncKeyFileUnlink(const _tag_QORVSHARE* share);
}
