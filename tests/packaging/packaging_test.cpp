// The install rules and the Debian package: an install into a scratch DESTDIR and a .deb built with CPack,
// checked with the tools a desktop and Debian use (desktop-file-validate, appstreamcli,
// update-mime-database with gio, man, dpkg-deb).
#include "support/process_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string AppId = KESTO_APP_ID;
constexpr int IconSizes[] = {16, 32, 48, 64, 128, 256};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Width and height from a PNG's header chunk; {0, 0} when the file is no PNG.
std::pair<int, int> PngSize(const fs::path& file) {
    const std::string bytes = FileContents(file);
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        bytes.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    const auto be32 = [&bytes](std::size_t at) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
        return static_cast<int>(v);
    };
    return {be32(16), be32(20)};
}

// The package names of a Depends line: "a (>= 1), b" gives a and b.
std::set<std::string> PackageNames(const std::string& field) {
    std::set<std::string> names;
    std::istringstream in(field);
    for (std::string item; std::getline(in, item, ',');) {
        const std::size_t start = item.find_first_not_of(' ');
        if (start == std::string::npos) continue;
        names.insert(item.substr(start, item.find_first_of(" (", start) - start));
    }
    return names;
}

// Every regular file under root, as a path relative to it.
std::set<std::string> FilesUnder(const fs::path& root) {
    std::set<std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), root).string());
    return files;
}

class PackagingTest : public CliTest {
  protected:
    // The build's install rules, run into a scratch DESTDIR with the prefix a package uses.
    void SetUp() override {
        CliTest::SetUp();
        Root = Dir / "root";
        const ProcessRun install = Env({"DESTDIR=" + Root.string()}, KESTO_CMAKE_COMMAND,
                                       {"--install", KESTO_BINARY_DIR, "--prefix", "/usr"});
        ASSERT_EQ(install.Exit, 0) << install.Out << install.Err;
    }

    // Runs a program with extra environment variables (through env(1): no shell).
    ProcessRun Env(const std::vector<std::string>& variables, const std::string& program,
                   const std::vector<std::string>& args) const {
        std::vector<std::string> all = variables;
        all.push_back(program);
        all.insert(all.end(), args.begin(), args.end());
        return Exec("env", all);
    }

    fs::path Share() const { return Root / "usr/share"; }

    fs::path Root;
};

TEST_F(PackagingTest, InstallsBothProgramsAndTheDesktopFilesWhereTheDesktopLooks) {
    for (const char* program : {"kesto", "kesto-cli"}) {
        const fs::path path = Root / "usr/bin" / program;
        ASSERT_TRUE(fs::is_regular_file(path)) << path;
        EXPECT_NE(fs::status(path).permissions() & fs::perms::others_exec, fs::perms::none) << path;
    }
    for (const std::string& file : std::vector<std::string>{
             "applications/" + AppId + ".desktop", "mime/packages/" + AppId + ".xml",
             "metainfo/" + AppId + ".metainfo.xml", "icons/hicolor/scalable/apps/" + AppId + ".svg",
             std::string("man/man1/kesto.1.gz"), std::string("man/man1/kesto-cli.1.gz")})
        EXPECT_TRUE(fs::is_regular_file(Share() / file)) << file;
    EXPECT_TRUE(Contains(FileContents(Share() / "icons/hicolor/scalable/apps" / (AppId + ".svg")), "<svg"));
    for (const int size : IconSizes) {
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        const fs::path png = Share() / "icons/hicolor" / folder / "apps" / (AppId + ".png");
        EXPECT_EQ(PngSize(png), std::make_pair(size, size)) << png;
    }
}

TEST_F(PackagingTest, TheInstalledCommandLineToolRuns) {
    const ProcessRun installed = Exec((Root / "usr/bin/kesto-cli").string(), {"--help"});
    EXPECT_EQ(installed.Exit, 0) << installed.Err;
    EXPECT_EQ(installed.Out.rfind("kesto-cli: ", 0), 0u) << installed.Out;
    EXPECT_EQ(installed.Out, Cli({"--help"}).Out);
    // And it scores a subject file as the built one does.
    const std::string example = (Share() / "doc/kesto/examples/FormA_UnaidedAided.KSQ").string();
    const ProcessRun score = Exec((Root / "usr/bin/kesto-cli").string(), {"score", example});
    EXPECT_EQ(score.Exit, 0) << score.Err;
    EXPECT_EQ(score.Out, Cli({"score", example}).Out);
}

