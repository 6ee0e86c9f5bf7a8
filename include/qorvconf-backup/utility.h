// Folders, archives, free space, programs and names.
#pragma once

#include <cstddef>

#include <qorv/strings.h>
#include <qorv/volume.h>

#include <qorvconf-backup/api.h>

extern "C" {

/// Makes sure that dir is a folder. Only its last level is made, with mode 0700.
QORVCONF_API int ConfBkpCreateDir700(const char* dir);
/// Removes the path and all beneath it, following no link. A path that does not exist is a success.
QORVCONF_API int ConfBkpRemoveAll(const char* path);

/// Packs srcPath, which must hold a "/", into an xz-compressed tar archive. The same files give the same bytes.
/// An archive that exists is replaced only by a complete one, and keeps its mode; a new one gets mode 0600.
QORVCONF_API int ConfBkpTarDir(const char* srcPath, const char* destTar);
/// Unpacks an archive into targetDir, a folder that the caller made for it. Nothing in the archive decides an owner, a
/// set-id bit or a folder's mode: targetDir keeps its own, every folder beneath it ends up 0700, files belong to the
/// caller and are writable only by their owner, and devices, pipes and sockets are removed. Links stay, for the
/// readers to refuse.
QORVCONF_API int ConfBkpUntarDir(const char* tarFile, const char* targetDir);

/// 0 when the file system that holds the path has more than needMiB available.
QORVCONF_API int QORVBkpHasEnoughSpace(const char* path, int needMiB);
/// Names a folder for temporary files with more than needMiB available: on a volume if possible, else "/tmp".
QORVCONF_API int QORVBkpFindAvailSpace(char* out, size_t size, int needMiB);
/// Takes the volumes that cannot be written out of the list, and releases them.
QORVCONF_API int ConfBkpVolumeWritableFilter(tag_QORVVOLINFOLIST** head);
/// The same for volumes whose file system is not ext3, ext4 or Btrfs.
QORVCONF_API int ConfBkpVolumeFSFilter(tag_QORVVOLINFOLIST** head);

/// Runs argv[0] and appends its output lines, trimmed, to an existing list. Its exit status does not matter.
QORVCONF_API int ConfBkpExecOut(const char** argv, BRIKSZLIST** ppList);

/// The first of oldName_1, oldName_2, ... that neither list holds, in whatever letter case; the caller frees it.
/// NULL when no such name fits the limits.
QORVCONF_API char* QORVConfbkpNewNameGet(const char* oldName, size_t maxBytes, size_t maxChars, BRIKSZLIST* listA,
                                         BRIKSZLIST* listB);
/// Splits *pszList at sep, has funcTrans map the items, and replaces *pszList by their join. After a failure it is "".
QORVCONF_API int ConfbkpStrSepTrans(int (*funcTrans)(_tag_qorv_confbkp* h, BRIKSZLIST* in, BRIKSZLIST** out),
                                    _tag_qorv_confbkp* h, const char* sep, char** pszList);
/// Frees *p, and stores and returns a copy of s.
QORVCONF_API char* ConfbkpStrDup(char** p, const char* s);
}
