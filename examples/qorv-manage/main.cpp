// qorv-manage: a management program in small. It only calls the library's public interface, and prints.

#include <CLI/CLI.hpp>

#include <csignal>
#include <iostream>

#include "commands.h"

namespace {

// These numbers repeat the kExit constants of commands.h and must change with them.
constexpr char kExitStatuses[] =
    "Exit status: 0 done; 1 failed on this system, or the tree is incomplete, and /var/log/messages says why where\n"
    "the message says so; 2 wrong use; 3 the file is no backup that this system can restore.";

// The options and callbacks keep references to the request, so it must outlive the parsing. Three
// commands share its file field, which works because only one command can be given at a time.
void addBackupCommands(CLI::App& app, RestoreRequest& request) {
    auto* exportCommand = app.add_subcommand("export", "Back up the whole configuration");
    exportCommand->add_option("FILE", request.file, "The archive to write; HOST_DATE.kfg when left out");
    // The callback runs inside app.parse(), once the options are filled in, so what a command
    // throws comes out of that call.
    exportCommand->callback([&] { exportBackup(request.file); });

    auto* tree = app.add_subcommand("tree", "Print what a backup holds, as JSON");
    tree->add_option("FILE", request.file, "The backup")->required();
    tree->callback([&] { printTree(request.file); });

    auto* restore = app.add_subcommand("restore", "Restore from a backup, as the user admin");
    restore->add_option("FILE", request.file, "The backup")->required();
    // Takes all the words after the file: "restore a.kfg scheduler pure" gives two services.
    restore->add_option("SERVICE", request.services,
                        "What to restore; all that the backup offers when left out. With \"pure\" among them, only "
                        "those named, without the quotas, privileges and bandwidth limits that come with accounts");
    restore->add_flag("--overwrite", request.overwrite, "Replace accounts and settings that exist here");
    restore->add_flag("--fast", request.fast, "Leave the system's services running");
    restore->add_flag("--json", request.asJson, "Print the whole status record of the restore, as JSON");
    restore->callback([&] { restoreBackup(request); });
}

// The commands share these fields: the package is what fetch writes and what decrypt reads.
struct CloudArguments {
    bool withPassword = false;
    std::string name;
    std::string package;
    std::string file;
    std::string keyFile;
};

void addCloudCommands(CLI::App& app, CloudArguments& given) {
    auto* cloud = app.add_subcommand("cloud", "Automatic backups, and the way back from them");
    // Exactly one command must follow. mistakeIn() also reads this minimum to know that another
    // command word is due.
    cloud->require_subcommand(1, 1);

    auto* enable = cloud->add_subcommand("enable", "Turn automatic backup on with new keys, and back up now");
    enable->add_flag("--password-stdin", given.withPassword, "Protect the backups by the password on standard input");
    enable->callback([&] { enableAutoBackup(given.withPassword); });

    cloud->add_subcommand("disable", "Turn automatic backup off")->callback(disableAutoBackup);
    cloud->add_subcommand("list", "Print the name, time and size of each cloud backup")->callback(listCloudBackups);

    auto* fetch = cloud->add_subcommand("fetch", "Get the encrypted package of a cloud backup");
    fetch->add_option("NAME", given.name, "As listed")->required();
    fetch->add_option("PACKAGE", given.package, "The file to write")->required();
    fetch->callback([&] { fetchCloudBackup(given.name, given.package); });

    auto* decrypt =
        cloud->add_subcommand("decrypt", "Turn a package into a backup; a password is read from standard input");
    decrypt->add_option("PACKAGE", given.package, "As fetched, or a copy from a volume's @config_backup")->required();
    decrypt->add_option("FILE", given.file, "The backup to write")->required();
    decrypt->add_option("--key-file", given.keyFile, "Use the private-key file, and no password or network");
    decrypt->callback([&] { decryptCloudBackup(given.package, given.file, given.keyFile); });
}

// Returns the status it was given, so that a caller can report and return in one statement.
int fail(const std::string& reason, int status) {
    std::cerr << "qorv-manage: " << reason << '\n';
    return status;
}

// A word where a command belongs that names no command, or no option of that level; the parser would only say that a
// command is required.
std::string mistakeIn(const CLI::App& app, int argc, char** argv) {
    const CLI::App* level = &app;
    // Goes down one level per word and stops at a command that needs no further one, whose
    // arguments are the parser's business. For "cloud lst" the first word leads to the cloud
    // level, where the second matches nothing and is reported.
    for (int i = 1; i < argc && level->get_require_subcommand_min() > 0; ++i) {
        const std::string word = argv[i];
        if (word.starts_with('-')) {
            // Only the part before an equals sign is the option's name. A known option, such as
            // --help, ends the search without a mistake and is left to the parser.
            const bool isKnown = level->get_option_no_throw(word.substr(0, word.find('='))) != nullptr;
            return isKnown ? std::string() : "unknown option \"" + word + "\"";
        }
        const auto commands =
            level->get_subcommands([&](const CLI::App* command) { return command->check_name(word); });
        if (commands.empty()) {
            return "unknown command \"" + word + "\"";
        }
        level = commands.front();
    }
    // The words ran out or the command is complete, so the parser decides.
    return {};
}

// The handlers go from the special to the general: WrongUse and Refusal are also std::exception,
// and placed after it they would end with status 1.
int run(int argc, char** argv) try {
    CLI::App app("Backs up and restores the configuration of this appliance.");
    app.require_subcommand(1, 1);
    RestoreRequest request;
    addBackupCommands(app, request);
    CloudArguments cloudArguments;
    addCloudCommands(app, cloudArguments);
    app.footer(kExitStatuses);
    // The macro has to be a string literal, as it is joined to the text before it.
    app.set_version_flag("--version", "qorv-manage of libqorvconf-backup " QORV_MANAGE_LIBRARY_VERSION);
    // Comes before the parsing, whose own message would not name the wrong word.
    if (const std::string mistake = mistakeIn(app, argc, argv); !mistake.empty()) {
        return fail(mistake + "; see qorv-manage --help", kExitUsage);
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& help) {
        // Help and version arrive as exceptions too. CLI::Success is a CLI::Error, so without this
        // inner handler a request for help would end as wrong use.
        return app.exit(help);
    }
    // Output that could not be written, to a full disk for example, must not pass for success.
    return std::cout.flush() ? EXIT_SUCCESS : fail("cannot write to standard output", kExitFailed);
} catch (const CLI::Error& mistake) {
    return fail(std::string(mistake.what()) + "; see qorv-manage --help", kExitUsage);
} catch (const WrongUse& mistake) {
    return fail(mistake.what(), kExitUsage);
} catch (const Refusal& refusal) {
    return fail(refusal.what(), kExitRefused);
} catch (const std::exception& failure) {
    return fail(failure.what(), kExitFailed);
}

}  // namespace

// A stop that came during a restore ends the command as the signal would have, once it has said what was done.
int main(int argc, char** argv) {
    // By the time run() returns, the objects of the command are gone and their clean-up is done,
    // which an end by signal would have skipped.
    const int status = run(argc, argv);
    if (const int signal = stoppingSignal(); signal != 0) {
        // An end by signal does not flush the stream.
        std::cout.flush();
        // The restore's handler is still installed and would only note the signal again. With the
        // default action the caller sees a real end by signal, which a shell shows as 130 for
        // SIGINT.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
    return status;
}
