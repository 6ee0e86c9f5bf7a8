// qorv-cloud STATE-FOLDER COMMAND...
//
// Is the cloud store and the key-management service on the appliance's loopback while the command runs, and ends with
// the command's status. All that the two services know lies in the folder, which can be carried to another appliance.
//
// They also answer plain HTTP, as a careless server would, so that a test sees whatever a client sends in the clear.

#include <httplib.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <sodium.h>
#include <sys/wait.h>

#include <filesystem>

#include <standin/cloud.h>
#include <standin/control.h>
#include <standin/files.h>

#include "cloud_hosts.h"

using httplib::Request;
using httplib::Response;
using namespace standin;
namespace fs = std::filesystem;

namespace {

constexpr int kCannotStart = 125;
constexpr int kCommandNotFound = 127;
constexpr int kEndedBySignal = 128;
constexpr int kHttpPort = 80;
constexpr int kHttpsPort = 443;
constexpr char kJsonType[] = "application/json";
constexpr char kObjectType[] = "application/octet-stream";

enum Status { kOk = 200, kDone = 204, kBadRequest = 400, kUnauthorized = 401, kNotFound = 404, kStoreFull = 507 };

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

void require(bool succeeded, const char* step) {
    if (!succeeded) {
        throw std::runtime_error(std::string("cannot ") + step);
    }
}

unsigned char* bytesOf(std::string& text) {
    return reinterpret_cast<unsigned char*>(text.data());
}

std::string toHex(std::string bytes) {
    std::vector<char> hex(2 * bytes.size() + 1);
    return sodium_bin2hex(hex.data(), hex.size(), bytesOf(bytes), bytes.size());
}

// Empty for a text that is not hexadecimal.
std::string fromHex(const std::string& hex) {
    std::string bytes(hex.size() / 2, '\0');
    return sodium_hex2bin(bytesOf(bytes), bytes.size(), hex.data(), hex.size(), nullptr, nullptr, nullptr) == 0 ? bytes
                                                                                                                : "";
}

std::string digestOf(const std::string& data, const EVP_MD* algorithm) {
    std::string digest(EVP_MD_get_size(algorithm), '\0');
    require(EVP_Digest(data.data(), data.size(), bytesOf(digest), nullptr, algorithm, nullptr), "hash");
    return digest;
}

std::string randomBytes(size_t count) {
    std::string bytes(count, '\0');
    randombytes_buf(bytes.data(), count);
    return bytes;
}

std::string timeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    char text[32] = "";
    std::strftime(text, sizeof text, "%FT%TZ", gmtime_r(&now, &parts));
    return text;
}

// One account's objects. Each is a file, named by the hash of the object's name: a line of JSON, then the content.
class Store {
public:
    Store(const CloudState& state, const Request& request)
        : _folder(state.folder() + "/objects/" + toHex(request.get_header_value("qorvuid"))),
          _request(request),
          _name(request.matches[1]) {}

    int list(Response& response) const {
        std::map<std::string, Json::Value> byName;
        std::error_code noFolder;
        for (const auto& entry : fs::directory_iterator(_folder, noFolder)) {
            const Json::Value facts = _read(entry.path()).facts;
            byName[facts["name"].asString()] = facts;
        }
        Json::Value answer;
        answer["data"] = Json::arrayValue;
        for (const auto& [name, facts] : byName) {
            answer["data"].append(facts);
        }
        response.set_header("count", std::to_string(byName.size()));
        response.set_content(toText(answer), kJsonType);
        return kOk;
    }

    int head(Response& response) const {
        const Json::Value facts = _read(_path()).facts;
        if (facts.isNull()) {
            return kNotFound;
        }
        response.set_header("enc-type", facts["enc_type"].asString());
        response.set_header("hash", facts["hash"].asString());
        return kDone;
    }

    int upload(Response& /*response*/) const {
        if (!_request.has_file("upload")) {
            return kBadRequest;
        }
        const std::string content = _request.get_file_value("upload").content;
        Json::Value facts;
        facts["name"] = _name;
        facts["bytes"] = Json::UInt64{content.size()};
        facts["hash"] = toHex(digestOf(content, EVP_md5()));
        facts["content_type"] = kObjectType;
        facts["last_modified"] = timeNow();
        facts["enc_type"] = _request.get_header_value("enc-type");
        return writeFile(_path(), toText(facts) + '\n' + content) ? kDone : kStoreFull;
    }

    int download(Response& response) const {
        const Object object = _read(_path());
        if (object.facts.isNull()) {
            return kNotFound;
        }
        response.set_content(object.content, kObjectType);
        return kOk;
    }

