/*
 * Fills the user and group database. The factory step stores the built-in accounts plus as many
 * numbered users as the options ask for; the sample step adds named users, their groups and
 * delegated rights. Both belong to the Accounts stage, so the seeds for shares and services can
 * count on these accounts. Other seeds name them by number, such as 1026 or 65536 in the FTP and
 * application rules, so a changed id must be changed there too.
 */
#include <standin/accounts.h>
#include <standin/hash.h>

#include "seed.h"

namespace image {
namespace {

using standin::Group;
using standin::User;

// Leaves the ids of the sample's users free.
constexpr uid_t kFirstExtraUid = 2000;

// Works on its own copy of the user: setPassword comes before putUser, so that the record is
// complete when it is stored. The password ends in the user's id and so differs from user to user.
void addUser(User user) {
    setPassword(user, "Sesame" + std::to_string(user.id), "Open Sesame, " + user.name);
    must(putUser(user));
}

void delegate(const char* kind, const BRIKSZHASH& rights) {
    must(QORVActionPrivSet(kind, &rights));
}

void factory() {
    // root and http go straight to putUser, so unlike the other users they get no password here.
    must(putUser(User{.name = "root", .id = 0, .gid = 0, .shell = "/bin/sh"}));
    must(putUser(User{.name = "http", .id = 1023, .gid = 1023}));
    addUser({.name = kAdminName, .id = kAdminUid, .description = "System default user", .shell = "/bin/sh"});
    addUser({.name = kGuestName, .id = kGuestUid, .description = "Guest", .expiryDay = 1});

    must(putGroup(Group{.name = "root", .id = 0}));
    must(putGroup(Group{.name = "http", .id = 1023}));
    must(putGroup(Group{.name = kUsersName, .id = kUsersGid, .description = "System default group"}));
    must(putGroup(Group{kAdministratorsName, kAdministratorsGid, AUTH_LOCAL, "System administrators", {kAdminName}}));

    // The first extra user is user1 with id 2000, the third user3 with id 2002. With a count of 0
    // the loop adds nobody. As this is a factory step, a sample appliance gets them as well.
    for (int i = 1; i <= extraUserCount(); ++i) {
        const std::string name = "user" + std::to_string(i);
        addUser({.name = name,
                 .id = kFirstExtraUid + i - 1,
                 .description = "Employee number " + std::to_string(i),
                 .mail = name + "@example.com"});
    }
}

void sample() {
    addUser({.name = "alice", .id = 1026, .description = "Alice Archer", .mail = "alice@example.com"});
    addUser({.name = "bob", .id = 1027, .description = "Bob \"the builder\" Baker", .passwordExpires = true});
    // The expiry counts days from the Unix epoch: 60 years of 365 days plus 15 leap days make
    // 21915, the start of 2030.
    addUser({.name = "carol", .id = 1028, .description = "Carol, until 2030", .expiryDay = 21915});
    addUser({.name = "o'neil", .id = 1029, .description = "Seán O'Neil", .mail = "o'neil@example.com"});
    addUser({.name = "Zoë", .id = 1030, .description = "Zoë Müller (営業部)", .mayChangePassword = false});

    // Uses the name and id of the factory group again and spells out the full member list, so the
    // administrator has to be named beside alice.
    must(
        putGroup(Group{kAdministratorsName, kAdministratorsGid, AUTH_LOCAL, "They who run it", {kAdminName, "alice"}}));
    must(putGroup(Group{"staff", 65536, AUTH_LOCAL, "Everyone on the payroll", {"alice", "bob", "o'neil"}}));
    must(putGroup(Group{"media", 65537, AUTH_LOCAL, "Photo & \"video\"", {"carol", "Zoë"}}));
    must(putGroup(Group{"l'équipe", 65538, AUTH_LOCAL, "L'équipe de nuit"}));

    // The keys are ids written as text, 1027 for bob and 65536 for staff; the values list the
    // rights, separated by commas.
    delegate("user", {{{"1027", "user_management,share_management"}}});
    delegate("group", {{{"65536", "system_monitoring"}}});
}

const Seed kSeed(Stage::Accounts, factory, sample);

}  // namespace
}  // namespace image
