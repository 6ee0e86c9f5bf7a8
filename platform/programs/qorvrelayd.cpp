// qorvrelayd --hopbridge off: switches the relay connection service off.

#include <cstdio>
#include <cstdlib>

#include <standin/control.h>
#include <standin/files.h>
#include <standin/network_config.h>

using namespace standin;

int main(int argc, char** argv) {
    if (!isInAppliance() || std::vector<std::string>(argv + 1, argv + argc) != split("--hopbridge off", " ")) {
        std::fputs("usage, inside an appliance: qorvrelayd --hopbridge off\n", stderr);
        return EXIT_FAILURE;
    }
    Json::Value config = parseJson(readFile(kRelayFile).value_or(""));
    if (!config.isObject()) {
        return EXIT_FAILURE;
    }
    config["enable"] = false;
    return writeFile(kRelayFile, toText(config)) ? EXIT_SUCCESS : EXIT_FAILURE;
}
