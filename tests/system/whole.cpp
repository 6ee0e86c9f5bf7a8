/*
 * Runs a whole restore the way a user interface would, and turns backups into sorted lists of text
 * that can be compared. Folders, archives and fresh exports all end in one function that dumps the
 * database and the other files of an unpacked backup. The variants for archives and exports work
 * in a folder of their own, which they remove before they return. The comparison takes two such
 * lists and relies on their order.
 */
#include "system/whole.h"

#include <filesystem>

#include <qorv/session.h>

#include <qorvconf-backup/backup.h>

namespace fs = std::filesystem;

RestoreOutcome restoreEverything(const RestoreTask& task) {
    Json::Value tree;
    // This code is kept for the end and not acted on, so a failed tree still leads through every
    // later call, with whatever services it gave.
    const ConfigRestore::ErrorCode offer = ConfigRestore::taskTreeGet(task.id, true, tree);
    const Texts services = servicesIn(tree);

    Json::Value redirect;
    ConfigRestore::taskNetIfConfGet(task.id, redirect);
    Json::Value conflicts;
    int limit = 0;
    ConfigRestore::ErrorCode error{};
    ConfigRestore::taskUGConflictList(task.id.c_str(), List(services), 1, true, true, true, conflicts, limit, error);
    ConfigRestore::taskAccountCheck(task.id, "admin", List(services), 1, error);
    std::list<ConfigRestore::SharedFolder> folders;
    for (const char* name : {"photo", "projects"}) {
        folders.push_back({QORV::Backup::DBShare(name)});
    }
    ConfigRestore::taskShareCheck(task.id, folders, false);

    RestoreOutcome outcome = restore(task, {.services = services, .overwrite = true});
    // Without a tree there is nothing to choose from, which the caller has been told.
    if (outcome.result == ConfigRestore::kOk) {
        outcome.result = offer;
    }
    return outcome;
}

void expectNoTraces() {
    const std::string log = systemLog();
    EXPECT_THAT(log, Not(HasSubstr("Sesame")));
    // Matches codes from 100 to 199. A process killed by a signal is commonly reported as 128 plus
    // its number, so a segmentation fault gives 139, while an ordinary ret=[1] passes.
    EXPECT_THAT(log, Not(testing::ContainsRegex("import_step2 failed.*ret=\\[1[0-9][0-9]\\]")));

    // A task whose creation failed keeps its folder until the day is over.
    standin::expireSessions();
    QORV::Backup::TimedSession().load("");
    EXPECT_EQ(
        shell("find /tmp /var/tmp /volume*/@tmp -mindepth 1; find /etc /usr/qorv /var /volume* -name '.confbkp_*'").out,
        "");
}

Texts contentsOf(const Backup& backup) {
    return contentsOfFolder(backup.folder());
}

Texts contentsOfFolder(const std::string& folder) {
    const std::string database = folder + "/_Qorv_ConfBkp.db";
    Texts items;
    for (const std::string& table : runSql(database, "select name from sqlite_master where type = 'table'")) {
        // Builds the column list from the table itself: columns name and uid give
        // "quote(name),quote(uid)".
        const std::string cells =
            runSql(database, "select group_concat('quote(' || name || ')') from pragma_table_info('" + table + "')")
                .front();
        const Texts rows = runSql(database, "select '" + table + "', " + cells + " from " + table);
        items.insert(items.end(), rows.begin(), rows.end());
    }
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().filename() != "_Qorv_ConfBkp.db") {
            items.push_back(fs::relative(entry.path(), folder).string() + '|' + contentOf(entry.path()));
        }
    }
    // Neither the select nor the directory iterator promises an order, and the set algorithms that
    // compare these lists need sorted input.
    std::ranges::sort(items);
    return items;
}

std::optional<Texts> contentsOfArchive(const std::string& archive) {
    const std::string parent = newFolder();
    std::optional<Texts> contents;
    if (shell("tar -C " + parent + " -xf " + archive + " ConfigBkp").status == 0) {
        contents = contentsOfFolder(parent + "/ConfigBkp");
    }
    fs::remove_all(parent);
    return contents;
}

std::optional<Texts> exportedContents() {
    const std::string parent = newFolder();
    std::optional<Texts> contents;
    if (QORV::Backup::ConfigBackup::exportKfg(parent + "/export.kfg")) {
        contents = contentsOfArchive(parent + "/export.kfg");
    }
    fs::remove_all(parent);
    return contents;
}

std::string differencesOf(const Texts& expected, const Texts& actual, size_t mostLines) {
    Texts lost;
    Texts gained;
    std::ranges::set_difference(expected, actual, std::back_inserter(lost));
    std::ranges::set_difference(actual, expected, std::back_inserter(gained));
    std::string text;
    size_t shown = 0;
    for (const auto& [mark, lines] : {std::pair{'-', &lost}, std::pair{'+', &gained}}) {
        for (const std::string& line : *lines) {
            // Counts lines beyond the limit too: 15 differences with a limit of 12 print 12 lines
            // and then "and 3 more".
            if (shown++ < mostLines) {
                text += mark + line.substr(0, 200) + '\n';
            }
        }
    }
    if (shown > mostLines) {
        text += "and " + std::to_string(shown - mostLines) + " more\n";
    }
    return text;
}