TEST_F(PackagingTest, DesktopEntryAndMetainfoValidateWithoutErrorsOrWarnings) {
    const fs::path desktop = Share() / "applications" / (AppId + ".desktop");
    const ProcessRun entry = Exec("desktop-file-validate", {desktop.string()});
    EXPECT_EQ(entry.Exit, 0) << entry.Out << entry.Err;
    EXPECT_EQ(entry.Out + entry.Err, "");  // hints included

    const std::vector<std::string> lines = Lines(FileContents(desktop));
    for (const std::string& expected :
         std::vector<std::string>{"Exec=kesto %f", "Icon=" + AppId, "MimeType=application/x-kesto-subject;",
                                  "Categories=Science;MedicalSoftware;", "Type=Application"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;

    const fs::path metainfo = Share() / "metainfo" / (AppId + ".metainfo.xml");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"validate", "--no-net", metainfo.string()},
          // The tree check also finds the desktop entry and the icons the metainfo points to.
          std::vector<std::string>{"validate-tree", "--no-net", Root.string()}}) {
        const ProcessRun run = Exec("appstreamcli", args);
        EXPECT_EQ(run.Exit, 0) << args[0] << "\n" << run.Out << run.Err;
        for (const std::string& line : Lines(run.Out + run.Err))
            EXPECT_FALSE(line.rfind("E:", 0) == 0 || line.rfind("W:", 0) == 0) << args[0] << ": " << line;
    }
    const std::string text = FileContents(metainfo);
    EXPECT_TRUE(Contains(text, "<id>" + AppId + "</id>")) << text;
    EXPECT_TRUE(Contains(text, "<release version=\"" KESTO_VERSION "\"")) << text;
    EXPECT_TRUE(Contains(text, "<launchable type=\"desktop-id\">" + AppId + ".desktop</launchable>")) << text;
}

TEST_F(PackagingTest, ASubjectFileIsRecognisedByItsSignatureEvenWithoutItsExtension) {
    const ProcessRun update = Exec("update-mime-database", {(Share() / "mime").string()});
    ASSERT_EQ(update.Exit, 0) << update.Err;

    const std::string subject = FileContents(Example("FormA_UnaidedAided.KSQ"));
    ASSERT_EQ(subject.compare(0, 6, "KESTO2"), 0);
    std::string otherSignature = subject;
    otherSignature[5] = '1';
    struct Case {
        const char* Name;
        std::string Bytes;
        bool Ours;
    } const cases[] = {
        {"subject", subject, true},              // no extension: the signature alone
        {"LINDGREN.KSQ", subject, true},         // the extension the program writes
        {"lindgren.ksq", subject, true},         // and in lower case
        {"old-version", otherSignature, false},  // "KESTO1" is not the signature
        {"notes.txt", "KESTO2 was the name of the program.\n", false},
    };
    const fs::path files = Dir / "files";
    fs::create_directories(files);
    fs::create_directories(Dir / "empty-data-home");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::ofstream(files / c.Name, std::ios::binary) << c.Bytes;
        // The scratch tree first, then the system's own types, as a desktop session would look them up.
        const ProcessRun info =
            Env({"XDG_DATA_DIRS=" + Share().string() + ":/usr/share",
                 "XDG_DATA_HOME=" + (Dir / "empty-data-home").string(), "GIO_USE_VFS=local"},
                "gio", {"info", "-a", "standard::content-type", (files / c.Name).string()});
        ASSERT_EQ(info.Exit, 0) << info.Err;
        EXPECT_EQ(Contains(info.Out, "standard::content-type: application/x-kesto-subject\n"), c.Ours)
            << info.Out;
    }
}

