#include <sys/resource.h>

#include <cstring>
#include <filesystem>

#include <qorvconf-backup/port_range.h>
#include <qorvconf-backup/utility.h>

#include "support/backup.h"

namespace fs = std::filesystem;

namespace {

using Utility = OnFactoryAppliance;

std::string repeated(const std::string& text, int times) {
    return times == 0 ? "" : text + repeated(text, times - 1);
}

TEST_F(Utility, ANewNameIsFreeInBothListsAndWithinTheLimits) {
    const auto newName = [](const std::string& name, size_t maxChars, const Texts& taken, const Texts& alsoTaken = {}) {
        return takeText(QORVConfbkpNewNameGet(name.c_str(), 492, maxChars, List(taken), List(alsoTaken)));
    };
    EXPECT_EQ(newName("Ärger", 64, {"ärger_1"}, {"ÄRGER_2"}), "Ärger_3");
    EXPECT_EQ(newName(repeated("g", 32), 32, {}), "(null)");

    const std::string wide = repeated("語", 30);
    Texts oneToNine;
    for (int i = 1; i <= 9; ++i) {
        EXPECT_EQ(newName(wide, 32, oneToNine), wide + '_' + std::to_string(i));
        oneToNine.push_back(wide + '_' + std::to_string(i));
    }
    EXPECT_EQ(newName(wide, 32, oneToNine), "(null)");
}

TEST_F(Utility, AProgramsOutputIsCollectedWhateverItsExitStatus) {
    const auto collect = [](const char* script) {
        const char* argv[] = {"/bin/sh", "-c", script, nullptr};
        List lines{"earlier"};
        return ConfBkpExecOut(argv, lines.out()) == 0 ? textsOf(lines) : Texts{"failed"};
    };
    EXPECT_THAT(collect("printf ' a \\n\\nb'; echo noise >&2; exit 1"), ElementsAre("earlier", "a", "", "b"));
    EXPECT_THAT(collect("seq -f %0100g 1000"), testing::SizeIs(1001));
    EXPECT_THAT(collect("echo half; kill -9 $$"), ElementsAre("failed"));
}

TEST_F(Utility, ASeparatedListIsMappedAndEmptiedOnFailure) {
    const Handle h = Backup::withoutRows().open();
    const auto reverse = [](_tag_qorv_confbkp*, BRIKSZLIST* in, BRIKSZLIST** out) {
        const Texts items = textsOf(in);
        return items.front() == "fail" ? -1 : standin::pushAll({items.rbegin(), items.rend()}, out);
    };
    for (const auto& [before, result, after] : {std::tuple{"a,b,c", 0, "c,b,a"}, {"", 0, ""}, {"fail,b", -1, ""}}) {
        char* list = strdup(before);
        EXPECT_EQ(ConfbkpStrSepTrans(reverse, h.get(), ",", &list), result);
        EXPECT_EQ(takeText(list), after);
    }
}

TEST_F(Utility, PortRangesKeepTheirOrderAndRiseWithin) {
    ConfbkpPortRange* head = nullptr;
    ASSERT_EQ(ConfbkpPortSet("FTP", "ftp", 30, 21, &head), 0);
    ASSERT_EQ(ConfbkpPortSet("Terminal", "ssh", 22, 22, &head), 0);
    Texts ranges;
    for (; head; free(std::exchange(head, head->pNext))) {
        ranges.push_back(takeText(head->szDisplayEng) + ' ' + takeText(head->szServiceKey) + ' ' +
                         std::to_string(head->lower) + '-' + std::to_string(head->upper));
    }
    EXPECT_THAT(ranges, ElementsAre("FTP ftp 21-30", "Terminal ssh 22-22"));
}

TEST_F(Utility, RemovalFollowsNoLinkAndReportsWhatStays) {
    writeFile("/tmp/kept/file", "x");
    writeFile("/tmp/tree/deep/file", "x");
    fs::create_symlink("/tmp/kept", "/tmp/tree/link");
    EXPECT_EQ(ConfBkpRemoveAll("/tmp/tree"), 0);
    EXPECT_THAT(namesIn("/tmp"), ElementsAre("kept"));
    EXPECT_THAT(namesIn("/tmp/kept"), ElementsAre("file"));

    EXPECT_EQ(ConfBkpRemoveAll("/tmp/never-there"), 0);
    EXPECT_EQ(ConfBkpRemoveAll("/proc/version"), -1);
}

TEST_F(Utility, AFolderIsMadePrivateAndAnExistingOneLeftAlone) {
    EXPECT_EQ(ConfBkpCreateDir700("/tmp/new"), 0);
    EXPECT_EQ(modeOf("/tmp/new"), 0700);
    EXPECT_EQ(ConfBkpCreateDir700("/etc"), 0);
    EXPECT_EQ(modeOf("/etc"), 0755);
    EXPECT_EQ(ConfBkpCreateDir700("/etc/hostname"), -1);
    EXPECT_EQ(ConfBkpCreateDir700("/tmp/two/levels"), -1);
}

TEST_F(Utility, AnArchiveNameIsAlwaysALocalFile) {
    writeFile("/tmp/in/file", "content");
    fs::current_path("/var/tmp");
    ASSERT_EQ(ConfBkpTarDir("/tmp/in", "host:backup.kfg"), 0);
    ASSERT_EQ(ConfBkpUntarDir("host:backup.kfg", "/var/tmp"), 0);
    EXPECT_EQ(contentOf("/var/tmp/in/file"), "content");

    EXPECT_EQ(ConfBkpTarDir("in", "/tmp/a.kfg"), -1);
    EXPECT_EQ(ConfBkpTarDir("/tmp/in", "/dev/null"), -1);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(Utility, AnArchiveDecidesNoOwnerSetIdBitOrFolderMode) {
    const std::string folder = newFolder();
    const std::string archive = folder + "/hostile.tar";
    ASSERT_EQ(shell("cd " + folder +
                    " && mkdir -p in/sub && echo x > in/tool && echo y > in/open && mkfifo in/pipe &&"
                    " ln -s /etc/shadow in/link && tar --no-recursion --owner=0 --group=0 --mode=0777 -cf " +
                    archive + " . in in/sub && tar --no-recursion --owner=0 --mode=4755 -rf " + archive +
                    " in/tool &&"
                    " tar --no-recursion --owner=1234 --group=1234 --mode=0666 -rf " +
                    archive + " in/open in/pipe in/link")
                  .status,
              0);
    ASSERT_EQ(ConfBkpCreateDir700("/tmp/session"), 0);
    ASSERT_EQ(ConfBkpUntarDir(archive.c_str(), "/tmp/session"), 0);

    EXPECT_EQ(modeOf("/tmp/session"), 0700);
    EXPECT_EQ(modeOf("/tmp/session/in"), 0700);
    EXPECT_EQ(modeOf("/tmp/session/in/sub"), 0700);
    EXPECT_EQ(modeOf("/tmp/session/in/tool"), 0755);
    EXPECT_EQ(modeOf("/tmp/session/in/open"), 0644);
    EXPECT_EQ(shell("stat -c %u:%g /tmp/session/in/open").out, "0:0\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status("/tmp/session/in/pipe")));
    EXPECT_TRUE(fs::is_symlink("/tmp/session/in/link"));
}

// A limit on the size of a file that a process writes ends tar with a signal, as the kernel would end it on a real
// fault; this process only reads while the limit holds.
TEST_F(Utility, AProgramKilledByASignalIsNamedAsSuchAndFailsOnThisSystemsSide) {
    const std::string folder = newFolder();
    ASSERT_EQ(
        shell("cd " + folder + " && mkdir in && head -c 2M /dev/urandom >in/noise && tar -cf plain.tar in").status, 0);
    ASSERT_EQ(ConfBkpCreateDir700("/tmp/session"), 0);
    const auto withSmallFiles = [](const auto& call) {
        struct rlimit callers {};
        getrlimit(RLIMIT_FSIZE, &callers);
        const struct rlimit small = {1 << 20, callers.rlim_max};
        setrlimit(RLIMIT_FSIZE, &small);
        const int result = call();
        setrlimit(RLIMIT_FSIZE, &callers);
        return result;
    };
    EXPECT_EQ(withSmallFiles([&] { return ConfBkpTarDir((folder + "/in").c_str(), "/tmp/out.kfg"); }), -1);
    EXPECT_FALSE(fs::exists("/tmp/out.kfg"));
    EXPECT_EQ(withSmallFiles([&] { return ConfBkpUntarDir((folder + "/plain.tar").c_str(), "/tmp/session"); }), -1);
    EXPECT_THAT(systemLog(), AllOf(HasSubstr("tar was killed by signal 25 (File size limit exceeded)"),
                                   Not(HasSubstr("waitpid() failed")), Not(HasSubstr("Untar failed"))));
}

TEST_F(Utility, TemporarySpaceIsOnTheFirstVolumeWithRoomElseInTmp) {
    const auto findSpace = [] {
        char folder[70] = "";
        return QORVBkpFindAvailSpace(folder, sizeof folder, 20) == 0 ? std::string(folder) : "none";
    };
    EXPECT_EQ(findSpace(), "/volume1/@tmp");
    const SmallDisk exactlyTheNeed("/volume1", 20 * 1024);
    EXPECT_EQ(findSpace(), "/volume2/@tmp");
    failCall("QORVShareTmpPathGet");
    EXPECT_EQ(findSpace(), "/tmp");
    const SmallDisk tmp("/tmp", 1024);
    EXPECT_EQ(findSpace(), "none");
}

TEST_F(Utility, VolumeFiltersKeepTheOrderOfTheRest) {
    standin::putVolume({1, kLocationInternal, FsType::Ext4, 1, 0, "/volume1"});
    standin::putVolume({3, kLocationExternal, FsType::Ntfs, 1, 1, "/volume3"});
    standin::putVolume({4, kLocationInternal, FsType::Ext3, 0, 1, "/volume4"});
    const auto idsAfter = [](int (*filter)(tag_QORVVOLINFOLIST**)) {
        tag_QORVVOLINFOLIST* volumes = QORVMountVolAllEnum(nullptr, QORVVolumeSupportLocGet(), kDataVolume);
        filter(&volumes);
        std::vector<int> ids;
        for (const auto* volume = volumes; volume; volume = volume->pNext) {
            ids.push_back(volume->info.id);
        }
        QORVMountVolInfoFree(volumes);
        return ids;
    };
    EXPECT_THAT(idsAfter(ConfBkpVolumeWritableFilter), ElementsAre(2, 3));
    EXPECT_THAT(idsAfter(ConfBkpVolumeFSFilter), ElementsAre(1, 2, 4));
}

}  // namespace
