// qorv-provision: turns the appliance it runs in into a new one, whatever that held before.

#include <getopt.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include <qorv/error.h>
#include <qorv/systemd.h>
#include <standin/changes.h>
#include <standin/control.h>

#include "seed.h"

namespace fs = std::filesystem;

namespace image {
namespace {

constexpr int kUsageError = 2;

// What one Seed registers. Either step may be null, and lay then skips it.
struct Steps {
    Stage stage;
    void (*factory)();
    void (*sample)();
};

struct Options {
    bool isSample = false;
    int extraUsers = 0;
} options;

// Seeds register from constructors that run before main, in an order the language leaves open
// between sources. A static inside the function is built on first use, so the list exists for
// whichever comes first.
std::vector<Steps>& seeds() {
    static std::vector<Steps> all;
    return all;
}

bool parseOptions(int argc, char** argv) {
    const option known[] = {{"sample", no_argument, nullptr, 's'}, {"users", required_argument, nullptr, 'u'}, {}};
    for (int found = 0; (found = getopt_long(argc, argv, "", known, nullptr)) != -1;) {
        // from_chars stops at the first character it can't use, which must be the end of the text:
        // 12 passes, while 12x stops at the x and is refused. Unknown options come back as a
        // question mark and are refused too.
        if (found == 's') {
            options.isSample = true;
        } else if (found != 'u' || *std::from_chars(optarg, optarg + std::strlen(optarg), options.extraUsers).ptr) {
            return false;
        }
    }
    // Words left over after the options are refused, as is a negative number, which from_chars
    // does accept.
    return optind == argc && options.extraUsers >= 0;
}

// The member pointer selects which step of each seed runs. The files are copied first, so that a
// seed can change what they contain.
void lay(const char* files, void (*Steps::*step)()) {
    fs::copy(fs::path("/opt/qorv/image") / files, "/",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    for (const Steps& seed : seeds()) {
        if (seed.*step) {
            (seed.*step)();
        }
    }
}

void provision() {
    // Takes write permission from group and others on new files: a requested 0666 becomes 0644.
    umask(S_IWGRP | S_IWOTH);
    // Sorts by the order of the Stage values. Seeds of the same stage run in the order they
    // registered, which isn't fixed between sources, so they must not depend on each other.
    std::ranges::stable_sort(seeds(), {}, &Steps::stage);
    standin::wipeAppliance();
    standin::noteChange();
    lay("factory", &Steps::factory);
    if (options.isSample) {
        lay("sample", &Steps::sample);
    }
    // Comes last, when the steps have enabled their units.
    must(QORVSystemdIsolateToDefaultTarget());
}

}  // namespace

Seed::Seed(Stage stage, void (*factory)(), void (*sample)()) {
    seeds().push_back({stage, factory, sample});
}

int extraUserCount() {
    return options.extraUsers;
}

// The default arguments are evaluated at the call, so the message names the seed's own line. exit
// ends the program here, without passing through main's catch.
void must(bool succeeded, const char* file, int line) {
    if (!succeeded) {
        std::fprintf(stderr, "qorv-provision: %s:%d failed with the platform error 0x%04X of %s:%d\n", file, line,
                     BRIKCErrGet(), BRIKCErrorGetFile(), BRIKCErrorGetLine());
        std::exit(EXIT_FAILURE);
    }
}

// Zero counts as success here, whereas converting it to bool would make it a failure; hence the
// separate overload.
void must(int result, const char* file, int line) {
    must(result >= 0, file, line);
}

// Makes a link, not a copy, and throws if the path already exists.
void installProgram(const std::string& name, const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    fs::create_symlink("/opt/qorv/bin/" + name, path);
}

}  // namespace image

int main(int argc, char** argv) try {
    // The appliance is checked first, because provision wipes whatever it runs in.
    if (!standin::isInAppliance() || !image::parseOptions(argc, argv)) {
        std::fputs("usage: scripts/appliance new DIR [--sample] [--users N]\n", stderr);
        return image::kUsageError;
    }
    image::provision();
    return EXIT_SUCCESS;
} catch (const std::exception& failure) {
    std::fprintf(stderr, "qorv-provision: %s\n", failure.what());
    return EXIT_FAILURE;
}
