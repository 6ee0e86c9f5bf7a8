// Groups on their way from a backup to the system: what the restores by id and by name share.
#pragma once

#include <qorvconf-backup/service/group.h>

#include "account/kind.h"

namespace confbkp {

/// Owns an array of records in the form in which the exported interface hands it over.
struct GroupSet {
    GroupSet() = default;
    /// That many cleared records.
    explicit GroupSet(size_t size);
    ~GroupSet();
    GroupSet(const GroupSet&) = delete;
    GroupSet& operator=(const GroupSet&) = delete;

    ConfbkpGroupConf** begin() const { return records; }
    ConfbkpGroupConf** end() const { return records + count; }
    Accounts accounts() const { return accountsOf(records, count); }
    void handOver(ConfbkpGroupConf*** toRecords, int* toCount);

    ConfbkpGroupConf** records = nullptr;
    int count = 0;
};

/// Fills an empty set from the current record of an old stream.
[[nodiscard]] bool readStreamGroups(_tag_qorv_confbkp* h, GroupSet& groups, Where where = Where());

/// Releases the records whose flag is set, in one pass.
void removeGroups(ConfbkpGroupConf** records, int& count, const std::vector<bool>& isRemoved);
void replaceMembers(ConfbkpGroupConf& group, StringList members);
/// Leaves out the members that are the system's own users, each with a log line. False when one cannot be looked up.
[[nodiscard]] bool dropSystemMembers(_tag_qorv_confbkp* h, ConfbkpGroupConf& group, Where where = Where());
/// QorvGroupSetByConf, with a log line.
[[nodiscard]] bool writeGroup(const QORVGROUP* local, ConfbkpGroupConf& group, Where where = Where());

/// How many groups the system still accepts, counted down as new ones are written.
class GroupCapacity {
public:
    [[nodiscard]] bool read(Where where = Where());
    /// False, with an event, when there is no place left for this group.
    [[nodiscard]] bool take(const char* name, Where where = Where());

private:
    int _remaining = 0;
};

}  // namespace confbkp