    int remove(Response& /*response*/) const { return fs::remove(_path()) ? kDone : kNotFound; }

private:
    struct Object {
        Json::Value facts;  ///< Null when there is no such object.
        std::string content;
    };

    static Object _read(const std::string& path) {
        const std::string stored = readFile(path).value_or("\n");
        const size_t lineEnd = stored.find('\n');
        return {parseJson(stored.substr(0, lineEnd)), stored.substr(lineEnd + 1)};
    }

    std::string _path() const { return _folder + '/' + toHex(digestOf(_name, EVP_sha256())); }

    std::string _folder;
    const Request& _request;
    std::string _name;
};

// Wraps texts under a key of one account's own, so that no other account can unwrap them.
class KeyService {
public:
    KeyService(const CloudState& state, const std::string& account) {
        const std::string path = state.folder() + "/keys/" + toHex(account);
        if (!fs::exists(path)) {
            require(writeFile(path, randomBytes(crypto_secretbox_KEYBYTES), 0600), "store a key");
        }
        _key = readFile(path).value_or("");
        require(_key.size() == crypto_secretbox_KEYBYTES, "read a key");
    }

    std::optional<std::string> wrap(std::string plain) {
        std::string nonce = randomBytes(crypto_secretbox_NONCEBYTES);
        std::string box(plain.size() + crypto_secretbox_MACBYTES, '\0');
        crypto_secretbox_easy(bytesOf(box), bytesOf(plain), plain.size(), bytesOf(nonce), bytesOf(_key));
        return toHex(nonce + box);
    }

    std::optional<std::string> unwrap(const std::string& wrapped) {
        std::string bytes = fromHex(wrapped);
        if (bytes.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
            return std::nullopt;
        }
        std::string box = bytes.substr(crypto_secretbox_NONCEBYTES);
        std::string plain(box.size() - crypto_secretbox_MACBYTES, '\0');
        const bool isOpen =
            crypto_secretbox_open_easy(bytesOf(plain), bytesOf(box), box.size(), bytesOf(bytes), bytesOf(_key)) == 0;
        return isOpen ? std::optional(plain) : std::nullopt;
    }

private:
    std::string _key;
};

int serveKeyRequest(const CloudState& state, const Request& request, Response& response) {
    const Json::Value body = parseJson(request.body);
    if (request.get_header_value("content-type") != kJsonType || !body.isObject() || !body["qorvuid"].isString() ||
        !body["auth_key"].isString() || !body["key"].isString() || !body["is_enc"].isBool()) {
        return kBadRequest;
    }
    if (!state.accepts(body["qorvuid"].asString(), body["auth_key"].asString())) {
        return kUnauthorized;
    }
    KeyService keys(state, body["qorvuid"].asString());
    const std::string key = body["key"].asString();
    const auto result = body["is_enc"].asBool() ? keys.wrap(key) : keys.unwrap(key);
    if (!result) {
        return kBadRequest;
    }
    Json::Value answer;
    answer["data"]["result"] = *result;
    response.set_content(toText(answer), kJsonType);
    return kOk;
}

// Does the work, which gives the status, unless another answer was ordered. One request is served at a time.
void serve(const CloudState& state, const char* operation, const Request& request, Response& response,
           const std::function<int()>& work) {
    static std::mutex turn;
    std::unique_lock lock(turn);
    state.recordRequest(operation, request.target);
    const auto answer = state.takeAnswer(operation);
    if (!answer) {
        response.status = work();
        return;
    }
    lock.unlock();
    while (answer->stalls) {
        pause();
    }
    response.status = answer->status;
    response.headers.insert(answer->headers.begin(), answer->headers.end());
    if (answer->flow == CloudFlow::Whole) {
        response.body = answer->body;
        return;
    }
    // Goes on until the client hangs up.
    response.set_chunked_content_provider(
        kObjectType, [body = answer->body, flow = answer->flow](size_t offset, httplib::DataSink& sink) {
            if (offset < body.size()) {
                return sink.write(body.data() + offset, body.size() - offset);
            }
            if (flow == CloudFlow::Trickle) {
                constexpr auto kHalfSecond = std::chrono::milliseconds(500);
                std::this_thread::sleep_for(kHalfSecond);
                return sink.write("x", 1);
            }
            static const std::string kFiller(size_t{64} << 10, 'x');
            return sink.write(kFiller.data(), kFiller.size());
        });
}

