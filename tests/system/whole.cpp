#include "system/whole.h"

#include <qorv/session.h>

RestoreOutcome restoreEverything(const RestoreTask& task) {
    Json::Value tree;
    ConfigRestore::taskTreeGet(task.id, true, tree);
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

    return restore(task, {.services = services, .overwrite = true});
}

void expectNoTraces() {
    const std::string log = systemLog();
    EXPECT_THAT(log, Not(HasSubstr("Sesame")));
    EXPECT_THAT(log, Not(testing::ContainsRegex("import_step2 failed.*ret=\\[1[0-9][0-9]\\]")));

    // A task whose creation failed keeps its folder until the day is over.
    standin::expireSessions();
    QORV::Backup::TimedSession().load("");
    EXPECT_EQ(
        shell("find /tmp /var/tmp /volume*/@tmp -mindepth 1; find /etc /usr/qorv /var /volume* -name '.confbkp_*'").out,
        "");
}
