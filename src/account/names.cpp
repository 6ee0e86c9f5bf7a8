#include "account/names.h"

#include <algorithm>
#include <cstring>

#include <qorvconf-backup/utility.h>

namespace confbkp {
namespace {

constexpr uint32_t kEventRestoredRenamed = 0x12100057;

// A new name is the old one with "_" and a number, so only the names with that stem can be in its way. Searching all
// names instead would take quadratic time when most accounts conflict.
class NewNames {
public:
    explicit NewNames(const AccountKind& kind) : _kind(kind) {}

    void avoid(const char* name) {
        if (const char* suffix = std::strrchr(name, '_')) {
            _takenByStem[std::string(name, suffix)].emplace_back(name);
        }
    }

    /// NULL when no name is free.
    CString after(const std::string& name) {
        StringList taken;
        for (const std::string& other : _takenByStem[name]) {
            taken.push(other);
        }
        return CString(
            QORVConfbkpNewNameGet(name.c_str(), _kind.nameBytes, _kind.nameCharacters, taken.get(), nullptr));
    }

private:
    struct IgnoringCase {
        bool operator()(const std::string& left, const std::string& right) const {
            return BRIKCUnicodeUTF8StrCaseCmp(left.c_str(), right.c_str()) < 0;
        }
    };

    const AccountKind& _kind;
    std::map<std::string, std::vector<std::string>, IgnoringCase> _takenByStem;
};

// A hash that is not given is not wanted.
bool note(BRIKSZHASH** renames, const char* oldName, const char* newName, Where where) {
    if (renames && *renames && BRIKCSzHashSetValue(renames, oldName, newName) < 0) {
        LOG_PLATFORM_ERROR_AT(where, "BRIKCSzHashSetValue() failed");
        return false;
    }
    return true;
}

struct RenameSearch {
    bool consider(const Account& account) {
        const NameRule rule = kind.nameRule(account);
        return rule == NameRule::NeverRename ||
               (rule == NameRule::AlwaysRename ? giveUpName(account) : settleConflict(account));
    }

    bool giveUpName(const Account& account) {
        const CString newName = newNames.after(account.name);
        if (!newName) {
            LOG_ERROR_AT(where, "Fail to get a new name for %s [%s]", kind.noun, account.name);
            return false;
        }
        return note(restoredRenames, account.name, newName.get(), where);
    }

    bool settleConflict(const Account& account) {
        const FoundAccount local = kind.findByName(account.name);
        if (local.isUnknown()) {
            LOG_ERROR_AT(where, "%s with name=[%s] qorverr=[0x%04X %s:%d]", kind.findByNameFailure, account.name,
                         PLATFORM_ERROR);
            return false;
        }
        // An account restored by name is not the local one of the same id.
        if (!local.isFound() || (account.id != kNoId && local->id == account.id)) {
            return true;
        }
        const bool isReserved = kind.isReserved(local->id) || kind.isSystem(local->id);
        const CString newName = newNames.after(local->name);
        if (!newName) {
            if (!isReserved) {
                raiseEvent({EventLevel::Error, kind.noFreeNameEvent, local->name}, where);
            }
            LOG_ERROR_AT(where, "Fail to get a new name for %s [%s] (conflict with [%s])", kind.noun,
                         local->name.c_str(), account.name);
            return false;
        }
        return isReserved ? note(restoredRenames, account.name, newName.get(), where)
                          : note(localRenames, local->name.c_str(), newName.get(), where);
    }