void addRoutes(httplib::Server& server, const CloudState& state) {
    const auto store = [&state](const char* operation, int (Store::*work)(Response&) const) {
        return [&state, operation, work](const Request& request, Response& response) {
            serve(state, operation, request, response, [&]() -> int {
                const bool isKnown =
                    state.accepts(request.get_header_value("qorvuid"), request.get_header_value("qorv-token"));
                return isKnown ? (Store(state, request).*work)(response) : kUnauthorized;
            });
        };
    };
    const std::string all = "/qorvconf//?v1/config";
    const std::string one = all + "/([\\s\\S]+)";  // any byte, line breaks included
    server.Post(all, store("List", &Store::list));
    server.Post(one, store("Upload", &Store::upload));
    server.Delete(one, store("Delete", &Store::remove));
    server.Get(one, [head = store("Head", &Store::head), download = store("Download", &Store::download)](
                        const Request& request, Response& response) {
        (request.method == "HEAD" ? head : download)(request, response);
    });
    server.Post("/prod/enckeykms", [&state](const Request& request, Response& response) {
        serve(state, "KMSCrypt", request, response, [&] { return serveKeyRequest(state, request, response); });
    });
}

Certificate signOwnCertificate(EVP_PKEY* key) {
    constexpr long kDay = 24L * 60 * 60;
    Certificate certificate(X509_new(), X509_free);
    const std::unique_ptr<X509_EXTENSION, decltype(&X509_EXTENSION_free)> hosts(
        X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name,
                            "DNS:" QORVCONF_STORE_HOST ",DNS:" QORVCONF_KMS_HOST),
        X509_EXTENSION_free);
    X509* made = certificate.get();
    std::string owner = "qorv-cloud";
    require(
        key && made && hosts && X509_set_version(made, X509_VERSION_3) &&
            X509_gmtime_adj(X509_getm_notBefore(made), -kDay) &&
            X509_gmtime_adj(X509_getm_notAfter(made), 365 * kDay) &&
            X509_NAME_add_entry_by_txt(X509_get_subject_name(made), "CN", MBSTRING_ASC, bytesOf(owner), -1, -1, 0) &&
            X509_set_issuer_name(made, X509_get_subject_name(made)) && X509_set_pubkey(made, key) &&
            X509_add_ext(made, hosts.get(), -1) && X509_sign(made, key, EVP_sha256()),
        "make a certificate");
    return certificate;
}

void trust(X509* certificate) {
    const std::unique_ptr<BIO, decltype(&BIO_free)> pem(BIO_new(BIO_s_mem()), BIO_free);
    require(pem && PEM_write_bio_X509(pem.get(), certificate), "encode the certificate");
    char* text = nullptr;
    const long size = BIO_get_mem_data(pem.get(), &text);
    require(writeFile(kCertificateStore, std::string_view(text, size)), "write the certificate store");
}

void bindLoopback(httplib::Server& server, int port) {
    server.set_tcp_nodelay(true);
    // The default would let a second server share the port.
    server.set_socket_options([](int socket) {
        const int on = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    });
    require(server.is_valid() && server.bind_to_port("127.0.0.1", port), "listen on a loopback port");
}

pid_t start(char** command) {
    const pid_t child = fork();
    require(child >= 0, "fork");
    if (child == 0) {
        signal(SIGPIPE, SIG_DFL);
        execvp(command[0], command);
        std::perror(command[0]);
        _exit(kCommandNotFound);
    }
    return child;
}

}  // namespace

int main(int argc, char** argv) try {
    if (argc < 3 || !isInAppliance()) {
        std::fputs("usage: scripts/appliance run DIR qorv-cloud STATE-FOLDER COMMAND...\n", stderr);
        return kCannotStart;
    }
    require(sodium_init() >= 0, "start libsodium");
    const CloudState state(argv[1]);
    const Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free);
    const Certificate certificate = signOwnCertificate(key.get());
    httplib::SSLServer server(certificate.get(), key.get());
    httplib::Server plainServer;
    for (httplib::Server* each : {static_cast<httplib::Server*>(&server), &plainServer}) {
        addRoutes(*each, state);
    }
    bindLoopback(server, kHttpsPort);
    bindLoopback(plainServer, kHttpPort);
    trust(certificate.get());

    const pid_t command = start(argv + 2);
    for (httplib::Server* each : {static_cast<httplib::Server*>(&server), &plainServer}) {
        std::thread([each] { each->listen_after_bind(); }).detach();
    }
    int status = 0;
    require(TEMP_FAILURE_RETRY(waitpid(command, &status, 0)) == command, "wait for the command");
    // An orderly stop would wait for stalled answers, and every write to the state is atomic.
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : kEndedBySignal + WTERMSIG(status));
} catch (const std::exception& failure) {
    std::fprintf(stderr, "qorv-cloud: %s\n", failure.what());
    return kCannotStart;
}
