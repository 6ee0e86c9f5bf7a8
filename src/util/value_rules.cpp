/*
 * Decides whether a text from a backup has the form that its field asks for. isValueOf hands the
 * text to isKind, which picks the rule for the kind, and logs a refusal with the wording of
 * nameOf. The rules look only at the characters: no name is resolved and no URL is opened.
 */
#include "util/value_rules.h"

#include <arpa/inet.h>

#include <algorithm>
#include <string>

#include "util/backup_path.h"

namespace confbkp {
namespace {

bool isControl(char c) {
    // Where char is signed, a byte of UTF-8 text such as 0xC3 would be negative and so count as
    // below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

bool isAddress(std::string_view text) {
    // inet_pton needs a terminated text, which a string_view does not promise; the buffer for
    // IPv6's 16 bytes holds IPv4's 4 too.
    const std::string copy(text);
    unsigned char address[sizeof(struct in6_addr)];
    return inet_pton(AF_INET, copy.c_str(), address) == 1 || inet_pton(AF_INET6, copy.c_str(), address) == 1;
}

bool isHostName(std::string_view text) {
    constexpr size_t kLongestName = 253;
    constexpr size_t kLongestLabel = 63;
    if (text.empty() || text.size() > kLongestName) {
        return false;
    }
    const auto isNameCharacter = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    };
    // "nas.lan." gives the labels "nas" and "lan", then an empty one at 8, the text's end, which
    // the <= lets the loop see and accept. "." and "a..b" meet an empty label before the end and
    // are refused.
    for (size_t start = 0; start <= text.size();) {
        const size_t end = std::min(text.find('.', start), text.size());
        const std::string_view label = text.substr(start, end - start);
        // A name may end with the root's dot.
        if (label.empty() && end == text.size() && start > 0) {
            break;
        }
        if (label.empty() || label.size() > kLongestLabel || label.front() == '-' ||
            !std::ranges::all_of(label, isNameCharacter)) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

bool isHostPattern(std::string_view text) {
    const auto isPatternCharacter = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("-_.:*?/@[]").find(c) != std::string_view::npos;
    };
    return !text.empty() && !text.starts_with('-') && std::ranges::all_of(text, isPatternCharacter);
}

bool isHttpUrl(std::string_view text) {
    const auto hasScheme = [text](std::string_view scheme) {
        return text.size() > scheme.size() &&
               std::equal(scheme.begin(), scheme.end(), text.begin(),
                          [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b); });
    };
    return (hasScheme("http://") || hasScheme("https://")) &&
           std::ranges::none_of(text, [](char c) { return c == ' ' || isControl(c); });
}

bool isLine(std::string_view text) {
    return std::ranges::none_of(text, [](char c) { return c != '\t' && isControl(c); });
}

bool isKind(ValueKind kind, std::string_view text) {
    switch (kind) {
        case ValueKind::Host:
            return isHostName(text) || isAddress(text);
        case ValueKind::HostPattern:
            return isHostPattern(text);
        case ValueKind::HttpUrl:
            return isHttpUrl(text);
        case ValueKind::PlainName:
            return isPathComponent(text) && !text.starts_with('-') && std::ranges::none_of(text, isControl);
        case ValueKind::Line:
            return isLine(text);
        case ValueKind::Field:
            // isLine lets a tab pass, so the search for blanks has to name it.
            return !text.empty() && isLine(text) && text.find_first_of(" \t") == std::string_view::npos;
    }
    // A number outside the enum fits no kind.
    return false;
}

const char* nameOf(ValueKind kind) {
    switch (kind) {
        case ValueKind::Host:
            return "a host name or an address";
        case ValueKind::HostPattern:
            return "a host, a network or a pattern of them";
        case ValueKind::HttpUrl:
            return "an http or https URL";
        case ValueKind::PlainName:
            return "a plain name";
        case ValueKind::Line:
            return "one line of text";
        case ValueKind::Field:
            return "one field without blanks";
    }
    return "";
}

}  // namespace

bool isValueOf(ValueKind kind, std::string_view text, const char* what, Where where) {
    return OR_LOG_AT(where, isKind(kind, text), "The %s in the backup is not %s", what, nameOf(kind));
}

}  // namespace confbkp
