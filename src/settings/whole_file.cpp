#include "settings/whole_file.h"

#include <boost/algorithm/hex.hpp>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include <qorv/file.h>

#include "settings/settings_record.h"
#include "util/file.h"

namespace confbkp {

bool readWholeFile(const std::string& path, std::string& out, Where where) {
    if (!BRIKCFileExist(path.c_str())) {
        LOG_ERROR_AT(where, "Config does not exist: %s", path.c_str());
        return false;
    }
    auto text = readFile(path);
    if (!text) {
        LOG_ERROR_AT(where, "Failed to open file: %s", path.c_str());
        return false;
    }
    out = std::move(*text);
    return true;
}

bool writeWholeFile(const std::string& path, const std::string& text, mode_t newMode, Where where) {
    StagedFile file(path, newMode);
    if (!file) {
        LOG_ERROR_AT(where, "Failed to open file: %s", path.c_str());
        return false;
    }
    if (!writeAll(file.fd(), text) || !file.commit()) {
        LOG_ERROR_AT(where, "Failed to write [%s], err=[%d/%m]", path.c_str(), errno);
        return false;
    }
    return true;
}

int exportFiles(_tag_qorv_confbkp* h, std::span<const FileRow> files,
                bool (*read)(const std::string&, std::string&, Where), Where where) {
    if (!checkParameters(h, where)) {
        return -1;
    }
    SettingBatch batch;
    for (const FileRow& file : files) {
        if (std::string text; read(file.path, text, where)) {
            if (!fitsLimit(text, kLargestHexValue, (std::string("file ") + file.path).c_str(), where)) {
                return -1;
            }
            batch.add(file.key, text);
        } else if (BRIKCFileExist(file.path) && !readFile(file.path)) {
            return -1;
        }
    }
    return writeRows(h, batch, where) ? 0 : -1;
}

// The answer's texts end at their first NUL byte; their hex form carries every byte. hex() gives "" for NULL.
RowState readRows(_tag_qorv_confbkp* h, const char* key, const std::function<bool(const std::string& value)>& take,
                  Where where) {
    if (!checkParameters(h && key, where)) {
        return RowState::Damaged;
    }
    const auto rows =
        query(h, Sql("SELECT value IS NULL AS missing, hex(value) AS bytes FROM %Q WHERE key = %Q;", kConfigTable, key),
              where);
    if (!rows) {
        return RowState::Damaged;
    }
    for (const Row& row : *rows) {
        if (!row["missing"] || std::string_view(row["missing"]) != "0" || !row["bytes"]) {
            LOG_ERROR_AT(where, "Got a bad value");
            return RowState::Damaged;
        }
        if (!take(boost::algorithm::unhex(std::string(row["bytes"])))) {
            return RowState::Damaged;
        }
    }
    return rows->empty() ? RowState::Absent : RowState::Found;
}

QORV::Backup::ConfListResult listByRows(std::initializer_list<RowState> rows) {
    if (std::ranges::find(rows, RowState::Damaged) != rows.end()) {
        return QORV::Backup::kListError;
    }
    return std::ranges::find(rows, RowState::Found) != rows.end() ? QORV::Backup::kListPresent
                                                                  : QORV::Backup::kListAbsent;
}

StoredFile<std::string> storedText(_tag_qorv_confbkp* h, const char* key, Where where) {
    StoredFile<std::string> file;
    const auto keep = [&file](const std::string& value) {
        file.content = value;
        return true;
    };
    file.state = readRows(h, key, keep, where);
    return file;
}

}  // namespace confbkp
