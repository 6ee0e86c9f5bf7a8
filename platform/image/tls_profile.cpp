#include "seed.h"

namespace image {
namespace {

void factory() {
    installProgram("qorvtlstool", "/usr/qorv/bin/qorvtlstool");
}

const Seed kSeed(Stage::Services, factory, nullptr);

}  // namespace
}  // namespace image
