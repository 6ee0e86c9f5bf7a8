// Shared folders and accounts, on the appliance and in the records of an old stream.
#pragma once

#include <list>
#include <memory>

#include <qorvconf-backup/record_stream.h>
#include <qorvconf-backup/service/share.h>

#include "support/backup.h"
#include "support/old_stream.h"

using LocalShare = std::unique_ptr<_tag_QORVSHARE, decltype(&QORVShareFree)>;

/// NULL when there is no such folder.
inline LocalShare localShare(const std::string& name) {
    // A lookup that leaves this null gives an empty pointer, for which the deleter is not called.
    _tag_QORVSHARE* share = nullptr;
    QORVShareGet(name.c_str(), &share);
    return {share, QORVShareFree};
}

inline Texts localShareNames() {
    List names;
    QORVShareEnum(names.out(), kSharesOfEveryKind);
    return textsOf(names);
}

// The name is taken by value because the structure needs writable character pointers; both strings
// live until the call has returned. A failed assertion leaves only this function, so the calling
// test runs on unless it checks.
inline void makeShare(std::string name, int status = 0, const std::string& volume = "/volume1") {
    std::string path = volume + '/' + name;
    const _tag_QORVSHARE share{.name = name.data(), .path = path.data(), .status = status};
    ASSERT_EQ(QORVShareCreate(&share, 0), 0) << name;
}

// Gives one entry, not a whole record: sharesRecord adds the count and the header. The path lies
// on /volume2, whereas makeShare uses /volume1 by default, so an old folder and a local one of the
// same name differ in their paths.
inline std::string oldShare(const std::string& name, const std::string& readWrite = "",
                            const std::string& denied = "") {
    return textValue(name) + textValue("/volume2/" + name) + textValue("An old folder") + textValue(readWrite) +
           textValue("") + textValue(denied) + numberValue(1) + numberValue(1);
}

/// A record of version 1 with these folders.
inline std::string sharesRecord(const Texts& shares) {
    // The entries must already be encoded, as oldShare gives them; they are joined behind their
    // count, which is 0 for an empty list.
    std::string body = numberValue(std::ssize(shares));
    for (const std::string& share : shares) {
        body += share;
    }
    return record(kRecordShares, 1, body);
}

inline std::string plainUsersRecord(const Texts& names) {
    std::vector<OldUser> users;
    for (const std::string& name : names) {
        // Naming just the user leaves the other fields at -1. Version 1 has no privileges, so of
        // these only the expiry day is written, as FF FF FF FF.
        users.push_back({name});
    }
    return record(kRecordUsers, 1, usersBody(1, users));
}

/// A backup of format 2. The rows are the values of an insert: "('alice', 1026), ('bob', 1027)".
inline std::string folderWithAccountIds(const std::string& records, const std::string& users,
                                        const std::string& groups) {
    std::string folder = folderWithStream(streamOf(records));
    // The insert for users names two columns, so gid takes its default of 100; the one for groups
    // fills its columns by position. Both lists need at least one row, since "values" with nothing
    // after it is a syntax error and makes runSql throw.
    runSql(folder + "/_Qorv_UserBkp.db",
           "create table user_id_tb(name TEXT, uid INTEGER, gid INTEGER default 100);"
           "create table group_id_tb(name TEXT, gid INTEGER);"
           "insert into user_id_tb(name, uid) values " +
               users + "; insert into group_id_tb values " + groups);
    return folder;
}
