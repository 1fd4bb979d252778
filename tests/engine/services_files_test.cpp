// FileUtils: safe names, the resource and writable folders and how they are chosen, reads and atomic writes.
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

#include "engine/FileUtils.h"
#include "services_fixture.h"

using engine::FileUtils;

namespace {

// FileUtils is a singleton, so a folder set by one test would still be set in the next. The
// fixture therefore remembers both folders before a test and puts them back afterwards.
class FileUtilsTest : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        savedResources = files().resourceDir();
        savedWritable = files().writableDir();
    }
    void TearDown() override {
        // The singleton may still point into `dir` here, so both folders are restored before the
        // base class deletes it.
        files().setResourceDir(savedResources);
        files().setWritableDir(savedWritable);
        ServicesTest::TearDown();
    }
    FileUtils& files() { return FileUtils::getInstance(); }
    std::string savedResources, savedWritable;
};

TEST_F(FileUtilsTest, onlyNamesThatStayInsideTheirFolderAreSafe) {
    struct Case {
        const char* name;
        bool safe;
    };
    // The check works on whole path parts: "..picture.png" passes because the part is longer than
    // "..", while "figures/.." fails. Empty parts ("a//b", "dir/"), single dots and backslashes
    // are refused too, even where the path would not leave its folder.
    const Case cases[] = {
        {"picture.png", true},       {"figures/a b.jpg", true},  {"..picture.png", true},
        {"", false},                 {"/etc/passwd", false},      {"../settings.db", false},
        {"figures/../../x", false},  {"figures/..", false},       {".", false},
        {"a//b", false},             {"dir/", false},             {"a\\..\\b", false},
        {"./a", false},
    };
    for (const Case& c : cases) EXPECT_EQ(FileUtils::isSafeRelativeName(c.name), c.safe) << c.name;
    // The length 3 is passed because a string built from the bare literal would end at the NUL and
    // be just "a".
    EXPECT_FALSE(FileUtils::isSafeRelativeName(std::string("a\0b", 3)));
}

TEST_F(FileUtilsTest, namesAreLookedUpInTheResourceFolderAndAbsolutePathsStay) {
    files().setResourceDir(dir.string());  // no slash: one is added
    EXPECT_EQ(files().resourceDir(), dir.string() + "/");
    EXPECT_EQ(files().fullPath("level/chap1.txt"), dir.string() + "/level/chap1.txt");
    EXPECT_EQ(files().fullPath("/tmp/x.png"), "/tmp/x.png");

    std::filesystem::create_directories(dir / "level");
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the checks below look at it.
    std::ofstream(dir / "level" / "chap1.txt") << "hello";
    EXPECT_TRUE(files().fileExists("level/chap1.txt"));
    EXPECT_FALSE(files().fileExists("level"));  // a folder is not a file
    EXPECT_FALSE(files().fileExists("level/chap2.txt"));
    bool ok = false;
    EXPECT_EQ(files().readText("level/chap1.txt", &ok), "hello");
    EXPECT_TRUE(ok);
}

TEST_F(FileUtilsTest, anUnnamedResourceFolderIsSoughtBesideTheProgramThenInItsPrefixThenInTheConfiguredOne) {
    const std::string app = FileUtils::appName();
    // Debian's games layout: the program in games/, its data in share/games/<app>.
    std::vector<std::string> dirs = FileUtils::installedResourceCandidates("/opt/game/games/");
    ASSERT_EQ(dirs.size(), 4u);
    EXPECT_EQ(dirs[0], "/opt/game/games/Resources/");
    EXPECT_EQ(dirs[1], "/opt/game/games/../share/games/" + app + "/");
    EXPECT_EQ(dirs[2], "/opt/game/games/../share/" + app + "/");
    EXPECT_EQ(dirs[3].front(), '/');
    EXPECT_EQ(dirs[3].substr(dirs[3].size() - app.size() - 14), "/share/games/" + app + "/");
}

