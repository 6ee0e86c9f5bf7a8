// qorvtlstool: keeps the TLS profiles. The data store names a profile for the services that "services" lists;
// --render writes each service's settings into "config", and --reload puts those into effect.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include <standin/control.h>
#include <standin/files.h>

using namespace standin;
namespace fs = std::filesystem;

namespace {

const fs::path kFolder = "/usr/qorv/etc/security-profile/tls-profile";
const fs::path kDataStore = kFolder / "datastore.json";
const std::map<std::string, std::string> kOldestProtocol{
    {"old", "TLSv1"}, {"intermediate", "TLSv1.2"}, {"modern", "TLSv1.3"}};

bool isDataStore(const Json::Value& store) {
    const auto isProfile = [](const Json::Value& name) {
        return name.isString() && kOldestProtocol.contains(name.asString());
    };
    return store.isObject() && store.isMember("default") && std::all_of(store.begin(), store.end(), isProfile);
}

bool restore(const std::string& path) {
    const std::string text = readFile(path).value_or("");
    return isDataStore(parseJson(text)) && writeFile(kDataStore, text);
}

bool render() {
    const Json::Value store = parseJson(readFile(kDataStore).value_or(""));
    const auto services = readFile(kFolder / "services");
    const auto renderService = [&](const std::string& service) {
        const std::string& protocol = kOldestProtocol.at(store.get(service, store["default"]).asString());
        return writeFile(kFolder / "config" / (service + ".conf"), "MinProtocol = " + protocol + '\n');
    };
    return isDataStore(store) && services && std::ranges::all_of(split(*services, "\n"), renderService);
}

bool reload() {
    std::error_code error;
    fs::copy(kFolder / "config", "/run/tls-profile", fs::copy_options::recursive | fs::copy_options::overwrite_existing,
             error);
    return !error;
}

bool run(const std::vector<std::string>& arguments) {
    if (arguments.size() == 2 && arguments[0] == "--restore") {
        return restore(arguments[1]);
    }
    if (arguments.size() == 1 && arguments[0] == "--render") {
        return render();
    }
    if (arguments.size() == 1 && arguments[0] == "--reload") {
        return reload();
    }
    std::fputs("usage: qorvtlstool --restore DATASTORE | --render | --reload\n", stderr);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    return isInAppliance() && run({argv + 1, argv + argc}) ? EXIT_SUCCESS : EXIT_FAILURE;
}
