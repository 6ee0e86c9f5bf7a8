// The commands of qorv-manage. One that fails throws a Failure, whose text is the one line that the user sees.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline constexpr char kSeeLog[] = "; /var/log/messages says why";

/// An empty file name stands for the default one.
void exportBackup(const std::string& file);

void printTree(const std::string& file);

struct RestoreRequest {
    std::string file;
    std::vector<std::string> services;  ///< None stands for all that the backup offers.
    bool overwrite = false;
    bool fast = false;
};

void restoreBackup(const RestoreRequest& request);
