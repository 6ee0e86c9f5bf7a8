// The record stream "configbackup.kfg" of the backup formats 1 and 2. Open it with ConfBkpAllocV1V2.
#pragma once

#include <sys/types.h>

#include <qorvconf-backup/api.h>

/// What a record holds.
inline constexpr long kRecordShares = 0x20;
inline constexpr long kRecordUsers = 0x100;
inline constexpr long kRecordGroups = 0x200;
inline constexpr long kRecordUserQuotas = 0x1000000;

extern "C" {

/// Makes the next record the current one and gives its id. -1 at the end of the stream and on a damaged record.
QORVCONF_API int ConfBkpGetNextFd(_tag_qorv_confbkp* h, long* id);
/// A descriptor, owned by the handle, that holds the current record's body and nothing else. -1 without a stream.
QORVCONF_API int ConfBkpV1fdGet(_tag_qorv_confbkp* h);
/// The version of the current record's layout.
QORVCONF_API int ConfBkpV1VersionGet(_tag_qorv_confbkp* h);

/// Reads n bytes of big-endian 32-bit words into host order. n, 0 at the end of the file, or -1.
QORVCONF_API ssize_t QORVSysbkpRawIntRead(int fd, void* buf, size_t n);
/// Reads a typed number.
QORVCONF_API int QORVSysbkpIReadLong(int fd, long* out);
/// Reads a typed text. *out is always terminated; the caller frees it.
QORVCONF_API int QORVSysbkpIReadString(int fd, char** out);
}
