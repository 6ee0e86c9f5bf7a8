/*
 * Adds application access rules to the sample appliance only; lay skips the null factory step. The
 * user and group ids are those that the Accounts stage has set.
 */
#include <qorv/app_privilege.h>
#include <standin/files.h>

#include "seed.h"

namespace image {
namespace {

void addRule(RULE_TYPE type, unsigned id, const char* app, const char* allow, const char* deny) {
    // The new rule already holds its allow and deny lists. The assignment below replaces the whole
    // struct, so it hands both pointers back for BRIKCStrSep to fill.
    QORV_APPPRIV_RULE* rule = BRIKAppPrivRuleAlloc();
    *rule = {type, id, standin::copyOf(app), rule->allow, rule->deny};
    must(BRIKCStrSep(allow, ",", &rule->allow));
    must(BRIKCStrSep(deny, ",", &rule->deny));
    must(BRIKAppPrivRuleSetOne(rule));
    BRIKAppPrivRuleFree(rule);
}

void sample() {
    addRule(RULE_USER, 1026, "QORV.Rsync", "192.0.2.0/24,2001:db8::7", "");
    addRule(RULE_USER, 1027, "QORV.FTP", "", "0.0.0.0");
    addRule(RULE_GROUP, 65536, "QORV.FileBrowser", "0.0.0.0", "198.51.100.9");
    addRule(RULE_DEFAULT, 0, "QORV.Desktop", "0.0.0.0", "");
}

const Seed kSeed(Stage::Services, nullptr, sample);

}  // namespace
}  // namespace image
