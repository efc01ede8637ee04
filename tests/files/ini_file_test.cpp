// The INI reader and writer on real files: spellings as people and Windows write them, and writes that read
// back.
#include "files/ini_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Reads and writes settings through ReadIniString, IniFile::Read and WriteIniString on real files,
// and checks the values, the exact bytes and the errors. The fixture gives each test a fresh
// folder and one path in it. A test puts raw text there, calls the functions and compares the
// result in binary, so line ends and byte order marks show as they are. No settings object lives
// between calls, so a value has to survive on disk. The last test needs no file and checks how a
// value is quoted in messages.
class IniFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test's name keep runs that go on at the same time out of each
        // other's folders.
        dir_ = fs::temp_directory_path() / ("kesto-ini-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // Only the path is set. The file does not exist until a test or a write creates it.
        Path = (dir_ / "KESTO2.INI").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    void Put(const std::string& text) const {
        // The temporary stream closes at the end of the statement, so the text is on disk when the
        // next call reads it.
        std::ofstream(Path, std::ios::binary | std::ios::trunc) << text;
    }
    std::string Contents() const {
        std::ifstream in(Path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::string Path;

  private:
    fs::path dir_;
};

TEST_F(IniFileTest, NamesInAnyCaseBlanksTrimmedAndQuotedValuesWithoutTheirQuotes) {
    struct Case {
        std::string File, Section, Key, Expected;
    };
    // Blanks are trimmed first, then one outer pair of quotes goes: ""inner"" gives "inner", while
    // "half has no pair and stays whole. A backslash before the closing quote is plain text. The
    // first of two equal keys wins, and a section that appears twice is searched in both places,
    // which is how X is found.
    const std::vector<Case> cases = {
        {"[Database]\nDriver=PSQL\n", "Database", "Driver", "PSQL"},
        {"[database]\nDRIVER=PSQL\n", "Database", "Driver", "PSQL"},
        {"[DATABASE]\r\ndriver=PSQL\r\n", "Database", "Driver", "PSQL"},
        {"  [ Database ]  \n\t Driver \t=\t PSQL \t\n", "Database", "Driver", "PSQL"},
        {"[Database] ; the clinic's server\nDriver=PSQL\n", "Database", "Driver", "PSQL"},
        {"[Information]\nDataPath=C:\\Data\\\n", "Information", "DataPath", "C:\\Data\\"},
        {"[Information]\nDataPath = \"C:\\Clinic Data\\\" \n", "Information", "DataPath",
         "C:\\Clinic Data\\"},
        {"[Information]\nDataPath=\"  padded  \"\n", "Information", "DataPath", "  padded  "},
        {"[Information]\nDataPath=\"\"\n", "Information", "DataPath", ""},
        {"[Information]\nDataPath=\"half\n", "Information", "DataPath", "\"half"},
        {"[Information]\nDataPath=\"\n", "Information", "DataPath", "\""},
        {"[Information]\nDataPath=\"\"inner\"\"\n", "Information", "DataPath", "\"inner\""},
        {"[Information]\nDataPath=a=b\n", "Information", "DataPath", "a=b"},
        {"\xEF\xBB\xBF[Information]\nDataPath=/bom/\n", "Information", "DataPath",
         "/bom/"},  // saved by Notepad
        {"[Information]\nDataPath=/first/\nDataPath=/second/\n", "Information", "DataPath", "/first/"},
        {"[Information]\n;DataPath=/commented/\nDataPath=/real/\n", "Information", "DataPath", "/real/"},
        {"[Information]\nDataPath=/a/\n[Database]\nDriver=PSQL\n[information]\nX=1\n", "Information", "X",
         "1"},
        {"[Information]\nDataPath=/no line end/", "Information", "DataPath", "/no line end/"},
        // Missing: the default.
        {"[Database]\nDriver=PSQL\n", "Information", "Driver", "(default)"},
        {"[Information]\n[Database]\nDriver=PSQL\n", "Information", "Driver", "(default)"},
        {"Driver=PSQL\n", "Database", "Driver", "(default)"},
        {"[Database\nDriver=PSQL\n", "Database", "Driver", "(default)"},
        {"", "Database", "Driver", "(default)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        Put(c.File);
        EXPECT_EQ(ReadIniString(Path, c.Section, c.Key, "(default)"), c.Expected);
        // Both ways of reading must agree on every spelling.
        EXPECT_EQ(IniFile::Read(Path).String(c.Section, c.Key, "(default)"), c.Expected);
    }
    fs::remove(Path);
    // A missing file gives the default and is no error.
    EXPECT_EQ(ReadIniString(Path, "Information", "DataPath", "/start/"), "/start/");
}

TEST_F(IniFileTest, WritesKeepOtherLinesAndTheFilesSpelling) {
    Put("; clinic settings\r\n[information]\r\nDATAPATH = "
        "C:\\Old\\\r\nOther=kept\r\n\r\n[Database]\r\nDriver=PSQL\r\n");
    // Section and key are found whatever their case and keep the file's spelling, but the blanks
    // around the equals sign go: "DATAPATH = C:\Old\" becomes "DATAPATH=D:\New\".
    WriteIniString(Path, "Information", "DataPath", "D:\\New\\");
    EXPECT_EQ(Contents(),
              "; clinic settings\r\n[information]\r\nDATAPATH=D:\\New\\\r\nOther=kept\r\n\r\n[Database]\r\n"
              "Driver=PSQL\r\n");
    // A key the section lacks goes before the blank lines that end it; a missing section is added.
    WriteIniString(Path, "INFORMATION", "Added", "1");
    // The new section goes to the end of the file, with a blank line before it.
    WriteIniString(Path, "Printing", "Copies", "2");
    EXPECT_EQ(Contents(),
              "; clinic settings\r\n[information]\r\nDATAPATH=D:\\New\\\r\nOther=kept\r\nAdded=1\r\n\r\n"
              "[Database]\r\nDriver=PSQL\r\n\r\n[Printing]\r\nCopies=2\r\n");
    fs::remove(Path);
    // With no file to follow, a new one is made with the names as passed and Windows line ends.
    WriteIniString(Path, "Information", "DataPath", "/data/");
    EXPECT_EQ(Contents(), "[Information]\r\nDataPath=/data/\r\n");
    EXPECT_FALSE(fs::exists(Path + ".tmp"));
}

TEST_F(IniFileTest, AByteOrderMarkIsKeptAndASecondWriteChangesNoByte) {
    struct Case {
        std::string Before, After;
    };
    // In the last case the first mark stays in front, the second becomes a line of its own and
    // gets a line end, then come a blank line and the new section.
    const std::vector<Case> cases = {
        {"\xEF\xBB\xBF[Information]\r\nDataPath=C:\\Old\\\r\n",
         "\xEF\xBB\xBF[Information]\r\nDataPath=D:\\\r\n"},
        {"\xEF\xBB\xBF", "\xEF\xBB\xBF[Information]\r\nDataPath=D:\\\r\n"},
        // Only the first mark is one; a second is text of the first line, and kept as it is.
        {"\xEF\xBB\xBF\xEF\xBB\xBF", "\xEF\xBB\xBF\xEF\xBB\xBF\r\n\r\n[Information]\r\nDataPath=D:\\\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Before);
        Put(c.Before);
        WriteIniString(Path, "Information", "DataPath", "D:\\");
        EXPECT_EQ(Contents(), c.After);
        // Other spellings of the same names must find the line already there. Taking them for new
        // ones would add a second section or key.
        WriteIniString(Path, "INFORMATION", "DATAPATH", "D:\\");
        EXPECT_EQ(Contents(), c.After);
        EXPECT_EQ(ReadIniString(Path, "Information", "DataPath", "(default)"), "D:\\");
    }
}

TEST_F(IniFileTest, EveryValueReadsBackAsWritten) {
    // These values would suffer from trimming, quote removal or being read as a comment or header
    // unless they are written with care. The last one is not valid UTF-8 and has to come back byte
    // for byte.
    for (const std::string value : {"", " ", "  lead", "trail\t", "\"", "\"\"", "\"quoted\"", "\"half", "a=b",
                                    "C:\\Data\\", ";not a comment", "[not a section]", "caf\xC3\xA9 \xFF"}) {
        SCOPED_TRACE(value);
        WriteIniString(Path, "Information", "DataPath", value);
        // The file stays in place through the loop, so each value also has to replace the one
        // before it.
        EXPECT_EQ(ReadIniString(Path, "information", "datapath", "(default)"), value);
    }
}

TEST_F(IniFileTest, WhatALineCannotHoldIsRefusedAndTheFileKept) {
    Put("[Information]\r\nDataPath=/data/\r\n");
    struct Case {
        // Named is text that the error message must contain.
        std::string Section, Key, Value, Named;
    };
    // Each of these would read back as something else: a line break ends the value, the key
    // "Data=Path" would split at its equals sign, a leading blank would be trimmed, a semicolon
    // starts a comment and a bracket closes the section name early.
    const std::vector<Case> cases = {
        {"Information", "DataPath", "two\nlines", "line break"},
        {"Information", "DataPath", "cr\r", "line break"},
        {"Information", "Data=Path", "x", "Data=Path"},
        {"Information", " DataPath", "x", " DataPath"},
        {"Information", "", "x", "key"},
        {"Information", ";DataPath", "x", ";DataPath"},
        {"Infor]mation", "DataPath", "x", "Infor]mation"},
        {"", "DataPath", "x", "section"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Section + "/" + c.Key);
        try {
            WriteIniString(Path, c.Section, c.Key, c.Value);
            ADD_FAILURE() << "written";
        } catch (const IniFileError& e) {
            EXPECT_NE(std::string(e.what()).find(Path), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.Named), std::string::npos) << e.what();
        }
        // The refusal must come before the file is touched, so its bytes are compared after every
        // case.
        EXPECT_EQ(Contents(), "[Information]\r\nDataPath=/data/\r\n");
    }
}

TEST_F(IniFileTest, AFileThatCannotBeReadOrWrittenIsAnErrorNamingIt) {
    fs::create_directories(Path);  // a folder where the file should be
    // Reading throws here, because the default is for a missing file, not for something that is
    // there and cannot be read.
    EXPECT_THROW(ReadIniString(Path, "Information", "DataPath", ""), IniFileError);
    try {
        WriteIniString(Path, "Information", "DataPath", "/x/");
        ADD_FAILURE() << "written";
    } catch (const IniFileError& e) {
        EXPECT_NE(std::string(e.what()).find("\"" + Path + "\""), std::string::npos) << e.what();
    }
    // A sibling name that was never created, so this shows that writing does not make missing
    // folders.
    const std::string inMissingFolder = Path + "-gone/KESTO2.INI";
    EXPECT_THROW(WriteIniString(inMissingFolder, "Information", "DataPath", "/x/"), IniFileError);
}

}  // namespace

namespace {

TEST_F(IniFileTest, OnlyARegularFileIsReadAndAFifoOrDeviceIsRefusedWithoutWaiting) {
    ASSERT_EQ(mkfifo(Path.c_str(), 0644), 0);  // nobody ever writes to it: a read would wait forever
    // /dev/zero would never end, and /dev/null would read as an empty file and quietly give the
    // default.
    for (const std::string& path : {Path, std::string("/dev/zero"), std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        try {
            ReadIniString(path, "Information", "DataPath", "");
            ADD_FAILURE() << "read";
        } catch (const IniFileError& e) {
            EXPECT_NE(std::string(e.what()).find("\"" + path + "\": it is not a regular file"),
                      std::string::npos)
                << e.what();
        }
    }
    // Writing reads the old lines first, so the FIFO is refused and stays a FIFO.
    EXPECT_THROW(WriteIniString(Path, "Information", "DataPath", "/x/"), IniFileError);
    // Shows that the write did not replace the pipe with an ordinary file.
    EXPECT_TRUE(fs::is_fifo(Path));
    // A link to a regular file is read through.
    const std::string real = Path + ".real";
    std::ofstream(real) << "[Information]\nDataPath=/linked/\n";
    const std::string link = Path + ".link";
    fs::create_symlink(real, link);
    EXPECT_EQ(ReadIniString(link, "Information", "DataPath", ""), "/linked/");
}

}  // namespace

namespace {

// The settings file is written by the subject file's writer: through a symbolic link (the link stays),
// keeping the file's mode and group, and with no temporary file left beside it.
TEST_F(IniFileTest, AWriteGoesThroughALinkAndKeepsTheFilesModeAndGroup) {
    const fs::path folder = fs::path(Path).parent_path();
    fs::create_directory(folder / "shared");
    const fs::path real = folder / "shared" / "KESTO2.INI";
    std::ofstream(real, std::ios::binary) << "[Information]\r\nDataPath=/old/\r\n";
    // Set explicitly, because the mode of a new file depends on the umask of the process.
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    // Only root can give a file to any group it likes, so the group is checked only when the test
    // runs as root.
    const bool root = geteuid() == 0;
    constexpr gid_t Clinicians = 54321;  // a group no account of the test machine is likely to have
    if (root) {
        ASSERT_EQ(chown(real.c_str(), 0, Clinicians), 0);
    }
    // The target is relative and counts from the link's own folder, not from the working
    // directory, so the writer has to resolve it that way.
    fs::create_symlink(fs::path("shared") / "KESTO2.INI", Path);

    WriteIniString(Path, "Information", "DataPath", "/new/");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(Path)));
    EXPECT_EQ(Contents(), "[Information]\r\nDataPath=/new/\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    // The mask drops the file type and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_gid, Clinicians);
    }
    // One entry is the real file and nothing else. The outer folder holds two, the link and
    // "shared", so no temporary file was left in either place.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "shared"), fs::directory_iterator()), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
}

// A value quoted in a message cannot act on the terminal nor flood it.
TEST(QuotedSettingTest, ControlCharactersAreEscapedAndLongValuesCut) {
    // Eighty characters still fit whole, and a million are cut to 80 with dots after the closing
    // quote. In the last case 79 x and two accented letters make 81 characters in 83 bytes, so the
    // first accented letter stays whole and the second is dropped.
    const struct {
        std::string Value, Quoted;
    } cases[] = {
        {"PSQL", "\"PSQL\""},
        {"\x1b[31mred\x1b[0m", "\"\\x1b[31mred\\x1b[0m\""},
        {"a\tb\r\nc\x7f\x01", "\"a\\tb\\r\\nc\\x7f\\x01\""},
        {std::string(80, 'x'), "\"" + std::string(80, 'x') + "\""},
        {std::string(1000000, 'x'), "\"" + std::string(80, 'x') + "\"..."},
        // Characters, not bytes, and never half a character.
        {std::string(79, 'x') + "\xC3\xA9\xC3\xA9", "\"" + std::string(79, 'x') + "\xC3\xA9\"..."},
    };
    // The failure text is cut to 100 bytes, so the million-character case cannot flood the test
    // log.
    for (const auto& c : cases) EXPECT_EQ(QuotedSetting(c.Value), c.Quoted) << c.Value.substr(0, 100);
}

}  // namespace
