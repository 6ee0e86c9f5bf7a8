// What the settings-record modules share. Such a module keeps one row per setting in a key/value table, and says in
// one table of SettingRow which row is which field of its record. Export, query and release all walk that table.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include <qorvconf-backup/service_node.h>

#include "util/log.h"
#include "util/sqlite.h"

namespace confbkp {

struct StoredSetting {
    std::string key;
    std::string value;
};

/// For a module that keeps its rows elsewhere, has a wording of its own for a row with a NULL cell, or keeps whole
/// files among its settings.
struct SettingSource {
    const char* table = kConfigTable;
    const char* badRowMessage = nullptr;
    /// The keys whose rows hold whole files, NUL bytes and all, which are written as they stand.
    std::span<const char* const> wholeFileKeys = {};
};

/// The rows whose key may begin with the prefix, in the order in which they were written. Nothing, with a log line,
/// when the query fails, a cell is NULL, or a value holds a NUL byte, which no setting can store whole (but those of
/// source.wholeFileKeys, which keep it).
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

    /// A number field reads the value's leading digits (storedInt); key names it in a log line. False, logged, with
    /// the field as it was, for a value longer than a fixed buffer holds.
    [[nodiscard]] bool assign(const std::string& value, const char* key, Where where = Where()) const;
    void addTo(SettingBatch& batch, const char* key) const;
    void release() const;

private:
    std::variant<int*, char**, std::span<char>> _field;
};

template <class Record, class Member>
Record& recordOf(Member Record::*);

/// Names a buffer, or a field of a nested record: field<&Conf::advanced, &Advanced::level>.
template <auto first, auto... rest>
constexpr auto field = +[](decltype(recordOf(first)) record) { return SettingField(((record.*first).*....*rest)); };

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

/// Sets the field of every row that the table knows; of several rows with one key the last wins. False, logged, when
/// a value is longer than its field holds.
template <class Record>
[[nodiscard]] bool applySettings(const std::vector<StoredSetting>& stored, SettingRows<Record> rows, Record& record,
                                 Where where = Where()) {
    bool isWhole = true;
    for (const StoredSetting& setting : stored) {
        for (const auto& row : rows) {
            if (setting.key == row.key) {
                isWhole = row.of(record).assign(setting.value, row.key, where) && isWhole;
            }
        }
    }
    return isWhole;
}

/// Gives rows that older backups wrote the form of today's, before they are read.
using RowConversion = void (*)(std::vector<StoredSetting>& stored);

