// Where a value from a backup reaches a program or a file, it must be what its field means, and nothing more: a host
// is a host name or an address and never an option, a URL is http or https, a name that becomes a path component is
// a plain name, and no value holds a separator of the line or the field it goes into.
#pragma once

#include <string_view>

#include "util/log.h"

namespace confbkp {

enum class ValueKind {
    /// A host name (letters, digits, "-", "_" and dots, no label that begins with "-") or an IPv4 or IPv6 address.
    Host,
    /// Whom an access rule names: a host as above, a network (an address, "/" and a prefix or a mask), a pattern of
    /// them with "*" and "?", or a netgroup ("@" and a name). No blank, parenthesis, comma or control character, so
    /// that it never adds an option to its rule's line, and it does not begin with "-".
    HostPattern,
    /// A URL whose scheme is http or https, with no blank or control character.
    HttpUrl,
    /// One entry of a folder (no "/", not "." or ".."), with no control character, that does not begin with "-".
    PlainName,
    /// Text of one line: no line feed, carriage return or other control character but a tab.
    Line,
    /// One blank-separated field of a line: a line without blanks, not empty.
    Field,
};

/// Whether the text is a value of that kind. One that is not is logged with what it is (as "server of folder sync
/// task [3]"), never with the value, which may be a secret that stands in the wrong row.
[[nodiscard]] bool isValueOf(ValueKind kind, std::string_view text, const char* what, Where where = Where());

}  // namespace confbkp
