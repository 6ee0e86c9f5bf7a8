#include <unistd.h>

#include <standin/cloud.h>
#include <standin/files.h>
#include <standin/online.h>

namespace standin {
namespace {

Json::Value readJson(const std::string& path) {
    return parseJson(readFile(path).value_or(""));
}

}  // namespace

bool CloudState::addAccount(const std::string& id, const std::string& token) const {
    Json::Value accounts = readJson(_folder + "/accounts");
    accounts[id] = token;
    return writeFile(_folder + "/accounts", toText(accounts), 0600);
}

bool CloudState::accepts(const std::string& id, const std::string& token) const {
    return (id == kSampleAccountId && token == kSampleAccountToken) || readJson(_folder + "/accounts")[id] == token;
}

bool CloudState::setAnswer(const std::string& operation, const CloudAnswer& answer) const {
    Json::Value stored;
    stored["status"] = answer.status;
    stored["times"] = answer.times;
    stored["body"] = answer.body;
    stored["stalls"] = answer.stalls;
    stored["flow"] = static_cast<int>(answer.flow);
    for (const auto& [name, value] : answer.headers) {
        stored["headers"][name] = value;
    }
    return writeFile(_folder + "/answers/" + operation, toText(stored));
}

void CloudState::clearAnswer(const std::string& operation) const {
    unlink((_folder + "/answers/" + operation).c_str());
}

std::optional<CloudAnswer> CloudState::takeAnswer(const std::string& operation) const {
    const Json::Value stored = readJson(_folder + "/answers/" + operation);
    if (stored["times"].asInt() <= 0) {
        return std::nullopt;
    }
    CloudAnswer answer{.status = stored["status"].asInt(),
                       .times = stored["times"].asInt() - 1,
                       .body = stored["body"].asString(),
                       .stalls = stored["stalls"].asBool(),
                       .flow = static_cast<CloudFlow>(stored["flow"].asInt())};
    for (const std::string& name : stored["headers"].getMemberNames()) {
        answer.headers[name] = stored["headers"][name].asString();
    }
    setAnswer(operation, answer);
    return answer;
}

void CloudState::recordRequest(const std::string& operation, const std::string& target) const {
    appendToFile(_folder + "/requests/" + operation, target + '\n');
}

std::vector<std::string> CloudState::requests(const std::string& operation) const {
    return split(readFile(_folder + "/requests/" + operation).value_or(""), "\n");
}

}  // namespace standin
