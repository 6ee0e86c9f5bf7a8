#include "account/here.h"

#include "util/account_rows.h"

namespace confbkp {
namespace {

FoundAccount remembered(std::map<unsigned, FoundAccount>& known, unsigned id, FoundAccount (*find)(unsigned)) {
    if (const auto found = known.find(id); found != known.end()) {
        return found->second;
    }
    FoundAccount account = find(id);
    return account.isUnknown() ? account : known.emplace(id, std::move(account)).first->second;
}

}  // namespace

AccountsHere::Known& AccountsHere::of(const AccountKind& kind) {
    return &kind == &kUsers ? _users : _groups;
}

FoundAccount AccountsHere::byId(const AccountKind& kind, Origin origin, unsigned id) {
    const bool isLocal = origin == Origin::Local;
    return remembered(of(kind).byId[isLocal ? 0 : 1], id, isLocal ? kind.findById : kind.findAnywhereById);
}

FoundAccount AccountsHere::byName(const AccountKind& kind, const std::string& name) {
    auto& known = of(kind).byName;
    if (const auto found = known.find(name); found != known.end()) {
        return found->second;
    }
    FoundAccount account = kind.findAnywhereByName(name.c_str());
    return account.isUnknown() ? account : known.emplace(name, std::move(account)).first->second;
}

const AccountsHere::StoredName* AccountsHere::findStored(_tag_qorv_confbkp* h, const AccountKind& kind,
                                                         const char* backupName, bool& failed, Where where) {
    Known& known = of(kind);
    if (!known.storedRows) {
        known.storedRows = query(h, Sql("select name,%s from %s", kind.idColumn, orEmpty(h->*kind.table)), where);
        if (!known.storedRows) {
            failed = true;
            return nullptr;
        }
        for (const Row& row : *known.storedRows) {
            if (const char* name = row.at(0)) {
                StoredName& stored = known.stored[name];
                stored.cell = stored.rows++ == 0 ? row.at(1) : stored.cell;
            }
        }
    }
    const auto found = known.stored.find(backupName);
    return found == known.stored.end() ? nullptr : &found->second;
}

FoundAccount AccountsHere::map(_tag_qorv_confbkp* h, const AccountKind& kind, const char* backupName, Where where) {
    bool failed = false;
    const StoredName* stored = findStored(h, kind, backupName, failed, where);
    if (failed) {
        return FoundAccount::unknown();
    }
    if (!stored) {
        return FoundAccount::found({.name = backupName});
    }
    if (stored->rows > 1) {
        LOG_ERROR_AT(where, "%s db does not match. query %s[%s] with resultSet.row=[%d]", kind.noun, kind.noun,
                     backupName, stored->rows);
        return FoundAccount::absent();
    }
    if (!stored->cell) {
        LOG_ERROR_AT(where, "get null %s of %s [%s]", kind.idColumn, kind.noun, backupName);
        return FoundAccount::absent();
    }
    const auto id = parseAccountId(stored->cell);
    if (!id) {
        LOG_ERROR_AT(where, "Fail to strtoul() with %s=[%s]", kind.idVariable, stored->cell);
        return FoundAccount::absent();
    }
    FoundAccount local = byId(kind, Origin::Local, *id);
    if (local.isUnknown()) {
        logFailedLookup(kind, *id, where);
    }
    return local;
}

Answer<> AccountsHere::isSystem(const AccountKind& kind, const std::string& name, const char* would, Where where) {
    const FoundAccount here = byName(kind, name);
    if (here.isUnknown()) {
        LOG_PLATFORM_ERROR_AT(where, "Failed to look up the %s [%s]", kind.noun, name.c_str());
        return Answer<>::unknown();
    }
    const bool isSystem = here.isFound() && kind.isSystem(here->id);
    if (isSystem) {
        LOG_ERROR_AT(where, "The system's own %s [%s] is not %s from a backup", kind.noun, name.c_str(), would);
    }
    return Answer<>::of(isSystem);
}

void AccountsHere::forget(const AccountKind& kind) {
    Known& known = of(kind);
    known.byId[0].clear();
    known.byId[1].clear();
    known.byName.clear();
}

AccountsHere& accountsHere(_tag_qorv_confbkp& h) {
    if (!h.accountsHere) {
        h.accountsHere = std::make_shared<AccountsHere>();
    }
    return *h.accountsHere;
}

}  // namespace confbkp
