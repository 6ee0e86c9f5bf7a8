#include <qorvconf-backup/service/group.h>

#include "account/tables.h"
#include "settings/settings_record.h"

using namespace confbkp;

namespace {

bool readGroup(_tag_qorv_confbkp* h, const char* name, ConfbkpGroupConf& group) {
    const auto rows = query(h, Sql("SELECT * FROM '%q' where name = '%q';", kGroupTable, name));
    if (!rows) {
        return false;
    }
    // Two groups of one name cannot both be restored, and neither may stand for the other.
    if (rows->size() > 1) {
        LOG_ERROR("query group [%s] resultSet.row should be 1, not [%zu]", name, rows->size());
        return false;
    }
    for (const Row& row : *rows) {
        const auto gid = parseAccountId(row["gid"]);
        const char* failure = !row["name"]          ? "Got a bad group name!"
                              : !gid                ? "Got a bad gid!"
                              : !row["description"] ? "Got a bad group description!"
                                                    : nullptr;
        if (failure) {
            LOG_ERROR("%s", failure);
            return false;
        }
        assignText(group.name, row["name"]);
        group.gid = *gid;
        assignText(group.description, row["description"]);
    }
    return true;
}

bool readMembers(_tag_qorv_confbkp* h, const char* name, ConfbkpGroupConf& group) {
    const auto rows = query(h, Sql("SELECT * FROM '%q' where group_name = '%q';", kMemberTable, name));
    if (!rows) {
        return false;
    }
    StringList members;
    for (const Row& row : *rows) {
        const char* member = row["member_name"];
        if (!member) {
            LOG_ERROR("Got a bad group name! i=[%zu]", members.size() + 1);
            return false;
        }
        members.push(member);
    }
    group.members = members.release();
    return true;
}

}  // namespace

int QORVConfbkpGroupQuery(_tag_qorv_confbkp* h, const char* name, ConfbkpGroupConf* out) try {
    if (!checkParameters(h && name && out)) {
        return -1;
    }
    *out = {};
    return readGroup(h, name, *out) && readMembers(h, name, *out) ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}

void QORVConfbkpGroupDestory(ConfbkpGroupConf* rec) {
    if (rec) {
        releaseText(rec->name);
        releaseText(rec->description);
        BRIKCSzListFree(rec->members);
        freeMemory(rec);
    }
}

int ConfBkpGetGidByName(_tag_qorv_confbkp* h, const char* name, gid_t* gid) try {
    if (!checkParameters(h && name && gid)) {
        return -1;
    }
    const auto rows = readOnlyRow(h, kGroups, "gid", name);
    return rows && parseId(rows->front().at(0), "got null id", name, *gid) ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}
