// Running programs and waiting.
#pragma once

#include <sys/types.h>

/// The flag word of BRIKCExecl: run the program with the caller's environment and wait for it.
inline constexpr int kExecFlags = 0xBB;
/// The flag word of BRIKCProcForkEx: the child keeps no descriptor of its parent past its exec but the first three.
inline constexpr int kForkFlags = 0xBA;

extern "C" {

/// Runs a program with up to four arguments (the rest NULL) and waits for it.
/// 0 when it succeeded, positive when it failed, negative when it could not be run.
int BRIKCExec(const char* program, const char* a1, const char* a2, const char* a3, const char* a4);
/// The same with an argument list that ends with NULL. The program gets every descriptor of the caller that is not
/// close-on-exec, as a restore hands its lock down to its import step; a signal that the caller handles while it waits
/// does not end the wait.
[[gnu::sentinel]] int BRIKCExecl(const char* program, int flags, ...);

/// The process id that the file names; less than 1 when it names none.
pid_t BRIKCReadPidFile(const char* path);
/// 1 when the process exists.
int BRIKCProcAlive(pid_t pid);

/// As fork().
pid_t BRIKCProcFork();
pid_t BRIKCProcForkEx(int flags);

/// Pauses the calling thread. Every pause of the library goes through this call.
void BRIKCSleep(double seconds);
}
