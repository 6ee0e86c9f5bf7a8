// qorvconfbkp: the steps of the library that run as a process of their own.

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <qorvconf-backup/auto_backup.h>
#include <qorvconf-backup/import.h>

namespace {

constexpr int kUsageError = 2;

using Arguments = std::span<char* const>;
using Options = std::map<std::string_view, std::string>;
using List = std::unique_ptr<BRIKSZLIST, decltype(&BRIKCSzListFree)>;

constexpr std::array kTextOptions{"--filepath", "--option", "--share_list", "--username", "--task_id"};
constexpr std::array kFlagOptions{"--is_nerver_rename_share", "--overwrite", "--fast"};

constexpr char kUsage[] =
    "usage: qorvconfbkp import_step2 --filepath=DIR --option=SERVICE,... --share_list=SHARE,... "
    "--is_nerver_rename_share=true|false --overwrite=true|false --username=USER --fast=true|false --task_id=ID\n"
    "       qorvconfbkp autobackup\n";

int usage() {
    std::fputs(kUsage, stderr);
    return kUsageError;
}

// Each of the eight options exactly once, as --name=value.
std::optional<Options> parseImportOptions(Arguments arguments) {
    Options options;
    for (const std::string_view argument : arguments) {
        const size_t equals = argument.find('=');
        if (equals == std::string_view::npos) {
            return std::nullopt;
        }
        options[argument.substr(0, equals)] = argument.substr(equals + 1);
    }
    const auto isGiven = [&](const char* name) { return options.contains(name); };
    const auto isFlag = [&](const char* name) { return options[name] == "true" || options[name] == "false"; };
    const bool isValid = arguments.size() == kTextOptions.size() + kFlagOptions.size() &&
                         std::ranges::all_of(kTextOptions, isGiven) && std::ranges::all_of(kFlagOptions, isFlag);
    return isValid ? std::optional(options) : std::nullopt;
}

List splitAtCommas(const std::string& text) {
    BRIKSZLIST* items = BRIKCSzListAlloc(1024);
    const bool isSplit = items && BRIKCStrSep(text.c_str(), ",", &items) >= 0;
    List list(items, BRIKCSzListFree);
    if (!isSplit) {
        list.reset();
    }
    return list;
}

int importStep2(Arguments arguments) {
    const auto options = parseImportOptions(arguments);
    if (!options) {
        return usage();
    }
    const auto text = [&](const char* name) { return options->at(name).c_str(); };
    const auto flag = [&](const char* name) { return options->at(name) == "true"; };
    const List services = splitAtCommas(text("--option"));
    const List shares = splitAtCommas(text("--share_list"));
    const bool isRestored = services && shares &&
                            QORV::Backup::QORVConfBkpImportV3(
                                text("--filepath"), services.get(), shares.get(), flag("--is_nerver_rename_share"),
                                flag("--overwrite"), text("--username"), flag("--fast"), text("--task_id")) == 0;
    return isRestored ? EXIT_SUCCESS : EXIT_FAILURE;
}

// The run is a child process. Waiting for it keeps it alive under whatever started this job, and gives its outcome.
int autoBackup() {
    std::signal(SIGCHLD, SIG_DFL);
    const bool isRequested = ConfigAutoBackup().autoBackup(false);
    int status = 0;
    if (isRequested && wait(&status) < 0) {
        std::fputs("qorvconfbkp: automatic backup is off; no backup was made\n", stderr);
        return EXIT_SUCCESS;
    }
    if (!isRequested || status != 0) {
        std::fputs("qorvconfbkp: the automatic backup failed; /var/log/messages says why\n", stderr);
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
    const Arguments arguments(argv, argc);
    const std::string_view command = argc > 1 ? arguments[1] : "";
    if (command == "import_step2") {
        return importStep2(arguments.subspan(2));
    }
    if (command == "autobackup" && argc == 2) {
        return autoBackup();
    }
    if ((command == "--help" || command == "-h") && argc == 2) {
        return std::fputs(kUsage, stdout) >= 0 && std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
    }
    return usage();
}
