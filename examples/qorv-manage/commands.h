// The commands of qorv-manage. One that fails throws a Failure, whose text is the one line that the user sees.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// The file is at fault, not this system: it is no backup that this system can restore.
struct Refusal : Failure {
    using Failure::Failure;
};

/// The command was not used as it must be, as the parser would have said had it known the file.
struct WrongUse : Failure {
    using Failure::Failure;
};

/// The exit statuses, as --help and the README give them.
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitRefused = 3;

inline constexpr char kSeeLog[] = "; /var/log/messages says why";

/// An empty file name stands for the default one.
void exportBackup(const std::string& file);

void printTree(const std::string& file);

struct RestoreRequest {
    std::string file;
    std::vector<std::string> services;  ///< None stands for all that the backup offers.
    bool overwrite = false;
    bool fast = false;
    bool asJson = false;  ///< Print the task's whole status record in place of a summary.
};

/// A stop (SIGTERM, SIGINT or SIGHUP) that comes meanwhile is passed on to the restore, which ends at a step's boundary
/// with the services running; the command then says what was done, and ends by that signal.
void restoreBackup(const RestoreRequest& request);
/// The signal that stopped a restore, which the command ends by; 0 when none did.
int stoppingSignal();

/// Makes new keys and waits for the first run. With a password, which comes from standard input, it prints the path of
/// the private-key file.
void enableAutoBackup(bool withPassword);
void disableAutoBackup();

void listCloudBackups();
/// Takes a copy from a volume when one has it.
void fetchCloudBackup(const std::string& name, const std::string& package);
/// Without a key file, a package that needs a password gets it from standard input.
void decryptCloudBackup(const std::string& package, const std::string& file, const std::string& keyFile);
