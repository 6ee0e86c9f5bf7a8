// Backups as tests make, change, read and restore them.
#pragma once

#include <memory>

#include <qorvconf-backup/handle.h>
#include <qorvconf-backup/restore.h>
#include <qorvconf-backup/service_node.h>

#include "support/appliance.h"

using QORV::Backup::ConfigRestore;
using QORV::Backup::kListAbsent;
using QORV::Backup::kListError;
using QORV::Backup::kListPresent;

using Handle = std::unique_ptr<_tag_qorv_confbkp, decltype(&QORVConfbkpClose)>;

/// Runs statements on a database file, which is made when missing. Gives the rows as "cell|cell", NULL as "NULL".
Texts runSql(const std::string& databasePath, const std::string& statements);
/// Packs these members of a folder with plain tar, and gives the archive's path.
std::string pack(const std::string& folder, const std::string& members);
/// A small gzip-compressed tar of one member that holds 2 GiB of zeros, written to archive.
void writeTwoGibibytesOfZeros(const std::string& archive, const std::string& member);

/// What a routine's list function said. A line is "label=value"; nested lines follow theirs, indented by two blanks.
struct Listing {
    QORV::Backup::ConfListResult result;
    Texts lines;
};

/// An unpacked backup of the current format. It lies under /outside, so it outlives the appliance.
class Backup {
public:
    /// A whole export of the appliance as it is now.
    static Backup ofThisAppliance();
    /// "config_info" and the tables, without a row.
    static Backup withoutRows();
    /// The same, after only this routine's export.
    static Backup ofRoutine(const char* routine);

    const std::string& folder() const { return _folder; }
    std::string archive() const;
    Handle open(bool overwrite = false) const;

    Texts sql(const std::string& statements) const;
    /// The rows of confbkp_config_tb whose key begins with the prefix, as "key=value", in their order.
    Texts settings(const std::string& prefix) const;
    /// Replaces the key's rows of confbkp_config_tb by one.
    void set(const std::string& key, const std::string& value) const;

    /// These call one function of a routine's row, and give its result.
    int exportRoutine(const char* routine) const;
    int importRoutine(const char* routine, bool overwrite = false) const;
    Listing listRoutine(const char* routine) const;

private:
    Backup() = default;

    std::string _folder;
};

/// A restore task, removed when this goes.
struct RestoreTask {
    explicit RestoreTask(const std::string& file) : creation(ConfigRestore::taskCreate(file, id, osName)) {}
    ~RestoreTask() { ConfigRestore::taskRemove(id); }
    RestoreTask(const RestoreTask&) = delete;
    RestoreTask& operator=(const RestoreTask&) = delete;

    Json::Value properties() const;

    std::string id;
    std::string osName;
    ConfigRestore::ErrorCode creation;
};

struct RestoreChoice {
    Texts services;
    Texts shares;
    bool neverRenameShare = false;
    bool overwrite = false;
    bool fast = false;
    std::string user = "admin";
};

struct RestoreOutcome {
    ConfigRestore::ErrorCode result;  ///< Of the creation when that failed, else of the start.
    int errCode = 0;                  ///< 0 when the task has none.
    Texts failedServices;
    Json::Value properties;
};

RestoreOutcome restore(const RestoreTask& task, const RestoreChoice& choice);
/// Creates a task from an archive, stream or folder, starts it and removes it.
RestoreOutcome restore(const std::string& file, const RestoreChoice& choice);

/// The bytes of an export of the appliance as it is now: equal bytes, equal configuration.
std::string configurationHere();

/// The services of a tree, in order.
Texts servicesIn(const Json::Value& nodes);
