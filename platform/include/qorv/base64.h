// Base64 with the standard alphabet. A result of 0 is a failure.
#pragma once

#include <cstddef>

extern "C" {

/// Writes one terminated line.
int BRIKCBase64SzEncodeFull(const char* bytes, size_t size, char* text, size_t textSize, int flags);
/// *size gives the size of the buffer, and receives the number of bytes.
int BRIKCBase64Decode(const char* text, size_t length, char* bytes, size_t* size);
}