    const AccountKind& kind;
    BRIKSZHASH** localRenames;
    BRIKSZHASH** restoredRenames;
    Where where;
    NewNames newNames{kind};
};

}  // namespace

bool isSameName(const char* left, const char* right) {
    return BRIKCUnicodeUTF8StrCaseCmp(left, right) == 0;
}

bool findRenames(const AccountKind& kind, const Accounts& accounts, BRIKSZHASH** localRenames,
                 BRIKSZHASH** restoredRenames, Where where) {
    if (!checkArgument((localRenames && *localRenames) || (restoredRenames && *restoredRenames),
                       "NULL != ppLocalRenames || NULL != ppRestoredRenames", where)) {
        return false;
    }
    StringList localNames(where);
    if (kind.enumerate(localNames.out(), AUTH_LOCAL, nullptr) < 0) {
        LOG_ERROR_AT(where, "BRIK%sEnum() failed. qorverr=[0x%04X %s:%d]", kind.title, PLATFORM_ERROR);
        return false;
    }
    RenameSearch search{kind, localRenames, restoredRenames, where};
    for (const char* name : localNames) {
        search.newNames.avoid(name);
    }
    for (const Account& account : accounts) {
        search.newNames.avoid(account.name);
    }
    return std::ranges::all_of(accounts, [&search](const Account& account) { return search.consider(account); });
}

void applyRenames(const AccountKind& kind, const Accounts& accounts, const BRIKSZHASH* renames, bool withEvents) {
    for (const Account& account : accounts) {
        if (const char* newName = renames ? BRIKCSzHashGetValue(renames, account.name) : nullptr) {
            if (withEvents) {
                raiseEvent({EventLevel::Notice, kEventRestoredRenamed, kind.title, account.name, newName});
            }
            assignText(account.name, newName);
        }
    }
}

bool renameRestored(_tag_qorv_confbkp& h, const AccountKind& kind, const Accounts& accounts, BRIKSZHASH** localRenames,
                    Where where) {
    StringHash renames(where);
    if (!findRenames(kind, accounts, localRenames, renames.out(), where)) {
        return false;
    }
    for (const char* backupName : renames.keys(where)) {
        (h.*kind.renames)[backupName] = renames.find(backupName);
    }
    applyRenames(kind, accounts, renames.get(), true);
    return true;
}

bool keepLocalNames(const AccountKind& kind, const Accounts& accounts, Renames* renames, Where where) {
    for (const Account& account : accounts) {
        if (std::ranges::find(kind.keepsLocalName, account.id) == kind.keepsLocalName.end()) {
            continue;
        }
        const FoundAccount local = findById(kind, account.id, where);
        if (local.isUnknown()) {
            return false;
        }
        if (local.isFound() && local->name != account.name) {
            if (renames) {
                (*renames)[account.name] = local->name;
            }
            assignText(account.name, local->name);
        }
    }
    return true;
}

bool listConflicts(const AccountKind& kind, const Accounts& accounts, BRIKSZHASH** out, Where where) {
    if (accounts.empty()) {
        return true;
    }
    StringHash restoredRenames(where);
    if (!keepLocalNames(kind, accounts, nullptr, where) ||
        !findRenames(kind, accounts, out, restoredRenames.out(), where)) {
        LOG_ERROR_AT(where, "Renamed%sGet() failed", kind.title);
        return false;
    }
    applyRenames(kind, accounts, restoredRenames.get(), false);
    return std::ranges::all_of(accounts, [&](const Account& account) {
        const FoundAccount local = findById(kind, account.id, where);
        const bool changesName = local.isFound() && !isSameName(local->name.c_str(), account.name);
        return local.isKnown() && (!changesName || note(out, local->name.c_str(), account.name, where));
    });
}

void announceRename(const AccountKind& kind, const char* oldName, const char* newName) {
    if (oldName && !isSameName(oldName, newName)) {
        raiseEvent({EventLevel::Notice, kind.renamedEvent, oldName, newName});
    }
}

void rememberNames(_tag_qorv_confbkp& h, const AccountKind& kind, const Accounts& accounts, bool sorted) {
    StringList names;
    for (const Account& account : accounts) {
        names.push(account.name);
    }
    if (sorted) {
        BRIKCSzListSortItems(names.get(), kSortIgnoringCase);
    }
    h.*kind.restoredNames = std::move(names);
}

void rememberAccounts(_tag_qorv_confbkp& h, const AccountKind& kind, const Accounts& accounts) {
    rememberNames(h, kind, accounts, true);
    std::vector<unsigned>& ids = h.*kind.restoredIds;
    ids.resize(accounts.size());
    std::ranges::transform(accounts, ids.begin(), &Account::id);
}

}  // namespace confbkp
