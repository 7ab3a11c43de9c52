/*
 * Checks how ProgramFolder picks the folder the program writes to from ProgramFolderInputs. A set
 * home variable comes first, then a writable executable folder unless it lies in an installed
 * location, then the data home, which is created. Each test works inside a fresh folder made by
 * mkdtemp and removed afterwards.
 */
#include "storage/ProgramFolder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace vorlanex {
namespace {

namespace fs = std::filesystem;

class ProgramFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vorlanex-folder-XXXXXX";
        // mkdtemp fills in the six X's in place, so pattern then holds the path of the folder it
        // created.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
    }
    void TearDown() override { fs::remove_all(m_root); }

    fs::path m_root;
};

TEST_F(ProgramFolderTest, HomeVariableWinsOverEverything) {
    ProgramFolderInputs inputs;
    inputs.VorlanexHome = m_root / "home";
    inputs.ExecutableFolder = m_root;
    EXPECT_EQ(ProgramFolder(inputs), m_root / "home");
}

TEST_F(ProgramFolderTest, WritableExecutableFolder) {
    ProgramFolderInputs inputs;  // an empty VORLANEX_HOME counts as not set
    inputs.ExecutableFolder = m_root;
    EXPECT_EQ(ProgramFolder(inputs), m_root);
}

TEST_F(ProgramFolderTest, TheProcessGivesItsExecutableFolder) {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    ASSERT_FALSE(error);
    EXPECT_EQ(ProgramFolderInputs::FromProcess().ExecutableFolder, self.parent_path());
}

TEST_F(ProgramFolderTest, FallsBackToTheDataHomeAndCreatesIt) {
    const fs::path unusable = m_root / "no-such-folder";
    const fs::path dataHome = m_root / "data";
    const fs::path userDefault = m_root / "user" / ".local" / "share" / "vorlanex";
    struct Case {
        std::string xdg;
        fs::path expected;
    };
    // An absolute data home gets a vorlanex subfolder. An empty or relative one falls back to
    // .local/share/vorlanex under the home folder.
    const Case cases[] = {
        {dataHome.string(), dataHome / "vorlanex"},
        {"", userDefault},
        {"relative/data", userDefault},
    };
    for (const auto& c : cases) {
        ProgramFolderInputs inputs;
        inputs.XdgDataHome = c.xdg;
        inputs.Home = (m_root / "user").string();
        inputs.ExecutableFolder = unusable;
        const fs::path folder = ProgramFolder(inputs);
        EXPECT_EQ(folder, c.expected) << c.xdg;
        EXPECT_TRUE(fs::is_directory(folder)) << folder;
        // The fallback never creates the unusable executable folder.
        EXPECT_FALSE(fs::exists(unusable));
    }
}

// Installed, the program never writes beside its executable, even where it could (as root).
TEST_F(ProgramFolderTest, AnInstalledCopyNeverWritesBesideItsExecutable) {
    for (const char* installed : {"/usr/bin", "/usr/local/bin", "/opt/vorlanex/bin", "/bin"}) {
        ProgramFolderInputs inputs;
        inputs.XdgDataHome = (m_root / "data").string();
        inputs.ExecutableFolder = installed;
        EXPECT_EQ(ProgramFolder(inputs), m_root / "data" / "vorlanex") << installed;
    }
}

}  // namespace
}  // namespace vorlanex
