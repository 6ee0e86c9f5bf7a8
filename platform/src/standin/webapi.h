// How an area of the stand-in offers a web API.
#pragma once

#include <json/value.h>

#include <optional>

namespace standin {

/// Offers one method of an API at one version, for as long as the program runs. Define these at namespace scope.
struct WebMethod {
    /// Gives the answer's "data", or nothing to refuse the request.
    using Handler = std::optional<Json::Value> (*)(const Json::Value& params);

    WebMethod(const char* api, int version, const char* method, Handler handler);
};

/// Offers "get" and "set" over the plain setting named like the API. A "set" changes the members that it is given.
struct WebSettings {
    WebSettings(const char* api, int version);
};

}  // namespace standin
