// Plain file operations. Unless said otherwise, a negative result is a failure.
#pragma once

extern "C" {

/// Non-zero when something exists at the path.
int BRIKCFileExist(const char* path);
/// Non-zero for a folder.
int BRIKCFileCheckDir(const char* path);
/// Makes an empty file unless the file exists.
int BRIKCFileTouch(const char* path);
/// Copies a file, or a folder with all it holds. Links inside a folder are copied as links.
int QORVFileCopy(const char* source, const char* target, int flags);
}
