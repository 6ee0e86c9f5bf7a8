// qorv-manage: a management program in small. It only calls the library's public interface, and prints.

#include <CLI/CLI.hpp>

#include <iostream>

#include "commands.h"

namespace {

constexpr int kUsageError = 2;

void addBackupCommands(CLI::App& app, RestoreRequest& request) {
    auto* exportCommand = app.add_subcommand("export", "Back up the whole configuration");
    exportCommand->add_option("FILE", request.file, "The archive to write; HOST_DATE.kfg when left out");
    exportCommand->callback([&] { exportBackup(request.file); });

    auto* tree = app.add_subcommand("tree", "Print what a backup holds, as JSON");
    tree->add_option("FILE", request.file, "The backup")->required();
    tree->callback([&] { printTree(request.file); });

    auto* restore = app.add_subcommand("restore", "Restore from a backup, as the user admin");
    restore->add_option("FILE", request.file, "The backup")->required();
    restore->add_option("SERVICE", request.services, "What to restore; all that the backup offers when left out");
    restore->add_flag("--overwrite", request.overwrite, "Replace accounts and settings that exist here");
    restore->add_flag("--fast", request.fast, "Leave the system's services running");
    restore->callback([&] { restoreBackup(request); });
}

int fail(const std::string& reason, int status) {
    std::cerr << "qorv-manage: " << reason << '\n';
    return status;
}

}  // namespace

int main(int argc, char** argv) try {
    CLI::App app("Backs up and restores the configuration of this appliance.");
    app.require_subcommand(1, 1);
    RestoreRequest request;
    addBackupCommands(app, request);
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& help) {
        return app.exit(help);
    }
    return std::cout.flush() ? EXIT_SUCCESS : fail("cannot write to standard output", EXIT_FAILURE);
} catch (const CLI::Error& mistake) {
    return fail(std::string(mistake.what()) + "; see qorv-manage --help", kUsageError);
} catch (const std::exception& failure) {
    return fail(failure.what(), EXIT_FAILURE);
}
