/*
 * Sets time, zone, language and date format, partly by platform calls, partly through system keys
 * and a web API. The sample step goes through the same calls with other values.
 */
#include <qorv/region.h>

#include "settings.h"

namespace image {
namespace {

constexpr char kFormatApi[] = "QORV.Core.Region.NTP.DateTimeFormat";

void factory() {
    QORVNtpConf ntp{0, {}, "time.example.com"};
    must(QORVNtpSetConfig(&ntp));
    must(QORVZoneSet("UTC"));
    must(BRIKCCodePageSet(1, "enu"));
    setSystemKeys({{"language", "def"}, {"maillang", "enu"}});
    setThroughWebApi(kFormatApi, 1, R"({"date_format": "Y-m-d", "time_format": "H:i"})");
}

void sample() {
    QORVNtpConf ntp{1, {}, "ntp.example.org", {}, 1};
    must(QORVNtpSetConfig(&ntp));
    must(QORVZoneSet("Europe/Amsterdam"));
    must(BRIKCCodePageSet(1, "nld"));
    // The interface and the mails have separate language keys, which differ here.
    setSystemKeys({{"language", "nld"}, {"maillang", "ger"}});
    setThroughWebApi(kFormatApi, 1, R"({"date_format": "d/m/Y"})");
}

const Seed kSeed(Stage::Services, factory, sample);

}  // namespace
}  // namespace image
