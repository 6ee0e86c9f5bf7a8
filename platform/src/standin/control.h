// The stand-in's back door, for tests and for the image. All of it acts on the appliance, so on every process in it.
#pragma once

#include <climits>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <qorv/error.h>
#include <qorv/volume.h>

namespace standin {

inline constexpr char kSystemLog[] = "/var/log/messages";

/// False on a bare machine, where nothing of this project may run.
bool isInAppliance();

struct Fault {
    int error = kErrIo;
    int after = 0;         ///< So many matching calls succeed first.
    int times = INT_MAX;   ///< So many fail then.
    std::string argument;  ///< When set, only calls with exactly this argument match.
};

/// Makes a platform function fail; a member function is named as "TimedSession::create".
void failCall(const std::string& name, const Fault& fault = {});
/// Makes callers of a platform function wait in it, after their call is journalled.
void holdCall(const std::string& name, const std::string& argument = "");
/// Ends a fault or a hold.
void releaseCall(const std::string& name);
/// BRIKCSleep records its length and returns at once, so that tests do not wait. While this is on, in every process, it
/// pauses for that length too, so that a wait bounded on a clock can be seen to last its time.
void sleepForReal(bool on);

/// While one lives, what this thread asks of the platform is neither journalled nor made to fail: a test's own use of
/// the platform, which a fault meant for the library must not reach.
class OwnCalls {
public:
    OwnCalls();
    ~OwnCalls();
    OwnCalls(const OwnCalls&) = delete;
    OwnCalls& operator=(const OwnCalls&) = delete;
};

struct JournalEntry {
    std::string name;
    std::vector<std::string> arguments;
};

/// Starts an empty journal. None is kept until then.
void startJournal();
/// Every platform call since, program runs, events and notifications among them, in order.
std::vector<JournalEntry> journal();

/// All that was logged so far.
std::string systemLog();

/// Calls visit with each entry of the top folder and of /usr that a new appliance replaces: all but what is mounted
/// from the machine, /outside, where a test keeps what it carries between appliances, and the change counter.
void forEachReplacedEntry(const std::function<void(const std::filesystem::path&)>& visit);
/// Removes those entries, whole.
void wipeAppliance();

/// Mounts or changes the volume; freeBytes is measured, not stored.
void putVolume(const QORVVOLInfo& volume);
void removeVolume(const std::string& mountPath);
/// Lets a service hold a range of TCP ports, beside those it holds already.
void claimPorts(const std::string& service, unsigned lower, unsigned upper);
/// Lets the time of every timed session run out.
void expireSessions();

}  // namespace standin
