// The back door to qorv-cloud, the stand-in for the cloud store and the key-management service.
#pragma once

#include <climits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace standin {

/// The appliance's certificate store. qorv-cloud puts its own new certificate there whenever it starts.
inline constexpr char kCertificateStore[] = "/etc/ssl/certs/ca-certificates.crt";

/// How the body of an ordered answer comes.
enum class CloudFlow {
    Whole,
    Endless,  ///< The body, then bytes without end, as fast as the client takes them.
    Trickle,  ///< The body, then bytes without end, two a second.
};

/// What the server says in place of doing its work.
struct CloudAnswer {
    int status;
    int times = INT_MAX;
    std::string body;
    std::map<std::string, std::string> headers;
    bool stalls = false;  ///< The answer never comes.
    CloudFlow flow = CloudFlow::Whole;
};

/// A server's state folder. An operation is "List", "Head", "Upload", "Download", "Delete" or "KMSCrypt".
class CloudState {
public:
    explicit CloudState(std::string folder) : _folder(std::move(folder)) {}

    const std::string& folder() const { return _folder; }

    /// The sample account needs no adding.
    bool addAccount(const std::string& id, const std::string& token) const;
    bool accepts(const std::string& id, const std::string& token) const;

    bool setAnswer(const std::string& operation, const CloudAnswer& answer) const;
    void clearAnswer(const std::string& operation) const;
    /// Uses up one of the answer's times.
    std::optional<CloudAnswer> takeAnswer(const std::string& operation) const;

    void recordRequest(const std::string& operation, const std::string& target) const;
    /// The request targets of the operation so far, as they were sent.
    std::vector<std::string> requests(const std::string& operation) const;

private:
    std::string _folder;
};

}  // namespace standin
