// The browser's settings and cache folder, and the per-user settings files beside them.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "browse/browsing.h"
#include "settings/profile.h"
#include "settings/user_folders.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace fs = std::filesystem;
using namespace lumavist::browse;

namespace {

// Runs BrowserInit and SettingsFilePath against a temporary folder and checks both the values they
// return and the folders they leave on disk. Three environment variables are pointed below that
// folder first, so the profile, data and cache paths resolve there. The profile values have to be
// written before BrowserInit reads them.
class TempDir : public testsupport::TempDir {
 public:
  TempDir() : testsupport::TempDir("browse-test") {}
};
using testsupport::ScopedEnv;
using lumavist::settings::SettingsFilePath;

TEST(Folders, BrowserCacheAndSettingsFilesLiveInTheUserFolders) {
  TempDir dir;
  ScopedEnv hkcu("VONDRA_HKCU_DIR", (dir.path() / "reg").string());
  ScopedEnv data("XDG_DATA_HOME", (dir.path() / "data").string());
  ScopedEnv cache("XDG_CACHE_HOME", (dir.path() / "cache").string());
  const lumavist::settings::Profile profile("Software\\Varnoth\\Lumavist\\Lumavist");
  ASSERT_TRUE(profile.WriteInt("browse", "sortby", 3));
  ASSERT_TRUE(profile.WriteInt("browse", "bLargemode", 0));

  const BrowserSettings b = BrowserInit(profile, "Varnoth");
  EXPECT_EQ(b.sortBy, 3);
  // Nothing was written for the sort mode, so 0 is what an absent value gives.
  EXPECT_EQ(b.sortMode, 0);
  EXPECT_FALSE(b.largeMode);
  EXPECT_EQ(b.cacheFolder, dir.path() / "cache" / "Varnoth" / "cache");
  struct stat st {};
  ASSERT_EQ(stat(b.cacheFolder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A name that would climb out of the cache folder gives an empty path instead of a folder
  // elsewhere.
  EXPECT_TRUE(BrowserInit(profile, "../x").cacheFolder.empty());

  EXPECT_EQ(SettingsFilePath("Varnoth", "Lumavist", "/opt/x/bin/lumavist", ".grid"),
            dir.path() / "data" / "Varnoth" / "Lumavist" / "lumavist.grid");
  EXPECT_TRUE(fs::is_directory(dir.path() / "data" / "Varnoth" / "Lumavist"));
  // A separator inside a name is refused in the same way.
  EXPECT_TRUE(SettingsFilePath("Var/noth", "Lumavist", "/opt/x/bin/lumavist", ".grid").empty());
}

}  // namespace