TEST_F(PackagingTest, ManPagesRenderWithoutWarningsAndListEveryCommandOfTheHelp) {
    std::string cliPage;
    for (const char* page : {"kesto.1.gz", "kesto-cli.1.gz"}) {
        SCOPED_TRACE(page);
        // MAN_DISABLE_SECCOMP: man-db's sandbox is refused inside some containers.
        const ProcessRun man = Env({"MANWIDTH=80", "MAN_DISABLE_SECCOMP=1"}, "man",
                                   {"--warnings", "-l", (Share() / "man/man1" / page).string()});
        EXPECT_EQ(man.Exit, 0);
        EXPECT_EQ(man.Err, "");  // groff's warnings
        EXPECT_TRUE(Contains(man.Out, "NAME")) << man.Out;
        if (std::string(page) == "kesto-cli.1.gz") cliPage = man.Out;
    }
    // Each command the tool lists ("  kesto-cli COMMAND ...") has its entry in the page.
    int commands = 0;
    for (const std::string& line : Lines(Cli({"--help"}).Out)) {
        const std::string lead = "  kesto-cli ";
        if (line.rfind(lead, 0) != 0) continue;
        const std::string name = line.substr(lead.size(), line.find(' ', lead.size()) - lead.size());
        EXPECT_TRUE(Contains(cliPage, "kesto-cli " + name + "\n")) << name << "\n" << cliPage;
        ++commands;
    }
    EXPECT_GE(commands, 7);
    for (const char* section : {"EXIT STATUS", "FILES", "SEE ALSO"}) EXPECT_TRUE(Contains(cliPage, section));
}

TEST_F(PackagingTest, TheDebianPackageHoldsTheInstallAndNamesWhatTheProgramsNeed) {
    const fs::path out = Dir / "package";
    // The programs are built already (the test depends on them): a Ninja generator has no preinstall
    // step, so CPack installs what is there instead of first running make over the whole build tree.
    const ProcessRun cpack = Exec(
        KESTO_CPACK_COMMAND, {"-G", "DEB", "--config", std::string(KESTO_BINARY_DIR) + "/CPackConfig.cmake",
                              "-B", out.string(), "-D", "CPACK_CMAKE_GENERATOR=Ninja"});
    ASSERT_EQ(cpack.Exit, 0) << cpack.Out << cpack.Err;
    std::string architecture = Exec("dpkg", {"--print-architecture"}).Out;
    architecture.erase(architecture.find_last_not_of('\n') + 1);
    const fs::path deb = out / ("kesto_" KESTO_VERSION "_" + architecture + ".deb");
    ASSERT_TRUE(fs::is_regular_file(deb)) << cpack.Out;

    const auto field = [&deb, this](const std::string& name) {
        std::string value = Exec("dpkg-deb", {"--field", deb.string(), name}).Out;
        value.erase(value.find_last_not_of('\n') + 1);
        return value;
    };
    EXPECT_EQ(field("Package"), "kesto");
    EXPECT_EQ(field("Version"), KESTO_VERSION);
    EXPECT_EQ(field("Architecture"), architecture);
    EXPECT_EQ(field("Recommends"), "libqt6sql6-psql");
    // Named by hand (a font and a plugin), then found by dpkg-shlibdeps in the programs.
    const std::set<std::string> depends = PackageNames(field("Depends"));
    for (const char* package : {"fonts-liberation", "libqt6sql6-sqlite", "libc6", "libstdc++6", "libqt6core6",
                                "libqt6gui6", "libqt6widgets6", "libqt6printsupport6", "libqt6sql6"})
        EXPECT_EQ(depends.count(package), 1u) << package << " in " << field("Depends");

    // The package holds exactly the files the install rules install.
    const ProcessRun list = Exec("dpkg-deb", {"--contents", deb.string()});
    ASSERT_EQ(list.Exit, 0) << list.Err;
    std::set<std::string> packaged;
    for (const std::string& line : Lines(list.Out)) {
        if (line.empty() || line[0] != '-') continue;  // regular files only
        packaged.insert(line.substr(line.find("./") + 2));
        EXPECT_TRUE(Contains(line, " root/root ")) << line;
    }
    EXPECT_EQ(packaged, FilesUnder(Root));

    // No maintainer scripts: Debian's triggers update the MIME, desktop and icon caches.
    const fs::path control = Dir / "control";
    ASSERT_EQ(Exec("dpkg-deb", {"--control", deb.string(), control.string()}).Exit, 0);
    EXPECT_EQ(FilesUnder(control), (std::set<std::string>{"control", "md5sums"}));
}

}  // namespace
