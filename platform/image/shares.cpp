/*
 * Creates the sample's shares in a stage of their own, before the services that name them, such as
 * FTP with photo.
 */
#include <qorv/share.h>

#include "seed.h"

namespace image {
namespace {

void sample() {
    // The first entry spells out std::pair so that the type of the list can be deduced.
    for (const auto& [name, volume] : {std::pair{"homes", "/volume1/"},
                                       {"photo", "/volume1/"},
                                       {"NetBackup", "/volume1/"},
                                       {"documents", "/volume1/"},
                                       {"projects", "/volume2/"},
                                       {"timemachine", "/volume2/"}}) {
        // Joins volume and name, so projects lands in /volume2/projects.
        must(QORVShareDefaultShareCreate(name, (std::string(volume) + name).c_str(), 0));
    }
}

const Seed kSeed(Stage::Shares, nullptr, sample);

}  // namespace
}  // namespace image
