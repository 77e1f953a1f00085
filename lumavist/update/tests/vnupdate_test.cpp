/*
 * Runs UpdateComponent end to end against a loopback HTTP server, a virtual clock and a folder
 * tree made for each test. A test publishes a manifest and a setup with Serve, starts a component
 * with Run, makes one check with Check, then compares the requests the server saw, the file on
 * disk, the registry record and the numbered log lines. A check that downloads a setup just
 * records it; the offer comes from the next Run and Check, which find the record again. Run has to
 * come before Check, because it creates component_ and gives it the name and version.
 */
#include "update/vnupdate.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "loopback_http_server.h"
#include "platform/clock.h"
#include "platform/md5.h"
#include "platform/registry.h"
#include "platform/utf16.h"

namespace lumavist::update {
namespace {

namespace fs = std::filesystem;
using platform::RegistryStore;
using platform::RegRoot;
using testing_http::LoopbackHttpServer;
using testing_http::Route;

// The last part is the name that Run passes to init. The record is kept under that name, so
// changing one without the other makes the lookups below miss.
constexpr const char* kKey = "Software\\Varnoth\\vnupdate\\Lumavist";
// 2024-03-05 07:08:09 UTC.
constexpr std::int64_t kNow = 1709622489;

// Makes n bytes that depend on the seed alone, so a failing test sees the same data again.
// Unsigned arithmetic wraps by definition, and the shift by 16 takes the better mixed upper bits
// of the generator, whose low bits repeat quickly.
std::string Bytes(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  unsigned x = seed * 2654435761u + 1;
  for (auto& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  return s;
}

// Gives the digest in the text form that both the manifest and the registry record use, so one
// string serves as input and as expected value.
std::string Md5Text(const std::string& data) {
  return platform::Md5Hex(platform::Md5Of({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()}));
}

// Yields an empty string when the file cannot be opened, so comparing the result with a non-empty
// setup also fails for a missing file.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The values go in without XML escaping, so callers must pass text free of quotes, ampersands and
// angle brackets. The children string is the exception: it is markup placed inside the version
// element.
std::string ManifestXml(const std::string& ver, const std::string& md5, const std::string& setup,
                        const std::string& children = "") {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<version ver=\"" + ver + "\" md5=\"" + md5 + "\" setup=\"" +
         setup + "\">" + children + "</version>";
}

class UpdateCheck : public ::testing::Test {
 protected:
  // Process id and test name together keep parallel runs apart. Clearing the folder first matters
  // when an earlier process with the same id ended without TearDown. The log is seeded with old
  // text so that a test can see init replace it.
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("vnupdate_test_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "registry");
    ::setenv("VONDRA_HKCU_DIR", (root_ / "registry").c_str(), 1);
    fs::create_directories(root_ / "docs" / "Lumavist");
    std::ofstream(log_path()) << "left over from last time\n";
  }
  void TearDown() override {
    // The component has to go before the folder it works in is deleted. It also has to go before
    // the fixture's members are destroyed: asked_ and launched_ are declared after component_, so
    // they would die first while its callbacks still refer to them.
    component_.reset();
    fs::remove_all(root_);
  }

  fs::path log_path() const { return root_ / "docs" / "Lumavist" / "vnupdate.log"; }
  fs::path folder() const { return root_ / "data" / "vnupdate" / "Lumavist"; }

  // The callbacks capture the fixture, so confirm_ is read at the moment of the question and a
  // test can change the answer between two calls of execute. The launch callback starts nothing;
  // it notes the path and reports success.
  UpdateEnvironment Env() {
    UpdateEnvironment env;
    env.app_data_folder = root_ / "data";
    env.documents_folder = root_ / "docs";
    env.confirm_install = [this](const std::string& version, const fs::path& setup) {
      asked_.push_back(version + " " + setup.string());
      return confirm_;
    };
    env.launch = [this](const fs::path& setup) {
      launched_.push_back(setup);
      return true;
    };
    return env;
  }

  // A fresh run of the program: a new component, initialised.
  UpdateComponent& Run(const std::string& version = "4.12.3") {
    // Dropping the old component first means that two never work on the same log, folder and
    // record at once; a plain assignment would build the new one while the old one still lived.
    component_.reset();
    component_ = std::make_unique<UpdateComponent>(Env());
    component_->init("Lumavist", version);
    return *component_;
  }

  // One check against the server, waited for.
  void Check(const std::string& path = "/updates/manifest.xml") {
    component_->update(server_.url(path).c_str());
    // The assertions after a check read files, the registry and the log, so they need the check to
    // have ended.
    component_->wait_for_check();
  }

  // The route is a private copy whose body is overwritten here, so a test sets just the behaviour
  // it wants, such as drop_after, and passes the content separately.
  void Serve(const std::string& path, std::string body, Route route = {}) {
    route.body = std::move(body);
    server_.set(path, route);
  }

  std::string Log() const { return ReadFile(log_path()); }
  // Searching with both brackets keeps one number from matching inside another: 75 is looked up as
  // "(75): " and does not match a line that starts with "(175): ".
  bool Logged(int site) const { return Log().find("(" + std::to_string(site) + "): ") != std::string::npos; }

  fs::path root_;
  LoopbackHttpServer server_;
  platform::VirtualClock clock_{0, std::chrono::system_clock::time_point{std::chrono::seconds{kNow}}};
  // Declared after clock_, so it is destroyed first and the clock it was built on is still alive
  // at that moment.
  platform::ScopedClock use_clock_{clock_};
  std::unique_ptr<UpdateComponent> component_;
  bool confirm_ = true;
  std::vector<std::string> asked_;
  std::vector<fs::path> launched_;
};

TEST_F(UpdateCheck, NewerVersionIsDownloadedVerifiedRecordedAndOfferedOnTheNextRun) {
  const std::string setup = Bytes(200'000, 1);
  Serve("/updates/manifest.xml", ManifestXml("4.13.0", Md5Text(setup), "lumavist-4.13.0.run"));
  Serve("/updates/lumavist-4.13.0.run", setup);

  Run();
  EXPECT_EQ(Log(), "(692): vnupdate_init: Lumavist, 4.12.3\n");  // the old content is gone
  Check();

  const fs::path file = folder() / "lumavist-4.13.0.run";
  EXPECT_EQ(ReadFile(file), setup);
  // The mask strips everything but the permission bits, so the folder must be open to its owner
  // and to nobody else, mode 0700.
  EXPECT_EQ((fs::status(folder()).permissions() & fs::perms::all), fs::perms::owner_all);
  EXPECT_EQ(RegistryStore::GetString(RegRoot::CurrentUser, kKey, "version"), "4.13.0");
  EXPECT_EQ(RegistryStore::GetString(RegRoot::CurrentUser, kKey, "md5"), Md5Text(setup));
  EXPECT_EQ(RegistryStore::GetString(RegRoot::CurrentUser, kKey, "setup"), "lumavist-4.13.0.run");
  // The time is stored as a 32-bit value; kNow is below 4294967296, so the cast loses nothing.
  EXPECT_EQ(RegistryStore::GetDword(RegRoot::CurrentUser, kKey, "time"), static_cast<std::uint32_t>(kNow));

  const auto requests = server_.requests();
  // One request for the manifest and one for the setup. The empty range checked below shows that a
  // download with no partial file asks for the whole body.
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& r : requests) {
    EXPECT_EQ(r.user_agent, "vnupdate");
    EXPECT_EQ(r.cache_control, "no-cache");
    EXPECT_EQ(r.range, "");
  }
  const std::string url = server_.url("/updates/manifest.xml");
  const std::string setup_url = server_.url("/updates/lumavist-4.13.0.run");
  const std::string expected_log = "(692): vnupdate_init: Lumavist, 4.12.3\n"
                                   "(657): vnupdate_update: " + url + "\n"
                                   "(606): check_exist: clear all\n"
                                   "(390): update_url: url = " + url + ", curversion = 4.12.3\n"
                                   "(75): get_http_file: ok, url = " + url + "\n"
                                   "(544): update_url: whole setup, setup = lumavist-4.13.0.run, newver = 4.13.0\n"
                                   "(151): http_download_file: ok, file = " + file.string() + ", url = " + setup_url + "\n"
                                   "(324): download_file: finished\n";
  // Comparing the whole log fixes the order as well as the content: old records are looked at
  // first, then the manifest is fetched, then the setup, and the finishing line comes last.
  EXPECT_EQ(Log(), expected_log);

  // This run offers nothing yet; the next one finds the verified setup.
  PendingUpdate pending;
  component_->pending(&pending);
  EXPECT_EQ(pending.version[0], u'\0');

  clock_.Advance(3600'000);
  // The second run must find the first run's record and file. The unchanged count of setup
  // requests further down proves that the offer comes from disk.
  Run();
  Check();
  component_->pending(&pending);
  EXPECT_EQ(platform::FieldText(pending.version), u"4.13.0");
  EXPECT_EQ(platform::FieldText(pending.setup_path), platform::Utf8ToUtf16(file.string()));
  EXPECT_TRUE(Logged(619));
  EXPECT_TRUE(Logged(527));
  EXPECT_EQ(server_.requests_for("/updates/lumavist-4.13.0.run").size(), 1u);  // nothing downloaded again

  // The setup starts only after the user says yes; then the record is gone.
  confirm_ = false;
  // A refusal leaves the record in place, so the same offer can be accepted by the next call.
  // Acceptance launches the file and deletes the record, which is why the third call returns false
  // and launched_ stays at one entry.
  EXPECT_FALSE(component_->execute());
  EXPECT_TRUE(launched_.empty());
  EXPECT_TRUE(RegistryStore::KeyExists(RegRoot::CurrentUser, kKey));
  confirm_ = true;
  EXPECT_TRUE(component_->execute());
  ASSERT_EQ(launched_.size(), 1u);
  EXPECT_EQ(launched_[0], file);
  EXPECT_EQ(asked_.back(), "4.13.0 " + file.string());
  EXPECT_FALSE(RegistryStore::KeyExists(RegRoot::CurrentUser, kKey));
  EXPECT_TRUE(Logged(641));
  EXPECT_TRUE(Logged(646));
  EXPECT_FALSE(component_->execute());
  EXPECT_EQ(launched_.size(), 1u);
}

TEST_F(UpdateCheck, BrokenConnectionIsResumedFromWhereItStopped) {
  const std::string setup = Bytes(150'000, 2);
  Serve("/updates/manifest.xml", ManifestXml("4.13.0", Md5Text(setup), "s.run"));
  Route dropping;
  // The server breaks off once after 40,000 of 150,000 bytes. Offsets in a range header count from
  // zero, so the first missing byte is number 40000 and the second request asks for
  // "bytes=40000-". The final comparison shows that the two pieces join without gap or overlap.
  dropping.drop_after = 40'000;
  dropping.drop_times = 1;
  Serve("/updates/s.run", setup, dropping);

  Run();
  Check();
  const auto tries = server_.requests_for("/updates/s.run");
  ASSERT_EQ(tries.size(), 2u);
  EXPECT_EQ(tries[0].range, "");
  EXPECT_EQ(tries[1].range, "bytes=40000-");
  EXPECT_EQ(ReadFile(folder() / "s.run"), setup);
  EXPECT_EQ(RegistryStore::GetString(RegRoot::CurrentUser, kKey, "setup"), "s.run");
}

TEST_F(UpdateCheck, PartialFileOfAnEarlierRunIsContinuedThenChecked) {
  const std::string setup = Bytes(100'000, 3);
  Serve("/updates/manifest.xml", ManifestXml("4.13.0", Md5Text(setup), "s.run"));
  Serve("/updates/s.run", setup);
  fs::create_directories(folder());
  // Leaves the first 12,345 bytes with no registry record, as an interrupted run would. The size
  // of the file alone gives the resume offset, hence "bytes=12345-" and a single request.
  std::ofstream(folder() / "s.run", std::ios::binary) << setup.substr(0, 12'345);

  Run();
  Check();
  const auto tries = server_.requests_for("/updates/s.run");
  ASSERT_EQ(tries.size(), 1u);
  EXPECT_EQ(tries[0].range, "bytes=12345-");
  EXPECT_EQ(ReadFile(folder() / "s.run"), setup);
  EXPECT_TRUE(RegistryStore::KeyExists(RegRoot::CurrentUser, kKey));
}

TEST_F(UpdateCheck, ServerThatCannotContinueGetsOneFreshTransfer) {
  const std::string setup = Bytes(50'000, 4);
  Serve("/updates/manifest.xml", ManifestXml("4.13.0", Md5Text(setup), "s.run"));
  Route no_ranges;
  // The stale text is 30 bytes long, so the first request asks for "bytes=30-". This server does
  // not honour the range, so a second request without one follows, and its body has to replace the
  // old bytes rather than be appended to them.
  no_ranges.honour_range = false;
  Serve("/updates/s.run", setup, no_ranges);
  fs::create_directories(folder());
  std::ofstream(folder() / "s.run", std::ios::binary) << "stale bytes of some other file";

  Run();
  Check();
  const auto tries = server_.requests_for("/updates/s.run");
  ASSERT_EQ(tries.size(), 2u);
  EXPECT_EQ(tries[0].range, "bytes=30-");
  EXPECT_EQ(tries[1].range, "");
  EXPECT_EQ(ReadFile(folder() / "s.run"), setup);
  EXPECT_TRUE(RegistryStore::KeyExists(RegRoot::CurrentUser, kKey));
}

TEST_F(UpdateCheck, WrongDigestIsRefusedAndTheFileRemoved) {
  const std::string setup = Bytes(60'000, 5);
  // The manifest is well formed and the transfer succeeds; only the digest differs. A single
  // request shows that a mismatch is not retried, and the missing file shows that no later run can
  // resume from the bad bytes.
  Serve("/updates/manifest.xml", ManifestXml("4.13.0", Md5Text("something else"), "s.run"));
  Serve("/updates/s.run", setup);

  Run();
  Check();
  EXPECT_EQ(server_.requests_for("/updates/s.run").size(), 1u);
  EXPECT_FALSE(fs::exists(folder() / "s.run"));
  EXPECT_FALSE(RegistryStore::KeyExists(RegRoot::CurrentUser, kKey));
  EXPECT_NE(Log().find("(307): download_file: bad md5\n"), std::string::npos);
  EXPECT_FALSE(Logged(324));
}

TEST_F(UpdateCheck, ManifestNamesCannotWriteOutsideTheDownloadFolder) {
  const std::string setup = Bytes(30'000, 6);
  Serve("/updates/manifest.xml", ManifestXml("4.13.0", Md5Text(setup), "../../escape.run"));
  // The server resolves the dot segments; what it serves lands in the folder under the base name.
  Serve("/escape.run", setup);
  // Registered under the unresolved path as well, so the test does not depend on whether the
  // client folds the dot segments before sending the request.
  Serve("/updates/../../escape.run", setup);

  Run();
  Check();
  EXPECT_EQ(ReadFile(folder() / "escape.run"), setup);
  EXPECT_EQ(RegistryStore::GetString(RegRoot::CurrentUser, kKey, "setup"), "escape.run");
  for (const fs::path& outside : {root_ / "escape.run", root_ / "data" / "escape.run",
                                  root_ / "data" / "vnupdate" / "escape.run"})
    EXPECT_FALSE(fs::exists(outside)) << outside;

  // A name that reduces to nothing usable is refused before any transfer.
  RegistryStore::DeleteKey(RegRoot::CurrentUser, kKey);
  // The last part of this name is "..", which is a directory and not a file name. Site 301 is
  // logged and the manifest remains the only request.
  Serve("/updates/manifest.xml", ManifestXml("4.13.0", Md5Text(setup), "updates/.."));
  const auto before = server_.requests().size();
  Run();
  Check();
  EXPECT_EQ(server_.requests().size(), before + 1);  // the manifest only
  EXPECT_TRUE(Logged(301));
  EXPECT_FALSE(RegistryStore::KeyExists(RegRoot::CurrentUser, kKey));
}

TEST_F(UpdateCheck, UpdateSetupForTheInstalledVersionIsPreferred) {
  const std::string whole = Bytes(20'000, 7), from412 = Bytes(9'000, 8);
  // Version 4.12.3 fits the pattern 4.12.* and not 4.11.*, so the second entry wins over the whole
  // setup named on the root element. The digest recorded must be the one of the chosen entry, or
  // the next run would reject the file.
  const std::string children = "<u ver=\"4.11.*\" md5=\"" + Md5Text(whole) + "\" setup=\"from411.run\"/>" +
                               "<u ver=\"4.12.*\" md5=\"" + Md5Text(from412) + "\" setup=\"from412.run\"/>";
  Serve("/updates/manifest.xml", ManifestXml("4.13.0", Md5Text(whole), "whole.run", children));
  Serve("/updates/whole.run", whole);
  Serve("/updates/from412.run", from412);

  Run("4.12.3");
  Check();
  EXPECT_EQ(ReadFile(folder() / "from412.run"), from412);
  EXPECT_TRUE(server_.requests_for("/updates/whole.run").empty());
  EXPECT_NE(Log().find("(549): update_url: update setup, setup = from412.run, newver = 4.13.0\n"), std::string::npos);
  EXPECT_EQ(RegistryStore::GetString(RegRoot::CurrentUser, kKey, "md5"), Md5Text(from412));
}

TEST_F(UpdateCheck, BadManifestsAndResponsesEndTheCheckQuietly) {
  const std::string setup = Bytes(10'000, 9);
  const std::string md5 = Md5Text(setup);
  // The field site is the log number that must appear for the case, and downloads says whether the
  // setup is requested and recorded. The route carries only the server's behaviour; its body is
  // filled in from the manifest inside the loop.
  struct Case {
    const char* name;
    std::string current;
    std::string manifest;
    Route route;
    int site;
    bool downloads;
  };
  Route no_length;
  no_length.send_length = false;
  Route cut_short;
  // The manifest is far shorter than 100,000 bytes, so the body ends before the announced length
  // is reached and the response counts as failed.
  cut_short.announced_length = 100'000;
  Route huge;
  huge.announced_length = 1'000'000'000'000LL;
  Route not_found;
  not_found.status = 404;
  const Case cases[] = {
      {"digest of 31", "4.12.3", ManifestXml("4.13.0", md5.substr(1), "s.run"), {}, 468, false},
      {"same version", "4.12.300.5", ManifestXml("4.12.300.5", md5, "s.run"), {}, 473, false},
      {"older manifest", "4.12.300.5", ManifestXml("4.12.300", md5, "s.run"), {}, 473, false},
      {"newer build", "4.12.300.5", ManifestXml("4.12.301", md5, "s.run"), {}, 324, true},
      {"no version element", "4.12.3", "<versions/>", {}, 518, false},
      {"not xml", "4.12.3", "<<<", {}, 425, false},
      {"no content length", "4.12.3", ManifestXml("4.13", md5, "s.run"), no_length, 78, false},
      {"body cut short", "4.12.3", ManifestXml("4.13", md5, "s.run"), cut_short, 78, false},
      {"huge content length", "4.12.3", ManifestXml("4.13", md5, "s.run"), huge, 78, false},
      {"status 404", "4.12.3", ManifestXml("4.13", md5, "s.run"), not_found, 78, false},
  };
  Serve("/updates/s.run", setup);
  for (const Case& c : cases) {
    // Record and folder are cleared each time, since the case that downloads would otherwise leave
    // a finished setup for the cases after it. The server keeps counting across cases, so the
    // request count is compared with the one taken just before the run.
    RegistryStore::DeleteKey(RegRoot::CurrentUser, kKey);
    fs::remove_all(folder());
    Route route = c.route;
    route.body = c.manifest;
    server_.set("/updates/manifest.xml", route);
    const auto before = server_.requests_for("/updates/s.run").size();
    Run(c.current);
    Check();
    EXPECT_TRUE(Logged(c.site)) << c.name << "\n" << Log();
    EXPECT_EQ(server_.requests_for("/updates/s.run").size(), before + (c.downloads ? 1 : 0)) << c.name;
    EXPECT_EQ(RegistryStore::KeyExists(RegRoot::CurrentUser, kKey), c.downloads) << c.name;
  }
}

TEST_F(UpdateCheck, NoCheckWithoutAUsableAddressOrBeforeInit) {
  UpdateComponent idle(Env());
  idle.update(server_.url("/updates/manifest.xml").c_str());  // before init
  idle.wait_for_check();
  Run();
  component_->update(nullptr);
  component_->update("0");
  component_->update("0http://127.0.0.1/x");
  component_->wait_for_check();
  component_->update("manifest.xml");  // no '/': no base for the setups
  component_->wait_for_check();
  EXPECT_TRUE(server_.requests().empty());
  // The idle component leaves no line at all. A null address and the two that start with 0 are
  // logged and go no further, while the address without a slash passes the record check and fails
  // only when the setup base is needed.
  EXPECT_EQ(Log(), "(692): vnupdate_init: Lumavist, 4.12.3\n"
                   "(657): vnupdate_update: (null)\n"
                   "(657): vnupdate_update: 0\n"
                   "(657): vnupdate_update: 0http://127.0.0.1/x\n"
                   "(657): vnupdate_update: manifest.xml\n"
                   "(606): check_exist: clear all\n"
                   "(390): update_url: url = manifest.xml, curversion = 4.12.3\n"
                   "(404): update_url: error\n");

  // Names that cannot be a folder or key leave the component off.
  UpdateComponent bad(Env());
  for (const char* name : {"", "..", "a/b", "a\\b"}) {
    bad.init(name, "1.0");
    bad.update(server_.url("/updates/manifest.xml").c_str());
    bad.wait_for_check();
  }
  // The server's count covers the whole test, so this also confirms that none of the refused names
  // led to a request.
  EXPECT_TRUE(server_.requests().empty());
  // Plain HTTP to anything but loopback is refused before a connection is made.
  EXPECT_FALSE(UrlAllowed(UrlPolicy::SecureUpdates, "http://example.org/updates/manifest.xml"));
}

TEST_F(UpdateCheck, RecordAgeAndDigestDecideWhetherADownloadIsKept) {
  const std::string setup = Bytes(5'000, 10);
  fs::create_directories(folder());
  std::ofstream(folder() / "s.run", std::ios::binary) << setup;
  // Writes the four values a finished download leaves behind, so age, digest and file name can be
  // varied without a transfer.
  auto write_record = [&](std::int64_t time, const std::string& md5, const std::string& name) {
    RegistryStore::SetValue(RegRoot::CurrentUser, kKey, "version", platform::RegValue::String("4.13.0"));
    RegistryStore::SetValue(RegRoot::CurrentUser, kKey, "md5", platform::RegValue::String(md5));
    RegistryStore::SetValue(RegRoot::CurrentUser, kKey, "setup", platform::RegValue::String(name));
    RegistryStore::SetValue(RegRoot::CurrentUser, kKey, "time",
                            platform::RegValue::Dword(static_cast<std::uint32_t>(time)));
  };
  Run();
  std::string version;
  fs::path path;

  // The limit is 56 hours, 56 * 3600 = 201600 seconds, and it is exclusive: an age of 201599 is
  // kept and 201600 is dropped.
  write_record(kNow - 201'599, Md5Text(setup), "s.run");
  EXPECT_EQ(component_->check_exist(&version, &path), 1);
  EXPECT_EQ(version, "4.13.0");
  EXPECT_EQ(path, folder() / "s.run");

  // The record lies one day in the future, so its age is negative. Computed as an unsigned
  // difference it would wrap to a huge age and the record would be lost.
  write_record(kNow + 86'400, Md5Text(setup), "s.run");  // a clock set back later still counts
  EXPECT_EQ(component_->check_exist(&version, &path), 1);

  write_record(kNow - 201'600, Md5Text(setup), "s.run");  // 56 hours: forgotten, the file stays
  EXPECT_EQ(component_->check_exist(&version, &path), -1);
  EXPECT_FALSE(RegistryStore::KeyExists(RegRoot::CurrentUser, kKey));
  EXPECT_TRUE(fs::exists(folder() / "s.run"));

  // A record of a version not newer than the running one stays, unused.
  Run("4.13.0");
  write_record(kNow, Md5Text(setup), "s.run");
  EXPECT_EQ(component_->check_exist(&version, &path), -1);
  EXPECT_TRUE(RegistryStore::KeyExists(RegRoot::CurrentUser, kKey));

  // A record whose name is not a plain file name of the folder touches nothing.
  Run();
  std::ofstream(root_ / "data" / "victim", std::ios::binary) << "keep me";
  write_record(kNow, Md5Text("x"), "../victim");
  EXPECT_EQ(component_->check_exist(&version, &path), -1);
  EXPECT_FALSE(RegistryStore::KeyExists(RegRoot::CurrentUser, kKey));
  EXPECT_EQ(ReadFile(root_ / "data" / "victim"), "keep me");

  // A file that no longer matches its digest is deleted with the record.
  write_record(kNow, Md5Text("other"), "s.run");
  EXPECT_EQ(component_->check_exist(&version, &path), -1);
  EXPECT_FALSE(fs::exists(folder() / "s.run"));
  EXPECT_FALSE(RegistryStore::KeyExists(RegRoot::CurrentUser, kKey));
  EXPECT_NE(Log().find("(593): check_exist: check md5 failed, " + (folder() / "s.run").string() + "\n"),
            std::string::npos);
}

TEST_F(UpdateCheck, ReleaseCancelsARunningDownload) {
  const std::string setup = Bytes(500'000, 11);
  Serve("/updates/manifest.xml", ManifestXml("4.13.0", Md5Text(setup), "s.run"));
  Route held;
  // The server stops after 64 KiB of 500,000 bytes, so the transfer cannot finish by itself and
  // only a cancel can end it.
  held.hold_after = 64 * 1024;
  Serve("/updates/s.run", setup, held);

  Run();
  component_->update(server_.url("/updates/manifest.xml").c_str());
  // Wait until the transfer has begun, then shut down while the server holds it.
  ASSERT_TRUE(server_.wait_for_requests("/updates/s.run", 1));
  component_->release();  // returns once the transfer has ended
  EXPECT_FALSE(fs::exists(folder() / "s.run"));
  EXPECT_FALSE(RegistryStore::KeyExists(RegRoot::CurrentUser, kKey));
  // Lets the held response go only after the component has stopped; the other order could allow
  // the download to complete.
  server_.release();
}

}  // namespace
}  // namespace lumavist::update
