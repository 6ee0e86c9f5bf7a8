// What the modules share that keep a whole configuration file as one row. All of it logs in its caller's name.
#pragma once

#include <sys/types.h>

#include <functional>
#include <initializer_list>
#include <span>
#include <string>

#include <qorvconf-backup/api.h>
#include <qorvconf-backup/service_node.h>

#include "util/log.h"
#include "util/text_limit.h"

namespace confbkp {

struct FileRow {
    const char* key;
    const char* path;
};

/// After a failure out is as it was.
bool readWholeFile(const std::string& path, std::string& out, Where where = Where());
[[nodiscard]] bool writeWholeFile(const std::string& path, const std::string& text, mode_t newMode,
                                  Where where = Where());

/// Writes a row for each file of which read gives a text. 0, or -1 also for a file that is there and cannot be read.
int exportFiles(_tag_qorv_confbkp* h, std::span<const FileRow> files,
                bool (*read)(const std::string& path, std::string& out, Where where), Where where = Where());

/// The longest value that a restore reads back in hexadecimal, which takes two bytes for each and a terminating one,
/// and is held to the cell ceiling; an export refuses a longer one.
inline constexpr size_t kLargestHexValue = (kLargestStoredText - 1) / 2;

enum class RowState { Absent, Found, Damaged };

/// A list function's answer for a service kept as these rows: an error when one cannot be read, so that the service is
/// still offered and its import names the failure; else present when one is found.
QORV::Backup::ConfListResult listByRows(std::initializer_list<RowState> rows);

/// What a backup has of one file.
template <class Content>
struct StoredFile {
    bool isFound() const { return state == RowState::Found; }
    bool isDamaged() const { return state == RowState::Damaged; }
    /// The answer of a Query function: true, with the content moved to out, when it was found.
    bool moveTo(Content& out) && {
        if (isFound()) {
            out = std::move(content);
        }
        return isFound();
    }

    RowState state = RowState::Absent;
    Content content;
};

/// Passes the whole value of each of the key's rows to take, in order, NUL bytes and all. A value that is NULL or that
/// take refuses ends this.
RowState readRows(_tag_qorv_confbkp* h, const char* key, const std::function<bool(const std::string& value)>& take,
                  Where where = Where());
/// The text of the key's last row.
StoredFile<std::string> storedText(_tag_qorv_confbkp* h, const char* key, Where where = Where());

}  // namespace confbkp
