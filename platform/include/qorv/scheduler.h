// The task scheduler's store. Unless said otherwise, a negative result is a failure.
//
// A task's JSON text is an object with the texts "name" and "command", the number "id", the text "schedule" (a line in
// crontab's form), and, for a task of an application, that application's id as the text "app": these are all the
// members that this system writes. A save keeps any further member as it is.
// The scheduler runs a command as words, never through a shell: blanks part them, and quotes or a backslash keep
// blanks and quotes within one.
#pragma once

#include <cstddef>

/// A task, and with it the rest of the list that it is part of.
struct QORV_SCHED_TASK;

/// Non-zero for a task that is wanted.
using QORVSchedTaskFilter = int (*)(const QORV_SCHED_TASK* task);

/// How QORVSchedTaskSaveFromJson places a task. kSchedKeepId replaces the same task (that of the same application and
/// name), or else takes the text's id if that is free: no other task is ever overwritten.
inline constexpr int kSchedKeepId = 0;
inline constexpr int kSchedNewId = 1;

/// The most tasks that the store holds: a save that would add one more fails with kErrNotPermitted.
inline constexpr size_t kMostSchedTasks = 4096;

extern "C" {

/// Lists the tasks that the filter wants (all, without one) by rising id and gives their number. *head becomes NULL
/// when there is none.
int QORVSchedTaskListGet(QORV_SCHED_TASK** head, QORVSchedTaskFilter filter);
/// NULL at the end of the list.
QORV_SCHED_TASK* QORVSchedTaskNext(const QORV_SCHED_TASK* task);
/// Releases the list, if there is one, and sets *head to NULL.
void QORVSchedTaskListFree(QORV_SCHED_TASK** head);

int QORVSchedCTaskGetID(long* id, const QORV_SCHED_TASK* task);
int QORVSchedCTaskGetCommand(char* command, size_t size, const QORV_SCHED_TASK* task);
/// Non-zero for a task of a built-in application: one that is installed here, and whose program the task's command
/// runs. The task's own label alone makes no task an application's.
int QORVSchedTaskIsBuildInApp(const QORV_SCHED_TASK* task);

/// Makes a task of a JSON text without storing it: a list of one, released with QORVSchedTaskListFree. A text that
/// is no task is a failure.
int QORVSchedTaskFromJson(const char* json, QORV_SCHED_TASK** task);

/// A text that does not fit is a failure.
int QORVSchedTaskConvertToJson(const QORV_SCHED_TASK* task, char* json, size_t size);
int QORVSchedTaskConvertToJsonById(long id, char* json, size_t size);
int QORVSchedTaskSaveFromJson(const char* json, int placement);
int QORVSchedTaskRemove(long id);
}
