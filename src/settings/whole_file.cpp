/*
 * Moves whole configuration texts between disk and the key and value rows of kConfigTable in a
 * backup. Export gathers the texts of several files in one batch and writes it at the end; import
 * reads a key's rows back through a callback, of which storedText holds the simplest. Every
 * function takes where, so that a failure is logged under its caller.
 */
#include "settings/whole_file.h"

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
    // The order matters: commit() is reached only when the whole text has been written.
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
    // writeRows runs after the loop, so one unreadable file means that none of the batch is
    // written.
    SettingBatch batch;
    for (const FileRow& file : files) {
        // A false from read can mean that the file is absent, that its text was refused, or that
        // it cannot be read. The second readFile() tells the last case apart, which alone fails
        // the export; the others just leave the file without a row.
        if (std::string text; read(file.path, text, where)) {
            batch.add(file.key, text);
        } else if (BRIKCFileExist(file.path) && !readFile(file.path)) {
            return -1;
        }
    }
    return writeRows(h, batch, where) ? 0 : -1;
}

Answer<> readRows(_tag_qorv_confbkp* h, const char* key, const std::function<bool(const std::string& value)>& take,
                  Where where) {
    if (!checkParameters(h && key, where)) {
        return Answer<>::unknown();
    }
    const auto rows = query(h, Sql("SELECT value FROM %Q WHERE key = %Q;", kConfigTable, key), where);
    if (!rows) {
        return Answer<>::unknown();
    }
    for (const Row& row : *rows) {
        const auto value = row.whole("value");
        if (!value) {
            LOG_ERROR_AT(where, "Got a bad value");
            return Answer<>::unknown();
        }
        if (!take(std::string(*value))) {
            return Answer<>::unknown();
        }
    }
    // Having no rows is an answer of its own, absent, and not a failure.
    return Answer<>::of(!rows->empty());
}

Answer<std::string> storedText(_tag_qorv_confbkp* h, const char* key, Where where) {
    std::string content;
    const auto keep = [&content](const std::string& value) {
        // Each row overwrites the one before: rows "a" and "b" give "b".
        content = value;
        return true;
    };
    return readRows(h, key, keep, where).transform([&content](std::monostate) { return std::move(content); });
}

}  // namespace confbkp
