// A new appliance is the files of factory/ (and of sample/ over them) plus what each area's seed sets through the
// platform. A seed lives in the source named after its area.
#pragma once

#include <string>

namespace image {

/// A seed may rely on all that the seeds of earlier stages have set.
enum class Stage { System, Accounts, Shares, Services };

/// Define one at namespace scope. All factory steps run first; the sample steps then configure that appliance.
struct Seed {
    Seed(Stage stage, void (*factory)(), void (*sample)());
};

/// The number of local users wanted beyond those of the factory or sample appliance.
int extraUserCount();

/// Ends the provisioning unless a platform call succeeded: its result is true, or is a number that is not negative.
void must(bool succeeded, const char* file = __builtin_FILE(), int line = __builtin_LINE());
void must(int result, const char* file = __builtin_FILE(), int line = __builtin_LINE());

/// Puts a program of this build at its path in the appliance.
void installProgram(const std::string& name, const std::string& path);

}  // namespace image
