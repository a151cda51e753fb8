// Where the program keeps its files: beside itself in a folder it can write to, in the desktop's
// folders when it is installed.

#include "platform/files/folders.h"
#include "support/wavfiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace {

namespace fs = std::filesystem;

// Sets or clears an environment variable for one scope.
class EnvVar {
public:
    // The old value is copied into a string before the environment is changed, because the pointer
    // from getenv may no longer be good after setenv or unsetenv. A nullopt value clears the
    // variable instead of setting it.
    EnvVar(const char* name, std::optional<std::string> value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    // A variable that did not exist before is removed again, not left behind as an empty one,
    // since the two can mean different things to the code that reads it.
    ~EnvVar()
    {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

void Touch(const std::string& path)
{
    // Parents are made first because the tests name files several levels below folders that do not
    // exist yet, and folders already there are no error.
    fs::create_directories(fs::path(path).parent_path());
    testsupport::WriteBytes(path, {});
}

TEST(ProgramFolders, ACopyInAWritableFolderKeepsEverythingBesideIt)
{
    testsupport::TempDir root;
    const std::string app = root.path("portable/");
    Touch(app + "help/index.html");
    // Even with the share folder of an installation above it, help pages beside it make it a copy.
    Touch(root.path("share/norvane/help/index.html"));
    const platform::ProgramFolders f = platform::FindProgramFolders(app);
    EXPECT_TRUE(f.Beside);
    EXPECT_EQ(f.Records, app + "Records/");
    EXPECT_EQ(f.Settings, app + "Settings.ini");
    EXPECT_EQ(f.ErrorLog, app + "Error.log");
    EXPECT_EQ(f.Help, app + "help/index.html");
}

TEST(ProgramFolders, AnInstalledProgramUsesTheDesktopsFolders)
{
    testsupport::TempDir root;
    const std::string home = root.path("home");
    const std::string bin = root.path("usr/bin/");
    // The program's folder exists but has no help pages beside it; they lie in ../share, which is
    // what tells this layout from the copy in the test above.
    fs::create_directories(bin);
    Touch(root.path("usr/share/norvane/help/index.html"));
    struct Case {
        const char* what;
        // nullopt runs the case with the variable unset.
        std::optional<std::string> configHome, stateHome;
        const char* userDirs; // the user-dirs file in the configuration folder, or none
        std::string records, settings, log;
    } cases[] = {
        {"no XDG variables", {}, {}, nullptr, home + "/Music/Norvane/", home + "/.config/norvane/Settings.ini",
         home + "/.local/state/norvane/Error.log"},
        {"XDG folders set", root.path("cfg"), root.path("st"), nullptr, home + "/Music/Norvane/",
         root.path("cfg/norvane/Settings.ini"), root.path("st/norvane/Error.log")},
        {"relative XDG folders are ignored", "cfg", "st", nullptr, home + "/Music/Norvane/",
         home + "/.config/norvane/Settings.ini", home + "/.local/state/norvane/Error.log"},
        {"a music folder below home", {}, {}, "# written by xdg-user-dirs-update\nXDG_MUSIC_DIR=\"$HOME/Музыка\"\n",
         home + "/Музыка/Norvane/", home + "/.config/norvane/Settings.ini", home + "/.local/state/norvane/Error.log"},
        {"an absolute music folder", root.path("cfg"), {}, "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_MUSIC_DIR=\"/srv/audio/\"\n",
         "/srv/audio/Norvane/", root.path("cfg/norvane/Settings.ini"), home + "/.local/state/norvane/Error.log"},
        {"a relative music folder is ignored", {}, {}, "XDG_MUSIC_DIR=\"Music2\"\n", home + "/Music/Norvane/",
         home + "/.config/norvane/Settings.ini", home + "/.local/state/norvane/Error.log"},
    };
    for (const Case& c : cases) {
        // A user-dirs file written by one case would otherwise decide the music folder of the
        // next. Cases without such a file therefore run with a home folder that does not exist.
        fs::remove_all(home);
        fs::remove_all(root.path("cfg"));
        EnvVar homeVar("HOME", home);
        EnvVar config("XDG_CONFIG_HOME", c.configHome);
        EnvVar state("XDG_STATE_HOME", c.stateHome);
        if (c.userDirs) {
            // The file goes where the case's own configuration folder is: cfg/user-dirs.dirs for
            // the absolute music folder, home/.config/user-dirs.dirs for the one below home.
            const std::string configDir = c.configHome ? *c.configHome : home + "/.config";
            fs::create_directories(configDir);
            const std::string text = c.userDirs;
            testsupport::WriteBytes(configDir + "/user-dirs.dirs", testsupport::Bytes(text.begin(), text.end()));
        }
        const platform::ProgramFolders f = platform::FindProgramFolders(bin);
        EXPECT_FALSE(f.Beside) << c.what;
        EXPECT_EQ(f.Records, c.records) << c.what;
        EXPECT_EQ(f.Settings, c.settings) << c.what;
        EXPECT_EQ(f.ErrorLog, c.log) << c.what;
        // The path is compared as text, so the ".." must stay in it unresolved.
        EXPECT_EQ(f.Help, bin + "../share/norvane/help/index.html") << c.what;
    }
}

TEST(ProgramFolders, ForceDirectoriesCreatesEveryMissingParent)
{
    testsupport::TempDir root;
    EXPECT_TRUE(platform::ForceDirectories(root.path("a/b/Norvane/")));
    EXPECT_TRUE(fs::is_directory(root.path("a/b/Norvane")));
    EXPECT_TRUE(platform::ForceDirectories(root.path("a/b"))); // already there
    Touch(root.path("file"));
    // A regular file stands where a parent folder is needed, and the failure must come back as
    // false, not as an exception.
    EXPECT_FALSE(platform::ForceDirectories(root.path("file/sub")));
}

} // namespace
