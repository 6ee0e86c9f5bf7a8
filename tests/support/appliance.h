// The appliance that a test runs in, and what can be seen of it.
#pragma once

#include <gmock/gmock.h>
#include <json/value.h>
#include <sys/types.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include <qorv/strings.h>
#include <standin/control.h>
#include <standin/files.h>

using standin::failCall;
using standin::parseJson;
using standin::releaseCall;
using standin::systemLog;
using standin::writeFile;
using testing::Contains;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

using Texts = std::vector<std::string>;

/// Replaces the appliance by a new one, with an empty journal and log. Only /outside stays.
void becomeFactoryAppliance();
void becomeSampleAppliance(int extraUsers = 0);

struct OnFactoryAppliance : testing::Test {
    void SetUp() override { becomeFactoryAppliance(); }
};

struct OnSampleAppliance : testing::Test {
    void SetUp() override { becomeSampleAppliance(); }
};

/// A new empty folder under /outside.
std::string newFolder();
/// Empty when the file cannot be read.
std::string contentOf(const std::string& path);
/// Sorted; empty when there is no such folder.
Texts namesIn(const std::string& folder);
/// The processes that this one started and has not reaped.
std::set<pid_t> childrenHere();
/// The permission bits; -1 when there is no such file.
int modeOf(const std::string& path);
/// A key of a key=value file; empty when absent.
std::string keyOf(const std::string& path, const char* key);
void setSupport(const char* key, bool isSupported);

/// The journalled calls of the named functions, in order, as "name(argument, argument)".
Texts callsOf(const Texts& names);
/// The events raised, in order, as "level 0xid" followed by "[string]" for each up to the last that is not empty.
Texts events();
/// Gives another process up to a minute to bring something about.
[[nodiscard]] bool eventually(const std::function<bool()>& condition);

struct CommandResult {
    int status;
    std::string out;
    std::string err;
};

CommandResult shell(const std::string& command);

/// A folder that is a real file system of that size, for as long as this lives.
class SmallDisk {
public:
    SmallDisk(std::string folder, size_t kibibytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    /// Takes all the space that is left but so many bytes, by the file "filler".
    void fill(size_t bytesLeft = 0) const;

private:
    std::string _folder;
};

/// A platform list of these texts.
class List {
public:
    List(const Texts& texts = {});
    List(std::initializer_list<std::string> texts) : List(Texts(texts)) {}
    ~List() { BRIKCSzListFree(_list); }
    List(const List&) = delete;
    List& operator=(const List&) = delete;

    operator BRIKSZLIST*() const { return _list; }
    BRIKSZLIST** out() { return &_list; }

private:
    BRIKSZLIST* _list;
};

Texts textsOf(const BRIKSZLIST* list);
/// The text of a C string that is freed here; "(null)" for NULL.
std::string takeText(char* text);

namespace Json {
void PrintTo(const Value& value, std::ostream* out);
}
