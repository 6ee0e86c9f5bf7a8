#include "support/appliance.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <qorv/keyfile.h>

namespace fs = std::filesystem;

namespace {

void provision(const std::string& options) {
    fs::current_path("/");
    const CommandResult result = shell("qorv-provision " + options);
    if (result.status != 0) {
        throw std::runtime_error(result.err);
    }
    systemLog();
    writeFile(standin::kSystemLog, "");
    standin::startJournal();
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

void SmallDisk::fill() const {
    std::ofstream filler(_folder + "/filler", std::ios::app);
    while (filler << std::string(4096, 'x') << std::flush) {
    }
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
