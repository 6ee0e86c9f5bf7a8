/*
 * Starts the mocked tests inside an appliance, replacing the process with a launcher when it is
 * outside one.
 */
#include <gmock/gmock.h>
#include <unistd.h>

#include <filesystem>

#include <standin/control.h>

namespace {

// The tests wipe /etc, so outside an appliance the program does nothing but start itself again inside one.
[[noreturn]] void restartInAppliance(const std::vector<char*>& arguments) {
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    std::string launcher = self.parent_path() / "enter-appliance";
    std::string inMemory = "-";
    std::string program = self.filename();
    std::vector<char*> argv{launcher.data(), inMemory.data(), program.data()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    argv.push_back(nullptr);
    // On success this does not return, so the lines below run only when the launcher could not be
    // executed.
    execv(argv[0], argv.data());
    std::perror(argv[0]);
    std::exit(EXIT_FAILURE);
}

}  // namespace

int main(int argc, char** argv) {
    // Copied before InitGoogleMock removes the flags it recognizes, so the restarted program
    // receives them too. Listing tests runs none, so it needs no appliance.
    const std::vector<char*> arguments(argv + 1, argv + argc);
    testing::InitGoogleMock(&argc, argv);
    if (!standin::isInAppliance() && !GTEST_FLAG_GET(list_tests)) {
        restartInAppliance(arguments);
    }
    return RUN_ALL_TESTS();
}
