// The hybrid cloud share package.
#pragma once

namespace standin {

inline constexpr char kHybridShareUnit[] = "pkgctl-Mistpool";
/// Its configuration, a JSON object. It exists once the package was set up.
inline constexpr char kHybridShareConfig[] = "/var/packages/Mistpool/etc/z9share.json";

}  // namespace standin
