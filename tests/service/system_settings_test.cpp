// The texts that the service modules write into the system settings file, which holds each value to its limit (the
// login style has its own test).

#include <qorv/keyfile.h>

#include "support/backup.h"

namespace {

TEST(SystemSettings, ATextLongerThanTheFileTakesFailsItsServiceAndIsNotWritten) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"notification", "NOTIFY_mailfrom", "mailfrom"},
        {"region", "REGION_lang_language", "language"},
    };
    const std::string longer(kLongestSystemValue + 1, 'x');
    for (const auto& [routine, row, key] : cases) {
        becomeSampleAppliance();
        const Backup backup = Backup::ofRoutine(routine);
        backup.set(row, longer);
        const std::string before = keyOf(kSystemSettings, key);
        EXPECT_EQ(backup.importRoutine(routine), -1) << routine;
        EXPECT_EQ(keyOf(kSystemSettings, key), before) << routine;
        EXPECT_THAT(systemLog(),
                    HasSubstr(std::string("The value of [") + key + "] in /etc/qorvinfo.conf is 4097 bytes"))
            << routine;
    }
}

}  // namespace
