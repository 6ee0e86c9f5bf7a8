#include "support/appliance.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include <qorv/keyfile.h>
#include <standin/changes.h>
#include <standin/online.h>

namespace fs = std::filesystem;

namespace {

// One entry of an appliance kept aside: a folder, a file with its bytes, or a link with its target. Laid again, it
// has the time of laying, as a new appliance's files have.
struct Entry {
    fs::path path;
    struct stat status;
    std::string content;
};

using KeptAppliance = std::vector<Entry>;

void keepAside(const fs::path& path, KeptAppliance& kept) {
    Entry entry{path, {}, {}};
    if (lstat(path.c_str(), &entry.status) != 0) {
        throw std::system_error(errno, std::generic_category(), "lstat " + path.string());
    }
    if (S_ISREG(entry.status.st_mode)) {
        entry.content = standin::readFile(path).value();
    } else if (S_ISLNK(entry.status.st_mode)) {
        entry.content = fs::read_symlink(path);
    } else if (!S_ISDIR(entry.status.st_mode)) {
        throw std::runtime_error("cannot keep aside " + path.string());
    }
    kept.push_back(std::move(entry));
    if (S_ISDIR(kept.back().status.st_mode)) {
        for (const fs::path& inner : std::vector<fs::path>(fs::directory_iterator(path), {})) {
            keepAside(inner, kept);
        }
    }
}

void must(bool succeeded, const Entry& entry, const char* step) {
    if (!succeeded) {
        throw std::system_error(errno, std::generic_category(), std::string(step) + ' ' + entry.path.string());
    }
}

void lay(const Entry& entry) {
    const mode_t mode = entry.status.st_mode & ALLPERMS;
    if (S_ISDIR(entry.status.st_mode)) {
        // The log's receiver may have made the folder of its file again, for a line that came late.
        std::error_code noFolder;
        must(mkdir(entry.path.c_str(), mode) == 0 || (errno == EEXIST && fs::is_directory(entry.path, noFolder)), entry,
             "mkdir");
    } else if (S_ISLNK(entry.status.st_mode)) {
        must(symlink(entry.content.c_str(), entry.path.c_str()) == 0, entry, "symlink");
    } else {
        std::ofstream file(entry.path, std::ios::binary);
        must(static_cast<bool>(file << entry.content << std::flush), entry, "write");
    }
    must(lchown(entry.path.c_str(), entry.status.st_uid, entry.status.st_gid) == 0, entry, "lchown");
    if (!S_ISLNK(entry.status.st_mode)) {
        must(chmod(entry.path.c_str(), mode) == 0, entry, "chmod");
    }
}

// A new appliance starts with an empty journal and an empty log, once what the one before sent has reached the log.
void startAfresh() {
    systemLog();
    writeFile(standin::kSystemLog, "");
    standin::startJournal();
}

// Provisioning takes a process, and most tests, and every trial of the fault campaign, want a new appliance: so each
// kind is made once in a test process, kept aside, and copied in after that.
void provision(const std::string& options) {
    static std::map<std::string, KeptAppliance> made;
    fs::current_path("/");
    const auto found = made.find(options);
    if (found == made.end()) {
        const CommandResult result = shell("qorv-provision " + options);
        if (result.status != 0) {
            throw std::runtime_error(result.err);
        }
        startAfresh();
        KeptAppliance& kept = made[options];
        standin::forEachReplacedEntry([&](const fs::path& entry) { keepAside(entry, kept); });
        return;
    }
    standin::wipeAppliance();
    std::ranges::for_each(found->second, lay);
    standin::noteChange();
    // Each appliance is an installation of its own.
    if (!standin::setInstallId(standin::randomId())) {
        throw std::runtime_error("cannot give the appliance an installation id");
    }
    startAfresh();
}

std::string joined(const Texts& texts) {
    std::string text;
    for (size_t i = 0; i < texts.size(); ++i) {
        text += (i > 0 ? ", " : "") + texts[i];
    }
    return text;
}

}  // namespace

void becomeFactoryAppliance() {
    provision("");
}

void becomeSampleAppliance(int extraUsers) {
    provision("--sample --users " + std::to_string(extraUsers));
}

