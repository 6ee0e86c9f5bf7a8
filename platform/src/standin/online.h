// The back door to the online account and the appliance's identity. Each setter is false when it stored nothing.
#pragma once

#include <string>

namespace standin {

/// The account of the sample appliance. A factory appliance is logged in to none.
inline constexpr char kSampleAccountId[] = "70412";
inline constexpr char kSampleAccountToken[] = "Sesame-online-token";

bool logInOnline(const std::string& accountId = kSampleAccountId, const std::string& token = kSampleAccountToken);
void logOutOnline();

bool setInstallId(const std::string& id);
bool setSerialNumber(const std::string& serial);

}  // namespace standin
