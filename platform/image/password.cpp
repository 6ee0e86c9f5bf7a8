/*
 * Sets password rules, resets and expiry on the sample appliance only.
 */
#include <qorv/keyfile.h>
#include <qorv/password.h>

#include "seed.h"

namespace image {
namespace {

void sample() {
    // Most limits have a switch beside them: the length of 10 goes with isEnableMinLength and the
    // history of 3 with isExcludeHistory. Flags that aren't named are 0.
    must(QORVLocalAccountUserPasswordRuleSet({.isEnabled = 1,
                                              .isExcludeUsername = 1,
                                              .isEnableMinLength = 1,
                                              .isMixedCase = 1,
                                              .minLength = 10,
                                              .isExcludeHistory = 1,
                                              .historyNum = 3}));
    must(BRIKCFileSetKeyValue(kStrongPasswordFile, "password_must_change", "yes", nullptr));
    must(BRIKCINFOSetKeyValue("forget_password_enable", "yes"));

    // The sample's scheduled tasks keep the ids 9 to 11, so 12 is free for the mail task; a task
    // added there must not take it. The hour and minute make 7:05.
    QORVPASSWORDEXPIRY expiry{.isEnableMaxAge = true,
                              .maxAgeDay = 90,
                              .isEnableLoginPrompt = true,
                              .loginPromptDay = 14,
                              .isEnableNotify = true,
                              .mailTaskId = 12,
                              .mailNotifyHour = 7,
                              .mailNotifyMinute = 5,
                              .mailCheckPoint = "30,7,1"};
    must(QORVLocalAccountPasswordExpiryImport(&expiry));
}

const Seed kSeed(Stage::Accounts, nullptr, sample);

}  // namespace
}  // namespace image
