#include <qorv/user.h>
#include <standin/store.h>

#include "seed.h"

namespace image {
namespace {

void factory() {
    Json::Value admin;
    admin["name"] = kAdminName;
    admin["uid"] = kAdminUid;
    must(standin::Table("users").put(kAdminName, admin));
}

const Seed kSeed(Stage::Accounts, factory, nullptr);

}  // namespace
}  // namespace image
