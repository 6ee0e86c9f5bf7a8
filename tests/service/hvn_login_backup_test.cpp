/*
 * Checks the routine that carries the login page's texts, colours and two images. The settings
 * travel as one JSON row and each customised image as a file beside the database, so a backup can
 * be damaged in either place. On import an image goes to its place under etc, is linked into the
 * web folder and is copied to the next of eight numbered slots. Bad input has to be refused before
 * the first change, whereas a failed write of one key does not stop the others.
 */
#include <filesystem>

#include <qorv/keyfile.h>

#include "support/backup.h"

namespace fs = std::filesystem;

namespace {

using LoginStyle = OnSampleAppliance;

constexpr char kRoutine[] = "hvn_login_style";
constexpr char kRow[] = "HVNLOGINSTYLE_CONF";
constexpr char kBackground[] = "/usr/qorv/etc/login_background.jpg";
constexpr char kLogo[] = "/usr/qorv/etc/login_logo.png";
const std::string kSlots = "/usr/qorv/etc/login_image/";

// The row must exist: at(0) throws when the query returns nothing.
Json::Value styleIn(const Backup& backup) {
    return parseJson(backup.sql("select value from confbkp_config_tb where key = 'HVNLOGINSTYLE_CONF'").at(0));
}

// This changes the row of the backup, not the appliance, and leaves the other keys of the style as
// exported.
void changeStyle(const Backup& backup, const char* key, const Json::Value& value) {
    Json::Value style = styleIn(backup);
    style[key] = value;
    backup.set(kRow, standin::toText(style));
}

TEST_F(LoginStyle, GoesOutIsOfferedAndComesBack) {
    const std::string background = contentOf(kBackground);
    const std::string logo = contentOf(kLogo);
    const Backup backup = Backup::ofRoutine(kRoutine);
    // The slot number belongs to the appliance that holds the slots, so it does not travel with
    // the backup.
    EXPECT_FALSE(styleIn(backup).isMember("login_logo_index"));
    const Listing listing = backup.listRoutine(kRoutine);
    EXPECT_EQ(listing.result, kListPresent);
    // The routine is offered without any detail lines, so an empty list is no sign of a missing
    // row here.
    EXPECT_THAT(listing.lines, IsEmpty());

    becomeFactoryAppliance();
    // Equal styles after the import require that a key which the backup lacks is removed, not just
    // that the others are written.
    BRIKCINFOSetKeyValue("login_only_bgcolor", "a key that the backup lacks");
    ASSERT_EQ(backup.importRoutine(kRoutine), 0);
    EXPECT_EQ(styleIn(Backup::ofRoutine(kRoutine)), styleIn(backup));
    EXPECT_EQ(keyOf(kSystemSettings, "login_welcome_msg"), "It's \"members only\".\nAsk Alice \\ Bob.");
    EXPECT_EQ(fs::read_symlink("/usr/qorv/qorvman/webman/login_logo.png"), kLogo);
    EXPECT_EQ(contentOf("/usr/qorv/qorvman/webman/login_background.jpg"), background);
    EXPECT_EQ(contentOf(kLogo), logo);
    EXPECT_EQ(modeOf(kLogo), 0644);
    EXPECT_THAT(namesIn(kSlots), ElementsAre("background1.jpg", "logo1.png"));
}

TEST_F(LoginStyle, SlotsRotateWithinZeroToSeven) {
    const Backup backup = Backup::ofRoutine(kRoutine);
    // The next slot is one higher and wraps after 7: 20 gives 21, which is 5 modulo 8, and -5
    // gives -4, which wraps to 4. The value -1 is treated like 0 and gives 1. The largest int
    // gives 0, so adding one must not overflow.
    const std::pair<const char*, std::string> cases[] = {
        {"-1", "1"}, {"0", "1"}, {"6", "7"}, {"7", "0"}, {"20", "5"}, {"-5", "4"}, {"2147483647", "0"},
    };
    for (const auto& [stored, next] : cases) {
        BRIKCINFOSetKeyValue("login_logo_index", stored);
        // The target slot is emptied first, so the logo found there later was put there by this
        // pass.
        fs::remove(kSlots + "logo" + next + ".png");
        ASSERT_EQ(backup.importRoutine(kRoutine), 0) << stored;
        EXPECT_EQ(keyOf(kSystemSettings, "login_logo_index"), next) << stored;
        EXPECT_EQ(contentOf(kSlots + "logo" + next + ".png"), contentOf(kLogo)) << stored;
    }
    // A stored slot that is no number fails the import instead of being read as 0.
    BRIKCINFOSetKeyValue("login_logo_index", "three");
    EXPECT_EQ(backup.importRoutine(kRoutine), -1);
}

TEST_F(LoginStyle, OnlyTheNewSlotIsClearedAndAStockBackgroundTakesNone) {
    const Backup backup = Backup::ofRoutine(kRoutine);
    // The background is now a stock one: its file is still restored, but it takes no slot, so
    // background2.gif survives and the index stays 1.
    changeStyle(backup, "login_background_type", "default");
    fs::remove(kBackground);
    // The logo moves from slot 1 to slot 2. Everything named for logo 2 goes, thumbnails and other
    // extensions included, while slot 3 is left alone.
    for (const char* name : {"logo2.gif", "logo2thumb.gif", "logo2thumb.png", "logo3thumb.gif", "background2.gif"}) {
        writeFile(kSlots + name, "old");
    }
    ASSERT_EQ(backup.importRoutine(kRoutine), 0);
    EXPECT_THAT(namesIn(kSlots),
                ElementsAre("background1.jpg", "background2.gif", "logo1.png", "logo2.png", "logo3thumb.gif"));
    EXPECT_EQ(keyOf(kSystemSettings, "login_background_index"), "1");
    EXPECT_TRUE(fs::exists(kBackground));
}

TEST_F(LoginStyle, AnImageOverTheLimitIsStoredAsNotCustomised) {
    // The limit of 8,000,000 bytes is inclusive: the logo just fits, and the background is one
    // byte over.
    fs::resize_file(kBackground, 8'000'001);
    fs::resize_file(kLogo, 8'000'000);
    const Backup backup = Backup::ofRoutine(kRoutine);
    const Json::Value style = styleIn(backup);
    EXPECT_EQ(style["login_background_customize"], "no");
    // For the oversized background only the flag and the colour are left, without an extension,
    // and its file is not in the backup folder either. The logo keeps its extension.
    EXPECT_THAT(style.getMemberNames(),
                ElementsAre("custom_login_title", "login_background_color", "login_background_customize",
                            "login_logo_customize", "login_logo_ext", "login_welcome_msg", "login_welcome_title"));
    EXPECT_THAT(namesIn(backup.folder()), ElementsAre("_Qorv_ConfBkp.db", "config_info", "login_logo.png"));
    EXPECT_EQ(backup.importRoutine(kRoutine), 0);
}

TEST_F(LoginStyle, AnImageThatCannotBeCopiedFailsTheExportButAMissingOneDoesNot) {
    const std::pair<std::string, const char*> cases[] = {
        {kBackground, "login_background_customize"},
        {kLogo, "login_logo_customize"},
    };
    for (const auto& [image, flag] : cases) {
        SCOPED_TRACE(image);
        // The disk has room for the row, but not for the image.
        const Backup backup = Backup::withoutRows();
        const SmallDisk disk(backup.folder(), 512);
        // The database of another empty backup is copied onto the small disk, since the export
        // needs one to write its row to.
        fs::copy(Backup::withoutRows().folder(), backup.folder());
        writeFile(image, std::string(1'000'000, 'x'));
        EXPECT_EQ(backup.exportRoutine(kRoutine), -1);
        // The row must not remain after a failed copy, or the backup would promise an image that
        // it does not hold.
        EXPECT_THAT(backup.settings(kRow), IsEmpty());
        EXPECT_THAT(systemLog(), HasSubstr("Failed to cp " + image));

        // A missing image is no error: the same export now succeeds and marks that image as not
        // customised.
        fs::remove(image);
        ASSERT_EQ(backup.exportRoutine(kRoutine), 0);
        EXPECT_EQ(styleIn(backup)[flag], "no");
    }
}

TEST_F(LoginStyle, ADamagedBackupFailsAndChangesNothing) {
    const auto image = [](const Backup& backup) { return backup.folder() + "/login_background.jpg"; };
    const std::function<void(const Backup&)> damages[] = {
        [&](const Backup& backup) { fs::resize_file(image(backup), 8'000'001); },
        [&](const Backup& backup) { fs::remove(image(backup)); },
        [&](const Backup& backup) {
            fs::remove(image(backup));
            // A link in place of the image must not be followed, or the system settings would be
            // copied out as the login background.
            fs::create_symlink(kSystemSettings, image(backup));
        },
        [](const Backup& backup) {
            // Joined to the file name, this extension would lead into a folder, to a file that
            // really exists there; it has to be refused all the same.
            writeFile(backup.folder() + "/login_background/image", "in a folder");
            changeStyle(backup, "login_background_ext", "/image");
        },
        [](const Backup& backup) { changeStyle(backup, "login_welcome_title", Json::arrayValue); },
        [](const Backup& backup) {
            // One byte more than the system settings take, found before anything is written.
            changeStyle(backup, "custom_login_title", std::string(kLongestSystemValue + 1, 't'));
        },
        [](const Backup& backup) { backup.set(kRow, R"({"login_logo_customize": "yes"})"); },
        [](const Backup& backup) { backup.set(kRow, "null"); },
        [](const Backup& backup) { backup.set(kRow, "{"); },
    };
    // Slot 2 is the next one to be used. If it were cleared before the checks were done, this file
    // would be gone.
    writeFile(kSlots + "background2.jpg", "uploaded earlier");
    const std::string settings = contentOf(kSystemSettings);
    for (const auto& damage : damages) {
        SCOPED_TRACE(&damage - damages);
        const Backup backup = Backup::ofRoutine(kRoutine);
        damage(backup);
        EXPECT_EQ(backup.importRoutine(kRoutine), -1);
        EXPECT_EQ(contentOf(kSystemSettings), settings);
        EXPECT_THAT(namesIn(kSlots), ElementsAre("background1.jpg", "background2.jpg", "logo1.png"));
    }
    EXPECT_EQ(Backup::withoutRows().listRoutine(kRoutine).result, kListAbsent);
    // Unlike the ddns and hopbridge routines, this one fails when it is asked to import a backup
    // without its row.
    EXPECT_EQ(Backup::withoutRows().importRoutine(kRoutine), -1);
}

// Served from the administrator's web origin, a page would run there: only an image's extension comes in.
TEST_F(LoginStyle, OnlyAnImagesExtensionIsRestored) {
    const struct {
        const char* ext;
        bool restored;
    } cases[] = {{".html", false}, {".js", false}, {".svg", false}, {"", false}, {".JPG", true}, {".Jpeg", true}};
    for (const auto& [ext, restored] : cases) {
        becomeSampleAppliance();
        const std::string settings = contentOf(kSystemSettings);
        const Backup backup = Backup::ofRoutine(kRoutine);
        // The image is renamed to match the changed extension, so a refusal is due to the
        // extension and not to a missing file. Upper and mixed case are accepted.
        fs::rename(backup.folder() + "/login_background.jpg", backup.folder() + "/login_background" + ext);
        changeStyle(backup, "login_background_ext", ext);
        // Without the sample's own file, what exists after the import was put there by it.
        fs::remove(kBackground);
        EXPECT_EQ(backup.importRoutine(kRoutine), restored ? 0 : -1) << ext;
        EXPECT_EQ(fs::exists(std::string("/usr/qorv/etc/login_background") + ext), restored) << ext;
        EXPECT_EQ(fs::is_symlink(std::string("/usr/qorv/qorvman/webman/login_background") + ext), restored) << ext;
        if (!restored) {
            EXPECT_EQ(contentOf(kSystemSettings), settings) << ext;
            EXPECT_THAT(systemLog(),
                        HasSubstr("Refused the extension [" + std::string(ext) + "] of the background image"));
        }
    }
}

TEST_F(LoginStyle, AnImageThatDoesNotFitLeavesTheCurrentOne) {
    const Backup backup = Backup::ofRoutine(kRoutine);
    changeStyle(backup, "login_background_type", "default");
    const SmallDisk disk("/usr/qorv/etc", 64);
    // The small disk starts out without this file, so a current image is put there before the
    // remaining space is used up.
    writeFile(kBackground, "current");
    disk.fill();
    EXPECT_EQ(backup.importRoutine(kRoutine), -1);
    EXPECT_EQ(contentOf(kBackground), "current");
    // The half-written copy must be gone too, not only the old image kept.
    EXPECT_THAT(namesIn("/usr/qorv/etc"), ElementsAre("filler", "login_background.jpg"));
}

TEST_F(LoginStyle, AKeyThatCannotBeWrittenFailsTheImportAfterTheOthers) {
    const Backup backup = Backup::ofRoutine(kRoutine);
    for (const char* call : {"BRIKCINFOSetKeyValue", "BRIKCFileRemoveKey"}) {
        becomeFactoryAppliance();
        // Only the calls for this one title fail, so the welcome title still has to be restored
        // although the import returns -1.
        failCall(call, {.argument = "custom_login_title"});
        EXPECT_EQ(backup.importRoutine(kRoutine), -1) << call;
        EXPECT_EQ(keyOf(kSystemSettings, "login_welcome_title"), "Welcome") << call;
        EXPECT_THAT(systemLog(), HasSubstr("qorvinfo key:[custom_login_title]")) << call;
    }
}

TEST_F(LoginStyle, AKeyThatCannotBeReadFailsTheExportAndALongOneGoesOutWhole) {
    // The extension is read again for the image.
    for (const auto& [key, after] :
         {std::pair{"login_welcome_title", 0}, {"login_logo_ext", 0}, {"login_logo_ext", 1}}) {
        failCall("BRIKCFileGetKeyValue", {.after = after, .times = 1, .argument = key});
        EXPECT_EQ(Backup::withoutRows().exportRoutine(kRoutine), -1) << key << after;
        releaseCall("BRIKCFileGetKeyValue");
    }
    const std::string title(2000, 't');
    BRIKCINFOSetKeyValue("login_welcome_title", title.c_str());
    EXPECT_EQ(styleIn(Backup::ofRoutine(kRoutine))["login_welcome_title"], title);
}

// The system settings file holds each value to its limit. A longer title that the appliance holds all the same goes
// out whole, and fails the restore of the login style alone.
TEST_F(LoginStyle, ATitleLongerThanTheSystemSettingsTakeGoesOutAndFailsOnlyItsRestore) {
    const std::string longest(kLongestSystemValue, 't');
    ASSERT_EQ(BRIKCINFOSetKeyValue("custom_login_title", longest.c_str()), 0);
    const Backup backup = Backup::ofRoutine(kRoutine);
    becomeFactoryAppliance();
    ASSERT_EQ(backup.importRoutine(kRoutine), 0);
    // The whole line is compared with its quotes and line feed, so a value cut short at the limit
    // would not pass.
    EXPECT_TRUE(contentOf(kSystemSettings).find("custom_login_title=\"" + longest + "\"\n") != std::string::npos);

    becomeSampleAppliance();
    const std::string longer = longest + 't';
    EXPECT_LT(BRIKCINFOSetKeyValue("custom_login_title", longer.c_str()), 0);
    // The system settings call refuses the longer title, but the general key file call does not
    // have that limit, and so the value gets into the file.
    ASSERT_EQ(BRIKCFileSetKeyValue(kSystemSettings, "custom_login_title", longer.c_str(), nullptr), 0);
    const Backup whole = Backup::ofThisAppliance();
    EXPECT_EQ(styleIn(whole)["custom_login_title"], longer);

    becomeFactoryAppliance();
    const std::string title = keyOf(kSystemSettings, "custom_login_title");
    // The second service shows that the failure stays with the login style: snmp comes in, and the
    // title keeps its factory value.
    const RestoreOutcome outcome = restore(whole.archive(), {.services = {kRoutine, "snmp"}});
    EXPECT_THAT(outcome.failedServices, ElementsAre(kRoutine));
    EXPECT_EQ(keyOf(kSystemSettings, "runsnmpd"), "yes");
    EXPECT_EQ(keyOf(kSystemSettings, "custom_login_title"), title);
    EXPECT_THAT(systemLog(), HasSubstr("The value of [custom_login_title] in /etc/qorvinfo.conf is 4097 bytes long, "
                                       "more than the 4096 that it may have"));
}

}  // namespace
