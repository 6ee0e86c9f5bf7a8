#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <set>
#include <span>

#include <qorv/file.h>
#include <qorv/folder_sync.h>
#include <qorv/keyfile.h>
#include <qorv/process.h>

#include <qorvconf-backup/handle.h>
#include <qorvconf-backup/service/s2s.h>

#include "run/before_restore.h"
#include "util/answer.h"
#include "util/backup_path.h"
#include "util/file.h"
#include "util/json.h"
#include "util/outcome.h"
#include "util/sqlite.h"
#include "util/strings.h"
#include "util/text_limit.h"
#include "util/value_rules.h"

using namespace confbkp;

namespace {

constexpr char kInfoCopy[] = "qorvS2S.info";
constexpr char kShareRow[] = "S2S_share_table";
constexpr char kTaskRow[] = "S2S_task_table";
constexpr char kSharedList[] = "shared_list";
constexpr uint32_t kEventNoDatabase = 0x11502010;

using Names = std::vector<std::string>;
using ShareIds = std::map<std::string, long long>;
using SharesByTaskName = std::map<std::string, Names>;

// A task, as the feature's database and the backup both have it.

struct TaskInfo {
    long long id = 0;
    std::string name;
    std::string user;
    std::string pswd;
    std::string server_ip;
    std::string server_name;
    long long flag = 0;
    long long schedule_mode = 0;
    std::string schedule_begin;
    std::string week_schd;
    long long period_seconds = 0;
    long long repeat_times_in_day = 0;
    long long ssh_port = 0;
    long long max_bandwidth = 0;
    long long rsync_timeout = 0;
    Names shared_list;
};

// A column of task_table, and the member of the same name in a task's JSON object. It has one of the two fields.
struct Column {
    const char* name;
    long long TaskInfo::*number;
    std::string TaskInfo::*text;
};

constexpr Column kColumns[] = {
    {.name = "id", .number = &TaskInfo::id},
    {.name = "name", .text = &TaskInfo::name},
    {.name = "user", .text = &TaskInfo::user},
    {.name = "pswd", .text = &TaskInfo::pswd},
    {.name = "server_ip", .text = &TaskInfo::server_ip},
    {.name = "server_name", .text = &TaskInfo::server_name},
    {.name = "flag", .number = &TaskInfo::flag},
    {.name = "schedule_mode", .number = &TaskInfo::schedule_mode},
    {.name = "schedule_begin", .text = &TaskInfo::schedule_begin},
    {.name = "week_schd", .text = &TaskInfo::week_schd},
    {.name = "period_seconds", .number = &TaskInfo::period_seconds},
    {.name = "repeat_times_in_day", .number = &TaskInfo::repeat_times_in_day},
    {.name = "ssh_port", .number = &TaskInfo::ssh_port},
    {.name = "max_bandwidth", .number = &TaskInfo::max_bandwidth},
    {.name = "rsync_timeout", .number = &TaskInfo::rsync_timeout},
};

std::string namesOf(std::span<const Column> columns) {
    Names names;
    std::ranges::transform(columns, std::back_inserter(names), &Column::name);
    return join(names, ", ");
}

Json::Value toJson(const TaskInfo& task) {
    Json::Value object;
    for (const Column& column : kColumns) {
        object[column.name] =
            column.text ? Json::Value(task.*column.text) : Json::Value(Json::Int64{task.*column.number});
    }
    Json::Value& shares = object[kSharedList] = Json::arrayValue;
    for (const std::string& share : task.shared_list) {
        shares.append(share);
    }
    return object;
}

// The readers of the backup's JSON take null for empty, and give nothing for a value of another type.
template <class Item>
std::optional<std::vector<Item>> listFrom(const Json::Value& array, std::optional<Item> (*read)(const Json::Value&)) {
    if (!array.isArray() && !array.isNull()) {
        return std::nullopt;
    }
    std::vector<Item> items;
    for (const Json::Value& element : array) {
        auto item = read(element);
        if (!item) {
            return std::nullopt;
        }
        items.push_back(std::move(*item));
    }
    return items;
}

std::optional<std::string> nameFrom(const Json::Value& value) {
    return value.isString() ? std::optional(value.asString()) : std::nullopt;
}

std::optional<TaskInfo> taskFrom(const Json::Value& object) {
    auto shares = object.isObject() ? listFrom(object[kSharedList], nameFrom) : std::nullopt;
    if (!shares) {
        return std::nullopt;
    }
    TaskInfo task{.shared_list = std::move(*shares)};
    for (const Column& column : kColumns) {
        const Json::Value& value = object[column.name];
        if (column.text && value.isString()) {
            task.*column.text = value.asString();
        } else if (column.number && value.isInt64()) {
            task.*column.number = value.asInt64();
        } else if (!value.isNull()) {
            return std::nullopt;
        }
    }
    return task;
}

// Reading the feature's database.

std::string sqlite3_column_string(sqlite3_stmt* row, int column) {
    return orEmpty(reinterpret_cast<const char*>(sqlite3_column_text(row, column)));
}

template <class Visit>
bool forEachRow(sqlite3* db, const std::string& sql, Visit visit) {
    Owned<sqlite3_stmt, sqlite3_finalize> statement;
    int result = sqlite3_prepare_v2(db, sql.c_str(), -1, outPtr(statement), nullptr);
    if (result == SQLITE_OK) {
        while ((result = sqlite3_step(statement.get())) == SQLITE_ROW) {
            visit(statement.get());
        }
    }
    if (result != SQLITE_DONE) {
        LOG_ERROR("failed to execute s2s sqlite command. [%s](%d)", sqlite3_errmsg(db), result);
        return false;
    }
    return true;
}

bool QueryShareTableFromS2SConfigDB(sqlite3* db, ShareIds& idByName) {
    const auto add = [&](sqlite3_stmt* row) { idByName[sqlite3_column_string(row, 1)] = sqlite3_column_int64(row, 0); };
    if (!forEachRow(db, "SELECT id, name FROM share_table;", add)) {
        LOG_ERROR("failed to query share_table from s2s config db.");
        return false;
    }
    return true;
}

bool QueryTaskTableFromS2SConfigDB(sqlite3* db, std::vector<TaskInfo>& tasks) {
    const auto add = [&](sqlite3_stmt* row) {
        TaskInfo& task = tasks.emplace_back();
        for (int index = 0; const Column& column : kColumns) {
            if (column.text) {
                task.*column.text = sqlite3_column_string(row, index++);
            } else {
                task.*column.number = sqlite3_column_int64(row, index++);
            }
        }
    };
    if (!forEachRow(db, "SELECT " + namesOf(kColumns) + " FROM task_table;", add)) {
        LOG_ERROR("failed to query task table from s2s config db");
        return false;
    }
    return true;
}

bool GetTaskSharedMapping(sqlite3* db, std::map<long long, Names>& namesByTaskId) {
    const auto add = [&](sqlite3_stmt* row) {
        namesByTaskId[sqlite3_column_int64(row, 0)].push_back(sqlite3_column_string(row, 1));
    };
    if (!forEachRow(db, "SELECT t.task_id, s.name FROM task_share_list AS t, share_table AS s WHERE t.share_id=s.id; ",
                    add)) {
        LOG_ERROR("failed to get task and shared mapping.");
        return false;
    }
    return true;
}

// The export.

bool CopyQorvS2SInfoToBackupFolder(_tag_qorv_confbkp* h) {
    if (!BRIKCFileExist(kFolderSyncInfo)) {
        return true;
    }
    const char* folder = orEmpty(ConfBkpDirPathGet(h));
    if (!*folder) {
        LOG_ERROR("The backup directory path is empty.");
        return false;
    }
    if (BRIKCExec("/bin/cp", kFolderSyncInfo, folder, nullptr, nullptr) != 0) {
        LOG_ERROR("Failed to cp %s to %s", kFolderSyncInfo, folder);
        return false;
    }
    return true;
}

bool CollectShareInfo(sqlite3* db, Json::Value& out) {
    ShareIds shares;
    if (!QueryShareTableFromS2SConfigDB(db, shares)) {
        return false;
    }
    out = Json::arrayValue;
    for (const auto& [name, id] : shares) {
        out.append(name);
    }
    return true;
}

bool CollectTaskInfo(sqlite3* db, Json::Value& out) {
    std::vector<TaskInfo> tasks;
    std::map<long long, Names> namesByTaskId;
    if (!QueryTaskTableFromS2SConfigDB(db, tasks) || !GetTaskSharedMapping(db, namesByTaskId)) {
        return false;
    }
    out = Json::arrayValue;
    for (TaskInfo& task : tasks) {
        task.shared_list = namesByTaskId[task.id];
        out.append(toJson(task));
    }
    return true;
}

bool InsertIntoConfbkpConfigTb(_tag_qorv_confbkp* h, const char* key, const Json::Value& value) {
    const Sql insert("INSERT INTO %q VALUES('%q', '%q')", kConfigTable, key, toString(value) + '\n');
    if (SQLCmdExec(h, insert.c_str(), nullptr) != 0) {
        LOG_ERROR("command execution failed. (\"%s\")", withoutSecrets(insert.c_str()).c_str());
        return false;
    }
    return true;
}

bool AddCollectedDataToConfigBackupDB(_tag_qorv_confbkp* h, const Json::Value& shares, const Json::Value& tasks) {
    if (!InsertIntoConfbkpConfigTb(h, kShareRow, shares)) {
        LOG_ERROR("failed to insert s2s_share_table_backup to confbkp_config_tb.");
        return false;
    }
    if (!InsertIntoConfbkpConfigTb(h, kTaskRow, tasks)) {
        LOG_ERROR("failed to insert s2s_task_info_backup to confbkp_config_tb.");
        return false;
    }
    return true;
}

// A writer that died mid-transaction leaves a journal that a reader without the right to write cannot roll back, and
// every read fails on it. Any writer rolls it back first, so the export then opens the database as one, and reads it as
// it was before the dead writer's transaction; otherwise it only reads.
Database openForExport() {
    for (const int flags : {SQLITE_OPEN_READONLY, SQLITE_OPEN_READWRITE}) {
        Database db;
        if (sqlite3_open_v2(kFolderSyncDatabase, outPtr(db), flags, nullptr) != SQLITE_OK) {
            return nullptr;
        }
        if (runScript(db.get(), "SELECT count(*) FROM sqlite_master;") == SQLITE_OK) {
            return db;
        }
        if (sqlite3_extended_errcode(db.get()) != SQLITE_READONLY_ROLLBACK) {
            LOG_ERROR("failed to read s2s config db: %s", sqlite3_errmsg(db.get()));
            return nullptr;
        }
        LOG_ERROR("s2s config db holds what a writer that died left; rolling it back.");
    }
    return nullptr;
}

bool exportDatabase(_tag_qorv_confbkp* h) {
    const Database db = openForExport();
    if (!db) {
        LOG_ERROR("fail to open s2s config db");
        return false;
    }
    Json::Value shares;
    if (!CollectShareInfo(db.get(), shares)) {
        LOG_ERROR("fail to collect s2s data from share table");
        return false;
    }
    Json::Value tasks;
    if (!CollectTaskInfo(db.get(), tasks)) {
        LOG_ERROR("fail to collect s2s data from task table");
        return false;
    }
    if (!AddCollectedDataToConfigBackupDB(h, shares, tasks)) {
        LOG_ERROR("fail to add collected s2s data to config-backup-db");
        return false;
    }
    return true;
}

// Merging the information file.

constexpr char kLineFormat[] = "\t%s=\"%s\"\n";
constexpr char kShareSection[] = "SHARE_";
constexpr char kCompleteId[] = "CompleteID";
constexpr char kRunningId[] = "RunningID";

// Of a section whose name has the prefix, only these keys are restored.
constexpr std::pair<const char*, const char*> kCarriedKeys[] = {
    {"CLIENTID_", "ServerName"},
    {"TASK_", "status"},
    {kShareSection, kCompleteId},
    {kShareSection, kRunningId},
};

enum class Merge { Add, Replace, Keep };

// Yes while the share was never synchronised here.
Answer<> IsAvailableRunningIDAndCompleteID(const StringHash& section) {
    const char* completeId = section.find(kCompleteId);
    const char* runningId = section.find(kRunningId);
    if (!completeId || !runningId) {
        LOG_ERROR("failed to get section data");
        return Answer<>::unknown();
    }
    return Answer<>::of(!*completeId && !*runningId);
}

// The live section wins, unless it is that of a share which is not in use.
std::optional<Merge> chooseMerge(const std::string& section) {
    StringHash live;
    const int found = BRIKCFileGetSection(kFolderSyncInfo, section.c_str(), live.out());
    if (found < 0) {
        LOG_ERROR("failed to get section.");
        return std::nullopt;
    }
    if (found == 0) {
        return Merge::Add;
    }
    if (!section.starts_with(kShareSection)) {
        return Merge::Keep;
    }
    const Answer<> isAvailable = IsAvailableRunningIDAndCompleteID(live);
    if (isAvailable.isUnknown()) {
        LOG_ERROR("failed to check section data.");
        return std::nullopt;
    }
    return isAvailable.isFound() ? Merge::Replace : Merge::Keep;
}

// The backup's information file is a file of the unpacked backup, which no cell ceiling holds.
bool CopySectionData(const StringHash& from, StringHash& to, const char* key) {
    const char* value = from.find(key);
    if (!value) {
        LOG_ERROR("failed to get section data [%s]", key);
        return false;
    }
    if (!fitsLimit(value, kLargestStoredText, (std::string("value of [") + key + "] in " + kInfoCopy).c_str())) {
        return false;
    }
    to.set(key, value);
    return true;
}

bool restoreSection(const std::string& copy, const std::string& section, Merge merge) {
    StringHash stored;
    if (BRIKCFileGetSection(copy.c_str(), section.c_str(), stored.out()) < 1) {
        LOG_ERROR("failed to get section.");
        return false;
    }
    StringHash carried;
    for (const auto& [prefix, key] : kCarriedKeys) {
        if (section.starts_with(prefix) && !CopySectionData(stored, carried, key)) {
            LOG_ERROR("failed to copy section data.");
            return false;
        }
    }
    const int result = merge == Merge::Add
                           ? BRIKCFileAddSection(kFolderSyncInfo, section.c_str(), carried.get(), kLineFormat)
                           : BRIKCFileSetSection(kFolderSyncInfo, section.c_str(), nullptr, carried.get(), kLineFormat);
    if (result < 0) {
        LOG_ERROR("failed to add section.");
        return false;
    }
    return true;
}

bool RestoreQorvS2SInfo(_tag_qorv_confbkp* h) {
    const BackupEntry copy = findInBackup(ConfBkpDirPathGet(h), kInfoCopy);
    if (!copy.isFile()) {
        return copy.isAbsent();
    }
    StringList sections;
    if (const int result = BRIKCFileEnumSection(copy.path.c_str(), sections.out()); result < 0) {
        LOG_ERROR("failed to load %s [%d]", copy.path.c_str(), result);
        return false;
    }
    const bool hasLiveFile = BRIKCFileExist(kFolderSyncInfo) == 1;
    return std::ranges::all_of(sections, [&](const std::string& section) {
        const auto merge = hasLiveFile ? chooseMerge(section) : Merge::Add;
        return merge && (*merge == Merge::Keep || restoreSection(copy.path, section, *merge));
    });
}

// Merging the database.

// The items of one of the two rows; absent when the backup lacks that row or its value.
template <class Item>
Answer<std::vector<Item>> QueryFromConfbkpConfigTb(_tag_qorv_confbkp* h, const char* key,
                                                   std::optional<Item> (*read)(const Json::Value&)) {
    using Items = Answer<std::vector<Item>>;
    const Sql select("SELECT * from '%q' where key = '%q'; ", kConfigTable, key);
    const auto rows = tryQuery(h, select);
    if (!rows) {
        LOG_ERROR("failed to query database, cmd: \"%s\"", select.c_str());
        return Items::unknown();
    }
    const char* text = rows->empty() ? nullptr : rows->front()["value"];
    if (!text) {
        return Items::absent();
    }
    const auto json = fromString(text);
    auto items = json ? listFrom(*json, read) : std::nullopt;
    if (!items) {
        // The text holds the tasks' passwords.
        LOG_ERROR("failed to parse string \"%s\" of %s in %s", kHidden, key, kConfigTable);
        return Items::unknown();
    }
    return Items::found(std::move(*items));
}

// The id is left to the database.
constexpr std::span<const Column> kSettingColumns = std::span(kColumns).subspan(1);

std::string valueOf(const TaskInfo& task, const Column& column) {
    return column.text ? Sql("'%q'", task.*column.text).c_str() : std::to_string(task.*column.number);
}

Sql GetInsertingTaskSqlCommand(const TaskInfo& task) {
    Names values;
    for (const Column& column : kSettingColumns) {
        values.push_back(valueOf(task, column));
    }
    return Sql("INSERT INTO task_table( %s ) VALUES ( %s );", namesOf(kSettingColumns), join(values, ", "));
}

// A task that a restore which died added is this restore's own: it takes the backup's settings again, whatever was
// made of it since.
bool retakeTask(sqlite3* db, const TaskInfo& task) {
    Names settings;
    for (const Column& column : kSettingColumns) {
        settings.push_back(std::string(column.name) + " = " + valueOf(task, column));
    }
    const Sql update("UPDATE task_table SET %s WHERE name = '%q';", join(settings, ", "), task.name);
    if (runScript(db, update.c_str()) != SQLITE_OK) {
        LOG_ERROR("failed to update data in task_table: %s", sqlite3_errmsg(db));
        return false;
    }
    return true;
}

using TaskNames = std::set<std::string>;

// The names of the tasks that were here before the first of the restores since the last one that ended. A restore that
// died may have added tasks and not yet their links; those are not this system's own.
std::optional<TaskNames> tasksBeforeRestore(sqlite3* db) {
    std::vector<TaskInfo> tasks;
    if (!QueryTaskTableFromS2SConfigDB(db, tasks)) {
        return std::nullopt;
    }
    Json::Value live = Json::arrayValue;
    for (const TaskInfo& task : tasks) {
        live.append(task.name);
    }
    const auto noted = stateBeforeRestore("folder sync tasks", toString(live));
    const auto names = noted ? fromString(*noted) : std::nullopt;
    auto before = names ? listFrom(*names, nameFrom) : std::nullopt;
    if (!before) {
        LOG_ERROR("failed to tell the tasks that were here before the restore.");
        return std::nullopt;
    }
    return TaskNames(before->begin(), before->end());
}

// The program that synchronises a task takes its user and server as a login and an address, and its shares as paths:
// none of them may become an option or climb out. A task that has no user or server yet has them empty.
bool isSoundTask(const TaskInfo& task) {
    const auto isSound = [&task](ValueKind kind, const std::string& value, const char* field) {
        const std::string what = std::string(field) + " of folder sync task [" + task.name + "]";
        return value.empty() || isValueOf(kind, value, what.c_str());
    };
    return allSucceeded(
        {isSound(ValueKind::PlainName, task.user, "user"), isSound(ValueKind::Host, task.server_ip, "server")});
}

// A share that is not a plain name is left out of its list, as a right is.
Names soundShares(const Names& names, const std::string& of) {
    const std::string what = "share of " + of;
    Names kept;
    std::ranges::copy_if(names, std::back_inserter(kept),
                         [&](const std::string& name) { return isValueOf(ValueKind::PlainName, name, what.c_str()); });
    return kept;
}

// A task that exists already keeps its settings and its shares. A task whose values are refused is left out, and
// fails the service once the others are in.
bool RestoreTaskInfo(_tag_qorv_confbkp* h, sqlite3* db, SharesByTaskName& sharesByTaskName, Outcome& refusals) {
    const auto stored = QueryFromConfbkpConfigTb(h, kTaskRow, taskFrom);
    if (stored.isUnknown()) {
        LOG_ERROR("failed to query data from confbkp_config_tb.");
        return false;
    }
    const auto tasks = stored.valueOr({});
    const auto before = tasks.empty() ? TaskNames() : tasksBeforeRestore(db);
    if (!before) {
        return false;
    }
    for (TaskInfo task : tasks) {
        if (!refusals.note(isSoundTask(task))) {
            continue;
        }
        task.shared_list = soundShares(task.shared_list, "folder sync task [" + task.name + "]");
        const int result = runScript(db, GetInsertingTaskSqlCommand(task).c_str());
        const int detail = result == SQLITE_OK ? SQLITE_OK : sqlite3_extended_errcode(db);
        if (result != SQLITE_OK && detail != SQLITE_CONSTRAINT_UNIQUE) {
            LOG_ERROR("failed to add data to task_table: %s (%d)(%d)", sqlite3_errmsg(db), result, detail);
            return false;
        }
        // Of the duplicates, only one that a restore which died added is this restore's; one that this run added
        // already has its shares.
        const bool isOurs =
            result == SQLITE_OK || (!before->contains(task.name) && !sharesByTaskName.contains(task.name));
        if (result != SQLITE_OK && isOurs && !retakeTask(db, task)) {
            return false;
        }
        if (isOurs) {
            sharesByTaskName[task.name] = task.shared_list;
        }
    }
    return true;
}

bool RestoreShareInfo(_tag_qorv_confbkp* h, sqlite3* db) {
    const auto names = QueryFromConfbkpConfigTb(h, kShareRow, nameFrom);
    if (names.isUnknown()) {
        LOG_ERROR("failed to query data from confbkp_config_tb.");
        return false;
    }
    for (const std::string& name : soundShares(names.valueOr({}), kShareRow)) {
        const Sql insert(
            "INSERT INTO share_table(name) SELECT '%q' WHERE NOT EXISTS ( SELECT 1 FROM share_table WHERE name='%q' );",
            name, name);
        if (runScript(db, insert.c_str()) != SQLITE_OK) {
            LOG_ERROR("failed to add data to shared_table: %s", sqlite3_errmsg(db));
            return false;
        }
    }
    return true;
}

bool linkTask(sqlite3* db, const TaskInfo& task, const Names& shares, const ShareIds& shareIds) {
    for (const std::string& name : shares) {
        const auto share = shareIds.find(name);
        if (share == shareIds.end()) {
            LOG_ERROR("share [%s] of task [%s] is not in share_table, skipped.", name.c_str(), task.name.c_str());
            continue;
        }
        const Sql insert(
            "INSERT INTO task_share_list(task_id, share_id) SELECT %lld,%lld WHERE NOT EXISTS "
            "(SELECT 1 FROM task_share_list WHERE task_id=%lld and share_id=%lld); ",
            task.id, share->second, task.id, share->second);
        if (runScript(db, insert.c_str()) != SQLITE_OK) {
            LOG_ERROR("failed to add data to task_share_list: %s", sqlite3_errmsg(db));
            return false;
        }
    }
    return true;
}

bool RestoreTaskSharedMappingInfo(sqlite3* db, const SharesByTaskName& sharesByTaskName) {
    if (sharesByTaskName.empty()) {
        return true;
    }
    std::vector<TaskInfo> tasks;
    ShareIds shareIds;
    if (!QueryTaskTableFromS2SConfigDB(db, tasks) || !QueryShareTableFromS2SConfigDB(db, shareIds)) {
        return false;
    }
    return std::ranges::all_of(tasks, [&](const TaskInfo& task) {
        const auto restored = sharesByTaskName.find(task.name);
        return restored == sharesByTaskName.end() || linkTask(db, task, restored->second, shareIds);
    });
}

bool mergeBackup(_tag_qorv_confbkp* h, sqlite3* db, Outcome& refusals) {
    SharesByTaskName sharesByTaskName;
    if (!RestoreTaskInfo(h, db, sharesByTaskName, refusals)) {
        LOG_ERROR("failed to restore s2s task info.");
        return false;
    }
    if (!RestoreShareInfo(h, db)) {
        LOG_ERROR("failed to restore s2s share info.");
        return false;
    }
    if (!RestoreTaskSharedMappingInfo(db, sharesByTaskName)) {
        LOG_ERROR("failed to restore s2s task and shared mapping info.");
        return false;
    }
    return true;
}

// Read through a connection of its own, since the one that holds the database for writing cannot be copied from. The
// copy keeps no journal: until it takes the live database's place, a death only leaves it to be swept.
Database copyOf(const char* live, const std::string& path) {
    Database source;
    if (sqlite3_open_v2(live, outPtr(source), SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        LOG_ERROR("failed to open s2s config db to copy it: %s", sqlite3_errmsg(source.get()));
        return nullptr;
    }
    Database copy = openDatabase(path);
    sqlite3_backup* copying = copy ? sqlite3_backup_init(copy.get(), "main", source.get(), "main") : nullptr;
    if (!copying) {
        LOG_ERROR("failed to copy s2s config db: %s", copy ? sqlite3_errmsg(copy.get()) : "out of memory");
        return nullptr;
    }
    const int copied = sqlite3_backup_step(copying, -1);
    if (sqlite3_backup_finish(copying) != SQLITE_OK || copied != SQLITE_DONE ||
        runScript(copy.get(), "PRAGMA journal_mode=MEMORY; PRAGMA synchronous=OFF;") != SQLITE_OK) {
        LOG_ERROR("failed to copy s2s config db: %s (%d)", sqlite3_errmsg(copy.get()), copied);
        return nullptr;
    }
    return copy;
}

bool closeCopy(Database copy) {
    if (const int result = sqlite3_close(copy.release()); result != SQLITE_OK) {
        LOG_ERROR("failed to close the copy of s2s config db [%d]", result);
        return false;
    }
    return true;
}

// The database is replaced whole, so that no death leaves it half-written: the backup is merged into a copy, which then
// takes its place. What a failing step added stays, as it would on the database itself. The live database is held
// for writing meanwhile, so that no change of another writer is lost; taking it also rolls back what a writer that
// died left.
bool importDatabase(_tag_qorv_confbkp* h, Outcome& refusals) {
    Database live;
    if (const int result =
            sqlite3_open_v2(kFolderSyncDatabase, outPtr(live), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        result != SQLITE_OK) {
        LOG_ERROR("fail to open s2s config db %s [%d]", kFolderSyncDatabase, result);
        return false;
    }
    if (runScript(live.get(), "BEGIN IMMEDIATE;") != SQLITE_OK) {
        LOG_ERROR("failed to lock s2s config db: %s", sqlite3_errmsg(live.get()));
        return false;
    }
    StagedFile stage(kFolderSyncDatabase, kSecretFile);
    if (!stage) {
        LOG_ERROR("failed to make a copy beside %s: %m", kFolderSyncDatabase);
        return false;
    }
    Database copy = copyOf(kFolderSyncDatabase, stage.path());
    if (!copy) {
        return false;
    }
    const bool isMerged = mergeBackup(h, copy.get(), refusals);
    if (!closeCopy(std::move(copy)) || !stage.commit()) {
        LOG_ERROR("failed to replace %s: %m", kFolderSyncDatabase);
        return false;
    }
    return isMerged;
}

}  // namespace

namespace QORV::Backup {

int QORVConfbkpS2SExport(_tag_qorv_confbkp* h) try {
    if (!CopyQorvS2SInfoToBackupFolder(h)) {
        LOG_ERROR("failed to copy %s to the backup folder.", kInfoCopy);
        return -1;
    }
    return !BRIKCFileExist(kFolderSyncDatabase) || exportDatabase(h) ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpS2SImport(_tag_qorv_confbkp* h) try {
    if (!checkArgument(h, "((void *)0) != pConfbkp")) {
        return -1;
    }
    if (!RestoreQorvS2SInfo(h)) {
        LOG_ERROR("failed to restore %s.", kInfoCopy);
        return -1;
    }
    if (!BRIKCFileExist(kFolderSyncDatabase)) {
        LOG_ERROR("S2S config db does not exist.");
        raiseEvent({EventLevel::Error, kEventNoDatabase});
        return -1;
    }
    Outcome refusals;
    return importDatabase(h, refusals) && refusals.succeeded() ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}

}  // namespace QORV::Backup
