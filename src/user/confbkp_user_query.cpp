#include <qorvconf-backup/service/user.h>

#include "account/tables.h"
#include "settings/settings_record.h"

using namespace confbkp;

namespace {

using Conf = ConfbkpUserConf;

/// An id is read whole, or not at all.
struct Id {
    uint32_t Conf::*member;
};

struct Column {
    const char* name;
    const char* nullCell;
    std::variant<char * Conf::*, Id, uint32_t Conf::*, int Conf::*> member;
    const char* whenAbsent = nullptr;  ///< For a column that older backups lack.
};

constexpr Column kColumns[] = {
    {"name", "Got a bad user name!", &Conf::name},
    {"uid", "Got a bad uid!", Id{&Conf::uid}},
    {"gid", "Got a bad gid!", Id{&Conf::gid}},
    {"description", "Got a bad user description!", &Conf::description},
    {"mail", "Got a bad user mail!", &Conf::mail},
    {"passwd", "Got a bad user passwd!", &Conf::passwd},
    {"LMPW", "Got a bad user LMPW!", &Conf::LMPW},
    {"NTPW", "Got a bad user NTPW!", &Conf::NTPW},
    {"disallowChPasswd", "Got a bad user disallowChPasswd!", &Conf::disallowChPasswd},
    {"expire", "Got a bad user expire!", &Conf::expire},
    {"authType", "Got a bad user authType!", &Conf::authType},
    {"pwd_no_expiry", "Got a bad user pwd_no_expiry!", &Conf::pwd_no_expiry, "1"},
};

bool assign(Conf& conf, char* Conf::*member, const char* cell, const char* /*column*/) {
    assignText(conf.*member, cell);
    return true;
}

bool assign(Conf& conf, Id id, const char* cell, const char* /*column*/) {
    const auto parsed = parseAccountId(cell);
    conf.*id.member = parsed.value_or(0);
    return parsed.has_value();
}

// Wraps around, so that an expiry day of -1 keeps its bits.
bool assign(Conf& conf, uint32_t Conf::*member, const char* cell, const char* column) {
    conf.*member = static_cast<uint32_t>(storedNumber(cell, column));
    return true;
}

bool assign(Conf& conf, int Conf::*member, const char* cell, const char* column) {
    conf.*member = storedInt(cell, column);
    return true;
}

bool checkRecord(const void* record) {
    if (!record) {
        LOG_ERROR("Input bad parameter!");
    }
    return record;
}

}  // namespace

int QORVConfbkpUserQuery(_tag_qorv_confbkp* h, const char* name, ConfbkpUserConf* out) try {
    if (!checkParameters(h && name && out)) {
        return -1;
    }
    *out = {};
    const auto rows = query(h, Sql("SELECT * FROM '%q' where name = '%q';", kUserTable, name));
    if (!rows) {
        return -1;
    }
    if (rows->size() != 1) {
        LOG_ERROR("query user [%s] resultSet.row should be 1, not [%zu]", name, rows->size());
        return -1;
    }
    for (const Column& column : kColumns) {
        const char* cell = rows->hasColumn(column.name) ? rows->front()[column.name] : column.whenAbsent;
        if (!cell || !std::visit([&](auto member) { return assign(*out, member, cell, column.name); }, column.member)) {
            LOG_ERROR("%s", column.nullCell);
            return -1;
        }
    }
    assignText(out->LMPW, kNoSmbHash);
    return 0;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpUserDestory(ConfbkpUserConf* rec) {
    if (!checkRecord(rec)) {
        return -1;
    }
    for (char** text : {&rec->name, &rec->description, &rec->mail, &rec->passwd, &rec->LMPW, &rec->NTPW}) {
        releaseText(*text);
    }
    return 0;
}

int QORVConfbkpQORVUserDestory(QORVUSER* rec) {
    if (!checkRecord(rec)) {
        return -1;
    }
    for (char** text : {&rec->name, &rec->description, &rec->shell, &rec->mail}) {
        releaseText(*text);
    }
    return 0;
}

int ConfBkpGetUserUGidByName(_tag_qorv_confbkp* h, const char* name, uid_t* uid, gid_t* gid) try {
    if (!checkParameters(h && name && uid && gid)) {
        return -1;
    }
    const auto rows = readOnlyRow(h, kUsers, "uid,gid", name);
    return rows && parseId(rows->front().at(0), "got null uid", name, *uid) &&
                   parseId(rows->front().at(1), "got null gid", name, *gid)
               ? 0
               : -1;
} catch (...) {
    return failOnException(-1);
}