/// Loads and applies in one step. A field without a row stays as it is.
template <class Record>
[[nodiscard]] bool querySettings(_tag_qorv_confbkp* h, const char* prefix, SettingRows<Record> rows, Record& record,
                                 Where where = Where(), RowConversion convert = nullptr) {
    auto stored = loadSettings(h, prefix, {}, where);
    if (stored && convert) {
        convert(*stored);
    }
    return stored && applySettings(*stored, rows, record, where);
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

inline constexpr char kParameterError[] = "Paremeter error!";

/// Passes areGiven through, and logs when a module's entry point was called with NULL.
inline bool checkParameters(bool areGiven, Where where = Where()) {
    if (!areGiven) {
        LOG_ERROR_AT(where, "%s", kParameterError);
    }
    return areGiven;
}

// The entry points of a settings-record module. Each exported function is one call of these, which passes the module's
// own messages and its place, so that a line names the module as before. Record may be a ScopedRecord of the record
// that the module's functions take.

/// The body of a Query function: the record takes the defaults, then the rows with the prefix. -1 for NULL or a read
/// that failed; the record may then be partly filled, and still goes to Destory.
template <class Record>
int queryRecord(_tag_qorv_confbkp* h, Record* record, const char* prefix, SettingRows<Record> rows,
                const std::type_identity_t<Record>& defaults = {}, RowConversion convert = nullptr,
                Where where = Where()) noexcept try {
    if (!checkParameters(h && record, where)) {
        return -1;
    }
    *record = defaults;
    return querySettings(h, prefix, rows, *record, where, convert) ? 0 : -1;
} catch (...) {
    return failOnException(-1, where);
}

/// What an Export function logs when a step fails, in the module's words. NULL: the step's own line says it all.
struct ExportFailures {
    const char* parameter = kParameterError;
    const char* read = nullptr;
    const char* write = nullptr;
};

/// The writer of exportRecord for a module whose rows are its table's.
template <class Record, size_t count>
auto tableWriter(const SettingRow<Record> (&rows)[count], Where where = Where()) {
    return
        [&rows, where](_tag_qorv_confbkp* h, Record& record) { return writeSettings<Record>(h, rows, record, where); };
}

/// The same for a module whose failed write shows in the result alone.
template <class Record, size_t count>
auto quietTableWriter(const SettingRow<Record> (&rows)[count]) {
    return [&rows](_tag_qorv_confbkp* h, Record& record) {
        SettingBatch batch;
        addSettings<Record>(batch, rows, record);
        return batch.write(h);
    };
}

/// The body of an Export function: a cleared record that `read` fills from the system and `write` puts in the backup.
template <class Record, class Fields, class Write>
int exportRecord(_tag_qorv_confbkp* h, bool (*read)(Fields&), Write&& write, const ExportFailures& failures = {},
                 Where where = Where()) noexcept try {
    if (!h) {
        LOG_ERROR_AT(where, "%s", failures.parameter);
        return -1;
    }
    Record record{};
    if (!read(record)) {
        if (failures.read) {
            LOG_ERROR_AT(where, "%s", failures.read);
        }
        return -1;
    }
    if (!write(h, static_cast<Fields&>(record))) {
        if (failures.write) {
            LOG_ERROR_AT(where, "%s", failures.write);
        }
        return -1;
    }
    return 0;
} catch (...) {
    return failOnException(-1, where);
}

/// The body of an Import function: a cleared record that the module's Query fills from the backup, and `apply` puts
/// in effect. `apply` takes the record, or the handle and the record, and logs its own failure.
template <class Record, class Fields, class Apply>
int importRecord(_tag_qorv_confbkp* h, int (*query)(_tag_qorv_confbkp*, Fields*), const char* queryFailure,
                 Apply&& apply, Where where = Where()) noexcept try {
    if (!checkParameters(h, where)) {
        return -1;
    }
    Record record{};
    if (query(h, &record) < 0) {
        LOG_ERROR_AT(where, "%s", queryFailure);
        return -1;
    }
    if constexpr (std::is_invocable_v<Apply, _tag_qorv_confbkp*, Fields&>) {
        return apply(h, static_cast<Fields&>(record)) ? 0 : -1;
    } else {
        return apply(static_cast<Fields&>(record)) ? 0 : -1;
    }
} catch (...) {
    return failOnException(-1, where);
}

/// The body of an Import function for a module whose rows older backups lack: such a backup changes nothing. `query`
/// logs its own failure, and `apply` does not.
template <class Record, class Apply>
int importOptionalRecord(_tag_qorv_confbkp* h, QORV::Backup::ConfListResult (*query)(_tag_qorv_confbkp*, Record&),
                         Apply&& apply, const char* applyFailure, Where where = Where()) noexcept try {
    Record record{};
    if (const auto found = query(h, record); found != QORV::Backup::kListPresent) {
        return found == QORV::Backup::kListAbsent ? 0 : -1;
    }
    if (!apply(record)) {
        LOG_ERROR_AT(where, "%s", applyFailure);
        return -1;
    }
    return 0;
} catch (...) {
    return failOnException(-1, where);
}

/// The body of a list function: a cleared record that the module's Query fills, and `append` shows as the node's
/// lines. A failed query is logged in the caller's words, and the node is offered all the same. `append` takes the node
/// and the record, which it may change, and returns nothing or a result of its own.
template <class Record, class Fields, class Append>
QORV::Backup::ConfListResult listRecord(_tag_qorv_confbkp* h, QORV::Backup::ServiceNode& node,
                                        int (*query)(_tag_qorv_confbkp*, Fields*), const char* queryFailure,
                                        Append&& append, Where where = Where()) noexcept try {
    Record record{};
    if (query(h, &record) < 0) {
        LOG_ERROR_AT(where, "%s", queryFailure);
        return QORV::Backup::kListError;
    }
    Fields& fields = record;
    if constexpr (std::is_void_v<std::invoke_result_t<Append, QORV::Backup::ServiceNode&, Fields&>>) {
        append(node, fields);
        return QORV::Backup::kListPresent;
    } else {
        return append(node, fields);
    }
} catch (...) {
    return failOnException(QORV::Backup::kListError, where);
}

}  // namespace confbkp
