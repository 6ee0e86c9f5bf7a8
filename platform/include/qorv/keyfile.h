// Files of key=value lines, with or without [sections]. Unless said otherwise, a negative result is a failure.
//
// A line format is a printf format of key and value, such as "\t%s=%s\n"; NULL stands for "%s=\"%s\"\n".
// A getter cuts the value to its buffer, and leaves the buffer empty when the key is absent.
#pragma once

#include <cstddef>

#include <qorv/strings.h>

inline constexpr char kSystemSettings[] = "/etc/qorvinfo.conf";
inline constexpr char kDefaultSettings[] = "/etc.defaults/qorvinfo.conf";
inline constexpr char kVersionFile[] = "/etc.defaults/VERSION";

extern "C" {

/// Positive when the key was found, in whatever section; 0 when it is absent.
int BRIKCFileGetKeyValue(const char* path, const char* key, char* value, size_t size, int flags);
/// Non-zero when the file can be read and the key has exactly this value.
int BRIKCFileCheckKeyValue(const char* path, const char* key, const char* value, int flags);
/// Adds every pair of the file to the hash and gives their number.
int BRIKCFileGetPair(const char* path, BRIKSZHASH** pairs);
/// The same; "=" is the only separator that it knows.
int BRIKCFileGetKeys(const char* path, int flags, BRIKSZHASH** pairs, const char* separator);
/// Replaces or appends the key; a file that does not exist is made.
int BRIKCFileSetKeyValue(const char* path, const char* key, const char* value, const char* lineFormat);
int BRIKCFileRemoveKey(const char* path, const char* key);

/// The longest value that the system settings file takes, in bytes (a title, a message, a host name).
inline constexpr size_t kLongestSystemValue = 4096;

/// The same on the system settings file; a value longer than kLongestSystemValue is refused.
int BRIKCINFOSetKeyValue(const char* key, const char* value);
int BRIKCINFORemoveKey(const char* key);

/// Positive when the key was found in the section, 0 when it is absent.
int BRIKCFileGetSectionValue(const char* path, const char* section, const char* key, char* value, size_t size);
int BRIKCFileSetSectionValue(const char* path, const char* section, const char* key, const char* value);
/// Appends the section names in file order and gives their number.
int BRIKCFileEnumSection(const char* path, BRIKSZLIST** names);
/// Adds the section's pairs to the hash: positive when the file has the section, 0 when it has not.
int BRIKCFileGetSection(const char* path, const char* section, BRIKSZHASH** pairs);
/// Appends a section that the file does not have yet.
int BRIKCFileAddSection(const char* path, const char* section, const BRIKSZHASH* pairs, const char* lineFormat);
/// Replaces the pairs of an existing section and, when newName is given, its name.
int BRIKCFileSetSection(const char* path, const char* section, const char* newName, const BRIKSZHASH* pairs,
                        const char* lineFormat);

/// Takes the lock that the high byte of flags names, waiting for at most that many seconds. 0 or -1.
int BRIKCFileLock(int flags, int seconds);
int BRIKCFileUnlock(int flags);
}
