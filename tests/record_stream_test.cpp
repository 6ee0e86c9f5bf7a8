#include <qorvconf-backup/record_stream.h>

#include "support/backup.h"
#include "support/old_stream.h"

namespace {

using RecordStream = OnFactoryAppliance;

Handle openStream(const std::string& folder) {
    return {ConfBkpAllocV1V2(folder.c_str(), 0), QORVConfbkpClose};
}

// The handle, on a record with this body.
Handle onBody(const std::string& body) {
    Handle h = openStream(folderWithStream(streamOf(record(kRecordUsers, 1, body))));
    long id = 0;
    EXPECT_EQ(ConfBkpGetNextFd(h.get(), &id), 0);
    return h;
}

TEST_F(RecordStream, ABadHeaderIsRefusedAndLeavesNothingBehind) {
    for (const auto& [bytes, message] : {std::pair<std::string, const char*>{"QO", "fail to read magic"},
                                         {"ABCD" + word(1) + word(0), "wrong magic [ABCD]"},
                                         {"QORV" + word(2) + word(0), "wrong category [2]"},
                                         {"QORV" + word(1), "fail to read option"}}) {
        const std::string folder = folderWithStream(bytes);
        EXPECT_FALSE(openStream(folder));
        EXPECT_THAT(systemLog(), HasSubstr(message));
        EXPECT_THAT(namesIn(folder), ElementsAre("configbackup.kfg"));
    }
}

TEST_F(RecordStream, EachRecordShowsItsOwnBodyAndNoMore) {
    const std::vector<size_t> sizes{2048, 1025, 0, 1024, 3};
    std::string records;
    for (const size_t size : sizes) {
        records += record(kRecordShares, static_cast<int>(size), std::string(size, static_cast<char>('a' + size % 7)));
    }
    const Handle h = openStream(folderWithStream(streamOf(records)));
    long id = 0;
    for (const size_t size : sizes) {
        ASSERT_EQ(ConfBkpGetNextFd(h.get(), &id), 0);
        EXPECT_EQ(id, kRecordShares);
        EXPECT_EQ(ConfBkpV1VersionGet(h.get()), static_cast<int>(size));
        std::string body(4096, '\0');
        body.resize(read(ConfBkpV1fdGet(h.get()), body.data(), body.size()));
        EXPECT_EQ(body, std::string(size, static_cast<char>('a' + size % 7)));
    }
    EXPECT_EQ(ConfBkpGetNextFd(h.get(), &id), -1);
}

TEST_F(RecordStream, ANumberIsSignedAndOfExactlyItsType) {
    const Handle h = onBody(numberValue(-7) + word(2) + word(8) + word(1) + word(2));
    long number = 0;
    EXPECT_EQ(QORVSysbkpIReadLong(ConfBkpV1fdGet(h.get()), &number), 0);
    EXPECT_EQ(QORVSysbkpIReadLong(ConfBkpV1fdGet(h.get()), &number), -1);
    EXPECT_EQ(QORVSysbkpIReadLong(ConfBkpV1fdGet(h.get()), &number), -1);
    EXPECT_EQ(number, -7);
    EXPECT_THAT(systemLog(), HasSubstr("invalid type(2, 8)"));
}

TEST_F(RecordStream, ATextIsTerminatedAndBoundedByTheBody) {
    const std::pair<std::string, const char*> cases[] = {
        {textValue("Zoë"), "Zoë"},      {word(1) + word(3) + "abcdef", "abc"},
        {word(1) + word(0), ""},        {word(1) + word(INT32_MAX) + "short", "(null)"},
        {word(1) + word(-1), "(null)"}, {numberValue(1), "(null)"},
    };
    for (const auto& [body, expected] : cases) {
        char* text = nullptr;
        const int result = QORVSysbkpIReadString(ConfBkpV1fdGet(onBody(body).get()), &text);
        EXPECT_EQ(result, text ? 0 : -1);
        EXPECT_EQ(takeText(text), expected);
    }
}

}  // namespace
