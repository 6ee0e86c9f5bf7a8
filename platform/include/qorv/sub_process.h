// Running a program with any number of arguments.
#pragma once

#include <string>
#include <vector>

namespace QORV::Backup {

class SubProcess {
public:
    explicit SubProcess(const std::string& program) : _command{program} {}

    void addArgList(const std::vector<std::string>& arguments);
    /// Runs the program and waits for it. 0 when it succeeded, positive when it failed, negative when it could not
    /// be run.
    int call() const;

private:
    std::vector<std::string> _command;
};

}  // namespace QORV::Backup
