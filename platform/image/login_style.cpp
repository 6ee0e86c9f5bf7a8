/*
 * Prepares the look of the login page. The factory step makes the directories and turns
 * customization off; the sample step stores a background and a logo, then sets the keys that
 * describe them.
 */
#include <filesystem>

#include "settings.h"

namespace image {
namespace {

namespace fs = std::filesystem;

void factory() {
    fs::create_directories("/usr/qorv/etc/login_image");
    fs::create_directories("/usr/qorv/qorvman/webman");
    setSystemKeys({{"login_background_customize", "no"}, {"login_logo_customize", "no"}});
}

// For background and .jpg this writes login_background.jpg and login_image/background1.jpg, then
// links the former into webman. The extension includes its dot, and the 1 agrees with the index
// key set below. create_symlink throws if the link exists, so call this once for each image.
void putImage(const std::string& kind, const std::string& ext, const std::string& content) {
    const std::string name = "login_" + kind + ext;
    must(standin::writeFile("/usr/qorv/etc/" + name, content));
    must(standin::writeFile("/usr/qorv/etc/login_image/" + kind + '1' + ext, content));
    fs::create_symlink("/usr/qorv/etc/" + name, "/usr/qorv/qorvman/webman/" + name);
}

void sample() {
    // The space after the last escape ends it; a hexadecimal digit there would be read as part of
    // the escape.
    putImage("background", ".jpg", "\xFF\xD8\xFF\xE0 the sample's background");
    putImage("logo", ".png", "\x89PNG\r\n the sample's logo");
    setSystemKeys({
        {"custom_login_title", "Example Ltd"},
        {"login_background_color", "#204060"},
        {"login_background_customize", "yes"},
        {"login_background_ext", ".jpg"},
        {"login_background_index", "1"},
        {"login_background_position", "center"},
        {"login_background_type", "upload"},
        {"login_logo_customize", "yes"},
        {"login_logo_ext", ".png"},
        {"login_logo_index", "1"},
        {"login_welcome_msg", "It's \"members only\".\nAsk Alice \\ Bob."},
        {"login_welcome_title", "Welcome"},
    });
}

const Seed kSeed(Stage::Services, factory, sample);

}  // namespace
}  // namespace image