std::string newFolder() {
    std::string folder = "/outside/" + standin::randomId();
    fs::create_directories(folder);
    return folder;
}

std::string contentOf(const std::string& path) {
    return standin::readFile(path).value_or("");
}

std::set<pid_t> childrenHere() {
    std::set<pid_t> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const std::string stat = contentOf(entry.path() / "stat");
        // The parent's id is the second field after the program's name, which ends at the last ')'.
        const size_t nameEnd = stat.rfind(')');
        if (nameEnd != std::string::npos && std::stoi(stat.substr(nameEnd + 4)) == getpid()) {
            children.insert(std::stoi(name));
        }
    }
    return children;
}

Texts namesIn(const std::string& folder) {
    Texts names;
    std::error_code noFolder;
    for (const auto& entry : fs::directory_iterator(folder, noFolder)) {
        names.push_back(entry.path().filename());
    }
    std::ranges::sort(names);
    return names;
}

int modeOf(const std::string& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 ? static_cast<int>(status.st_mode & ALLPERMS) : -1;
}

std::string keyOf(const std::string& path, const char* key) {
    char value[4096] = "";
    BRIKCFileGetKeyValue(path.c_str(), key, value, sizeof value, 0);
    return value;
}

void setSupport(const char* key, bool isSupported) {
    ASSERT_EQ(BRIKCFileSetKeyValue(kDefaultSettings, key, isSupported ? "yes" : "no", nullptr), 0);
}

Texts callsOf(const Texts& names) {
    Texts calls;
    for (const auto& [name, arguments] : standin::journal()) {
        if (std::ranges::find(names, name) != names.end()) {
            calls.push_back(name + '(' + joined(arguments) + ')');
        }
    }
    return calls;
}

Texts events() {
    Texts raised;
    for (auto& [name, arguments] : standin::journal()) {
        if (name != "QORVLogSet1") {
            continue;
        }
        while (arguments.back().empty()) {
            arguments.pop_back();
        }
        std::ostringstream event;
        event << arguments[0] << " 0x" << std::hex << std::stoul(arguments[1]);
        std::for_each(arguments.begin() + 2, arguments.end(), [&](const auto& text) { event << " [" << text << ']'; });
        raised.push_back(event.str());
    }
    return raised;
}

bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

CommandResult shell(const std::string& command) {
    const std::string folder = newFolder();
    const int status = std::system(("(" + command + ") >" + folder + "/out 2>" + folder + "/err").c_str());
    CommandResult result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, contentOf(folder + "/out"),
                         contentOf(folder + "/err")};
    fs::remove_all(folder);
    EXPECT_THAT(result.err, Not(testing::ContainsRegex("Sanitizer|runtime error:")));
    return result;
}

SmallDisk::SmallDisk(std::string folder, size_t kibibytes) : _folder(std::move(folder)) {
    fs::create_directories(_folder);
    if (mount("disk", _folder.c_str(), "tmpfs", 0, ("size=" + std::to_string(kibibytes) + "k").c_str()) != 0) {
        throw std::system_error(errno, std::generic_category(), "mount " + _folder);
    }
}

SmallDisk::~SmallDisk() {
    umount2(_folder.c_str(), MNT_DETACH);
}

void SmallDisk::fill(size_t bytesLeft) const {
    const std::string path = _folder + "/filler";
    {
        std::ofstream filler(path, std::ios::app);
        while (filler << std::string(4096, 'x') << std::flush) {
        }
    }
    fs::resize_file(path, fs::file_size(path) - std::min(bytesLeft, fs::file_size(path)));
}

List::List(const Texts& texts) {
    const standin::OwnCalls testsOwn;
    _list = BRIKCSzListAlloc(1024);
    standin::pushAll(texts, &_list);
}

Texts textsOf(const BRIKSZLIST* list) {
    return list ? Texts(list->pszItem, list->pszItem + list->nItem) : Texts();
}

std::string takeText(char* text) {
    std::string copy = text ? text : "(null)";
    free(text);
    return copy;
}

void Json::PrintTo(const Value& value, std::ostream* out) {
    *out << standin::toText(value);
}
