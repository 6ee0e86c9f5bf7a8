// Plain file operations. Unless said otherwise, a negative result is a failure.
#pragma once

#include <qorv/strings.h>

/// What BRIKCFileEnumDir lists: files and links to files, without or with those whose name begins with a dot.
inline constexpr int kEnumFiles = 2;
inline constexpr int kEnumAllFiles = 128;

extern "C" {

/// Non-zero when something exists at the path.
int BRIKCFileExist(const char* path);
/// Non-zero for a folder.
int BRIKCFileCheckDir(const char* path);
/// Appends, sorted, the names in the folder that begin with the filter (any, for NULL), and gives their number.
int BRIKCFileEnumDir(const char* folder, const char* filter, BRIKSZLIST** names, int type);
/// Makes an empty file unless the file exists.
int BRIKCFileTouch(const char* path);
/// Copies a file, or a folder with all it holds. Links inside a folder are copied as links.
int QORVFileCopy(const char* source, const char* target, int flags);
}
