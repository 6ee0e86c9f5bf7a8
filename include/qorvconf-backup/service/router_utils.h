// Key/value tables of a backup: chosen keys of a settings file, and the row that states a table's format version.
// The table must exist, with the columns "key" and "value".
#pragma once

#include <qorvconf-backup/api.h>

extern "C" {

/// Writes one row for each key, with up to 255 bytes of its value in the file. A key that the file lacks gets the
/// empty text, and is logged unless allowEmpty is set. When a key cannot be read, no row is written.
QORVCONF_API int QORVConfbkpExportKey(_tag_qorv_confbkp* h, const char* table, const char* path,
                                      const char* const* keys, int count, int allowEmpty);
/// Stores the value in the file, or in the system settings when path is NULL, provided that key is one of keys.
/// 1 when it was stored, 0 when it is none of them, -1 on failure.
QORVCONF_API int QORVConfbkpImportKey(const char* path, const char* key, const char* value, const char* const* keys,
                                      int count);

QORVCONF_API int QORVConfbkpSetVersion(_tag_qorv_confbkp* h, const char* table, int version);
/// 0 when the table has exactly one version row and it holds that version. Any other value in that row raises an
/// event that shows displayName.
QORVCONF_API int QORVConfbkpCheckVersion(_tag_qorv_confbkp* h, const char* table, int version, const char* displayName);
}
