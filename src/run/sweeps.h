// What dead runs left, and the sweeps that remove it. Only for a run that holds the run lock alone
// (run/run_lock.h), so that nothing a sweep takes belongs to a live run.
#pragma once

#include <string>
#include <vector>

namespace confbkp {

/// How an export's working folder is named: the prefix, then six letters or digits.
inline constexpr char kWorkingPrefix[] = "confbkp_";
inline constexpr char kRandomPart[] = "XXXXXX";
/// Every folder in which an export may have made its working folder: each mounted volume's temporary folder, whether
/// it has room now or not, and /tmp.
std::vector<std::string> temporaryRoots();
/// The working folders of exports that died, in any of those, and the archives that they were writing in the
/// target's folder, unless that is empty. Only for a run that holds the lock alone.
void sweepDeadExports(const std::string& targetFolder);
/// All that runs which died left and no live run can own: the exports' leftovers as sweepDeadExports sweeps them,
/// the working copies that an import step left beside the settings, and the unpacked backups whose claims no live
/// process holds (see UnpackClaim), but taskToRun's. Only for a run that holds the lock alone. Each kind is logged in
/// one line, with a count.
void sweepDeadRuns(const std::string& targetFolder, const std::string& taskToRun = "");

}  // namespace confbkp
