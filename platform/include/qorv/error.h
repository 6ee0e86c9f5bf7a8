// The platform's last error: a code and the place that set it, kept for each thread.
#pragma once

inline constexpr int kErrOutOfMemory = 0x0200;
inline constexpr int kErrNotPermitted = 0x0300;
inline constexpr int kErrNotFound = 0x0600;
inline constexpr int kErrExists = 0x0700;
inline constexpr int kErrIo = 0x0900;
inline constexpr int kErrBadArgument = 0x0D00;
inline constexpr int kErrNoSuchShare = 0x1400;
inline constexpr int kErrNoSuchGroup = 0x1800;
inline constexpr int kErrNoSuchUser = 0x1D00;
inline constexpr int kErrNotSupported = 0xD900;
inline constexpr int kErrBusy = 0xE500;

extern "C" {

int BRIKCErrGet();
const char* BRIKCErrorGetFile();
int BRIKCErrorGetLine();
void BRIKCErrSetEx(int code, const char* file, int line);
}
