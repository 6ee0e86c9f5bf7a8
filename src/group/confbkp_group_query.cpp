#include <qorvconf-backup/service/group.h>

#include "account/tables.h"
#include "service/settings_record.h"

using namespace confbkp;

namespace {

bool readGroup(_tag_qorv_confbkp* h, const char* name, ConfbkpGroupConf& group) {
    constexpr std::pair<const char*, const char*> kColumns[] = {
        {"name", "Got a bad group name!"}, {"gid", "Got a bad gid!"}, {"description", "Got a bad group description!"}};
    const auto rows = query(h, Sql("SELECT * FROM '%q' where name = '%q';", kGroupTable, name));
    if (!rows) {
        return false;
    }
    for (const Row& row : *rows) {
        for (const auto& [column, nullCell] : kColumns) {
            if (!row[column]) {
                LOG_ERROR("%s", nullCell);
                return false;
            }
        }
        assignText(group.name, row["name"]);
        group.gid = static_cast<uint32_t>(leadingNumber(row["gid"]));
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