TEST_F(FileUtilsTest, aResourceNameThatClimbsOutOfTheResourceFolderReadsAsMissing) {
    std::filesystem::create_directories(dir / "res");
    // The file really exists one level above the resource folder, so "../secret.txt" would find it
    // if the name were merely joined on. An empty result therefore comes from the refusal, not
    // from a missing file.
    std::ofstream(path("secret.txt")) << "outside";
    files().setResourceDir(path("res"));
    LogCapture logs;
    for (const char* name : {"../secret.txt", "figures/../../secret.txt", "..\\secret.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(files().fullPath(name), "");
        EXPECT_FALSE(files().fileExists(name));
        // Starts as true, so the check below fails unless readText itself clears it.
        bool ok = true;
        EXPECT_EQ(files().readText(name, &ok), "");
        EXPECT_FALSE(ok);
    }
    // A lower bound: each of the three names passes through several calls, and how many of them
    // log is left open.
    EXPECT_GE(logs.count("leaves the resource folder"), 3);
    EXPECT_EQ(files().fullPath("..hidden/a.png"), path("res") + "/..hidden/a.png");  // only ".." itself climbs
}

TEST_F(FileUtilsTest, readingAMissingFileGivesNothingAndSaysSo) {
    // A failed read and an empty file both give an empty result, so only `ok` tells them apart. It
    // is set to the opposite of the expected value before each read, to prove that the call writes
    // it.
    bool ok = true;
    EXPECT_TRUE(files().readBytes(path("missing.bin"), &ok).empty());
    EXPECT_FALSE(ok);
    ok = true;
    EXPECT_EQ(files().readText(dir.string(), &ok), "");  // a folder cannot be read as a file
    EXPECT_FALSE(ok);
    ok = false;
    std::ofstream(path("empty.txt"));
    EXPECT_TRUE(files().readBytes(path("empty.txt"), &ok).empty());
    EXPECT_TRUE(ok);
}

TEST_F(FileUtilsTest, atomicWritesCreateFoldersReplaceWholeFilesAndLeaveNoTemporaries) {
    // Neither "deep" nor "er" exists yet, so the write has to make both.
    std::string target = path("deep/er/file.bin");
    std::vector<unsigned char> big(300000);
    // The cast keeps the low byte: i = 9 gives 279, stored as 23. As 31 is odd, each run of 256
    // bytes holds every byte value, including NUL and newline.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<unsigned char>(i * 31);
    ASSERT_TRUE(files().writeFileAtomically(target, big.data(), big.size()));
    EXPECT_EQ(files().readBytes(target), big);

    // Three bytes now replace 300000, so any old tail left behind would show. The array has no
    // terminator, so `sizeof` is 3, and the NUL inside must survive.
    const char small[] = {'a', '\0', 'b'};
    ASSERT_TRUE(files().writeFileAtomically(target, small, sizeof small));
    EXPECT_EQ(files().readText(target), std::string(small, sizeof small));

    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir / "deep" / "er")) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1);

    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    // The mask drops the file type bits. Temporary files made by mkstemp start as 0600, and a
    // rename keeps the mode, so readable permissions have to be set on purpose.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(FileUtilsTest, anAtomicWriteThatCannotHappenLeavesTheOldFile) {
    std::ofstream(path("blocker")) << "a file where a folder is needed";
    LogCapture logs;
    // "blocker" is a plain file, so the folder needed for x.txt cannot be made.
    EXPECT_FALSE(files().writeFileAtomically(path("blocker/x.txt"), "x", 1));
    // A path ending in a slash leaves no file name to write to.
    EXPECT_FALSE(files().writeFileAtomically(path("dirname/"), "x", 1));
    EXPECT_EQ(files().readText(path("blocker")), "a file where a folder is needed");
}

TEST_F(FileUtilsTest, theWritableFolderFollowsXdgDataHomeAndIsCreatedOnDemand) {
    const char* old = getenv("XDG_DATA_HOME");
    // Copied because setenv may invalidate the pointer that getenv returned; afterwards `old` only
    // tells whether the variable was set.
    std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", path("xdg").c_str(), 1);
    // Comes after setenv, so that the default is worked out from the new value.
    files().setWritableDir("");  // back to the default
    EXPECT_EQ(files().writableDir(), path("xdg") + "/" + engine::FileUtils::appName() + "/");
    EXPECT_TRUE(std::filesystem::is_directory(path("xdg/") + engine::FileUtils::appName()));
    // The checks above are EXPECT, not ASSERT, so a failed one does not leave the test before the
    // variable is restored.
    if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");

    files().setWritableDir(path("data"));
    EXPECT_EQ(files().writableDir(), path("data") + "/");
    EXPECT_TRUE(std::filesystem::is_directory(path("data")));
    EXPECT_EQ(files().writablePath("ad_12.jpg"), path("data") + "/ad_12.jpg");
    EXPECT_EQ(files().writablePath("../ad_12.jpg"), "");
}

TEST_F(FileUtilsTest, relativeFoldersAreTakenFromTheWorkingFolderSoTheirFilesAreFoundAgain) {
    // `--data-dir data` and `--resources res` given on the command line, run from `dir`.
    std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    files().setWritableDir("./data");
    files().setResourceDir("res");
    // The working folder belongs to the whole process. Going back before the checks also proves
    // that the folders were made absolute when set: a stored "./data" would now lead somewhere
    // else.
    std::filesystem::current_path(cwd);

    EXPECT_EQ(files().writableDir(), path("data") + "/");
    EXPECT_EQ(files().resourceDir(), path("res") + "/");
    // A file kept in the writable folder is there for the next look, not sought among resources.
    const std::string kept = files().writablePath("device-id.txt");
    ASSERT_TRUE(files().writeFileAtomically(kept, "id\n", 3));
    EXPECT_TRUE(files().fileExists(kept));
    EXPECT_EQ(files().readText(kept), "id\n");
}

TEST_F(FileUtilsTest, createDirectoriesMakesEveryLevelAndRefusesAFileInTheWay) {
    EXPECT_TRUE(files().createDirectories(path("a/b/c")));
    EXPECT_TRUE(std::filesystem::is_directory(path("a/b/c")));
    EXPECT_TRUE(files().createDirectories(path("a/b/c/")));  // already there
    std::ofstream(path("a/file")) << "x";
    // "a/file" is a plain file, so nothing can be created below it.
    EXPECT_FALSE(files().createDirectories(path("a/file/d")));
}

}  // namespace

TEST(FileUtilsNames, theResourceVariableIsNamedAfterTheProgram) {
    // The program name is static and outlives this test, which has no fixture to restore it, so it
    // is saved here and set again at the end.
    const std::string saved = FileUtils::appName();
    const struct {
        const char* program;
        const char* variable;
    } cases[] = {
        {"glimzo", "GLIMZO_RESOURCES"},
        {"word-game", "WORD_GAME_RESOURCES"},
        {"frame.bench2", "FRAME_BENCH2_RESOURCES"},
    };
    // Letters become upper case, '-' and '.' become '_', digits stay, and "_RESOURCES" is
    // appended.
    for (const auto& c : cases) {
        FileUtils::setAppName(c.program);
        EXPECT_EQ(FileUtils::resourcesVariable(), c.variable) << c.program;
    }
    FileUtils::setAppName(saved);
}
