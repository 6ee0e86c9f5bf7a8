// What the settings-record modules share. Such a module keeps one row per setting in a key/value table, and says in
// one table of SettingRow which row is which field of its record. Export, query and release all walk that table.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "util/log.h"
#include "util/sqlite.h"

namespace confbkp {

struct StoredSetting {
    std::string key;
    std::string value;
};

/// For a module that keeps its rows elsewhere, or has a wording of its own for a row with a NULL cell.
struct SettingSource {
    const char* table = kConfigTable;
    const char* badRowMessage = nullptr;
};

/// The rows whose key may begin with the prefix, in the order in which they were written.
/// Nothing, with a log line, when the query fails or a cell is NULL.
std::optional<std::vector<StoredSetting>> loadSettings(_tag_qorv_confbkp* h, const char* prefix,
                                                       const SettingSource& source = {}, Where where = Where());

/// The same of any answer with the columns "key" and "value".
std::optional<std::vector<StoredSetting>> settingsIn(const Rows& rows, const SettingSource& source = {},
                                                     Where where = Where());

/// The rows of an export, written in the order in which they are added.
class SettingBatch {
public:
    explicit SettingBatch(const char* table = kConfigTable) : _table(table) {}

    void add(const std::string& key, long long number);
    void add(const std::string& key, const std::string& text);
    [[nodiscard]] bool write(_tag_qorv_confbkp* h) const { return _statements.run(h); }

private:
    const char* _table;
    SqlBatch _statements;
};

/// Writes the batch; a failure is logged.
[[nodiscard]] bool writeRows(_tag_qorv_confbkp* h, const SettingBatch& batch, Where where = Where());

/// One field of one record: a number, a text that the record owns, or a fixed buffer.
class SettingField {
public:
    explicit SettingField(int& number) : _field(&number) {}
    explicit SettingField(char*& text) : _field(&text) {}
    explicit SettingField(std::span<char> buffer) : _field(buffer) {}

    void assign(const std::string& value) const;
    void addTo(SettingBatch& batch, const char* key) const;
    void release() const;

private:
    std::variant<int*, char**, std::span<char>> _field;
};

/// Names a buffer, or a field of a nested record: field<&Conf::advanced, &Advanced::level>.
template <auto... path, class Record>
SettingField field(Record& record) {
    return SettingField((record.*....*path));
}

/// For a row that only older backups hold: it is read and never written.
inline bool legacyRow() {
    return false;
}

template <class Record>
struct SettingRow {
    SettingField of(Record& record) const {
        return std::visit(
            [&record](auto place) {
                if constexpr (std::is_member_pointer_v<decltype(place)>) {
                    return SettingField(record.*place);
                } else {
                    return place(record);
                }
            },
            member);
    }

    const char* key;
    std::variant<int Record::*, char * Record::*, SettingField (*)(Record&)> member;
    bool (*isExported)() = nullptr;  ///< NULL: always.
};

template <class Record>
using SettingRows = std::span<const SettingRow<std::type_identity_t<Record>>>;

/// Sets the field of every row that the table knows; of several rows with one key the last wins.
template <class Record>
void applySettings(const std::vector<StoredSetting>& stored, SettingRows<Record> rows, Record& record) {
    for (const StoredSetting& setting : stored) {
        for (const auto& row : rows) {
            if (setting.key == row.key) {
                row.of(record).assign(setting.value);
            }
        }
    }
}

/// Loads and applies in one step. A field without a row stays as it is.
template <class Record>
[[nodiscard]] bool querySettings(_tag_qorv_confbkp* h, const char* prefix, SettingRows<Record> rows, Record& record,
                                 Where where = Where()) {
    const auto stored = loadSettings(h, prefix, {}, where);
    if (stored) {
        applySettings(*stored, rows, record);
    }
    return stored.has_value();
}

/// Adds the record's rows in table order.
template <class Record>
void addSettings(SettingBatch& batch, SettingRows<Record> rows, Record& record) {
    for (const auto& row : rows) {
        if (!row.isExported || row.isExported()) {
            row.of(record).addTo(batch, row.key);
        }
    }
}

/// Adds and writes in one step; a failure is logged.
template <class Record>
[[nodiscard]] bool writeSettings(_tag_qorv_confbkp* h, SettingRows<Record> rows, Record& record,
                                 Where where = Where()) {
    SettingBatch batch;
    addSettings(batch, rows, record);
    return writeRows(h, batch, where);
}

/// The body of a Destory function: frees the record's texts. -1 for NULL.
template <class Record>
int releaseSettings(SettingRows<Record> rows, Record* record, Where where = Where()) {
    if (!record) {
        LOG_ERROR_AT(where, "Bad parameter!");
        return -1;
    }
    for (const auto& row : rows) {
        row.of(*record).release();
    }
    return 0;
}

/// A cleared record that is passed to its Destory function on every path.
template <class Record, auto destory>
struct ScopedRecord : Record {
    ScopedRecord() : Record() {}
    ~ScopedRecord() { destory(this); }
    ScopedRecord(const ScopedRecord&) = delete;
    ScopedRecord& operator=(const ScopedRecord&) = delete;
};

/// Passes areGiven through, and logs when a module's entry point was called with NULL.
inline bool checkParameters(bool areGiven, Where where = Where()) {
    if (!areGiven) {
        LOG_ERROR_AT(where, "Paremeter error!");
    }
    return areGiven;
}

}  // namespace confbkp
