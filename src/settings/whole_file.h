// What the modules share that keep a whole configuration file as one row. All of it logs in its caller's name.
#pragma once

#include <sys/types.h>

#include <functional>
#include <initializer_list>
#include <span>
#include <string>

#include <qorvconf-backup/api.h>
#include <qorvconf-backup/service_node.h>

#include "util/answer.h"
#include "util/log.h"

namespace confbkp {

struct FileRow {
    const char* key;
    const char* path;
};

/// After a failure out is as it was.
bool readWholeFile(const std::string& path, std::string& out, Where where = Where());
[[nodiscard]] bool writeWholeFile(const std::string& path, const std::string& text, mode_t newMode,
                                  Where where = Where());

/// Writes a row for each file of which read gives a text, NUL bytes and all, up to the cell ceiling. 0, or -1 also for
/// a file that is there and cannot be read.
int exportFiles(_tag_qorv_confbkp* h, std::span<const FileRow> files,
                bool (*read)(const std::string& path, std::string& out, Where where), Where where = Where());

/// A list function's answer for a service kept as these rows: an error when one cannot be read, so that the service is
/// still offered and its import names the failure; else present when one is found.
template <class... Content>
QORV::Backup::ConfListResult listByRows(const Answer<Content>&... rows) {
    if ((... || rows.isUnknown())) {
        return QORV::Backup::kListError;
    }
    return (... || rows.isFound()) ? QORV::Backup::kListPresent : QORV::Backup::kListAbsent;
}

/// The answer of a Query function: true, with the content moved to out, when it was found.
template <class Content>
bool moveFound(Answer<Content>&& stored, Content& out) {
    if (!stored.isFound()) {
        return false;
    }
    out = *std::move(stored);
    return true;
}

/// Passes the whole value of each of the key's rows to take, in order, NUL bytes and all: found when there is one.
/// A value that is NULL or that take refuses is logged, and the answer is that it could not tell.
Answer<> readRows(_tag_qorv_confbkp* h, const char* key, const std::function<bool(const std::string& value)>& take,
                  Where where = Where());
/// The text of the key's last row.
Answer<std::string> storedText(_tag_qorv_confbkp* h, const char* key, Where where = Where());

}  // namespace confbkp
