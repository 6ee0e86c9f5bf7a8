// The back door to the task scheduler, for tests and for the image.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace standin {

/// Makes the application known to the scheduler as installed here: its tasks are those whose command runs program.
bool installApplication(const std::string& id, const std::string& program);

/// The words of a command as the scheduler runs it, without a shell: blanks part words, quotes ('...', "...") and a
/// backslash keep blanks and quotes within a word. Nothing for a quote left open or a backslash at the end.
std::optional<std::vector<std::string>> commandWords(const std::string& command);

/// Runs the stored task's command as the scheduler would, and gives what the program returned; negative when the task
/// or its program is missing.
int runScheduledTask(long id);

}  // namespace standin
