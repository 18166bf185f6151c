// Output files that appear only when complete, with an unnamed temporary and with the hidden named one
// used where the file system has no unnamed files; and telling whether two outputs are the same file.
#include "system/atomic_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "system/failure.h"

namespace glimmora::system {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

mode_t mode_of(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Every entry of a folder, hidden ones included: name -> content ("<other>" for what is not a file).
std::map<std::string, std::string> entries(const fs::path& folder) {
  std::map<std::string, std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    found[entry.path().filename().string()] =
        entry.is_regular_file() && !entry.is_symlink() ? read_file(entry.path()) : "<other>";
  }
  return found;
}

int exit_code_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const Failure& failure) {
    return failure.exit_code();
  }
  return 0;
}

// Each test runs with both kinds of temporary.
class AtomicFileTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "glimmora-atomic-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string at(const std::string& name) const { return (dir_ / name).string(); }
  AtomicFile::Options options(bool replace) const { return {.replace = replace, .unnamed = GetParam()}; }

  fs::path dir_;
};

TEST_P(AtomicFileTest, AppearsOnlyOnCommitWithThePermissionsTheUmaskAllows) {
  const mode_t saved = ::umask(027);
  {
    AtomicFile file(at("out.bin"), options(false));
    // Unnamed where the file system has them (it has here: the folder is on the test machine's disk).
    if (GetParam()) {
      EXPECT_TRUE(file.unnamed());
    }
    std::fputs("data", file.file());
    if (file.unnamed()) {
      EXPECT_TRUE(entries(dir_).empty()) << "an unnamed temporary shows no name";
    } else {
      EXPECT_EQ(fs::path(file.temp_path()).parent_path(), dir_);
      EXPECT_EQ(fs::path(file.temp_path()).filename().string().substr(0, 9), ".out.bin.");
      EXPECT_EQ(entries(dir_).size(), 1u);
    }
    file.commit();
  }
  ::umask(saved);
  EXPECT_EQ(entries(dir_), (std::map<std::string, std::string>{{"out.bin", "data"}}));
  EXPECT_EQ(mode_of(at("out.bin")), 0640u);
}

TEST_P(AtomicFileTest, NothingIsLeftWithoutACommit) {
  {
    AtomicFile file(at("a.bin"), options(true));
    std::fputs("data", file.file());
    file.discard();
    EXPECT_EQ(file.file(), nullptr);
  }
  {
    AtomicFile file(at("b.bin"), options(true));
    std::fputs("data", file.file());
  }
  EXPECT_TRUE(entries(dir_).empty());
}

TEST_P(AtomicFileTest, ReplacingKeepsTheOldPermissions) {
  for (const mode_t mode : {0600u, 0640u, 0444u}) {
    SCOPED_TRACE(mode);
    write_file(at("kept.bin"), "old");
    ASSERT_EQ(::chmod(at("kept.bin").c_str(), mode), 0);
    AtomicFile file(at("kept.bin"), options(true));
    std::fputs("new", file.file());
    file.commit();
    EXPECT_EQ(read_file(at("kept.bin")), "new");
    EXPECT_EQ(mode_of(at("kept.bin")), mode);
    EXPECT_EQ(entries(dir_).size(), 1u);
    fs::remove(at("kept.bin"));
  }
}

TEST_P(AtomicFileTest, WithoutReplacingAnExistingFileIsLeftAlone) {
  write_file(at("taken.bin"), "first");
  try {
    AtomicFile file(at("taken.bin"), options(false));
    ADD_FAILURE() << "an existing file was accepted";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.exit_code(), kExitCantCreate);
    EXPECT_NE(std::string(failure.what()).find("'" + at("taken.bin") + "' already exists; use --force"),
              std::string::npos)
        << failure.what();
  }

  // A file that appears while the temporary is being written wins as well.
  AtomicFile file(at("late.bin"), options(false));
  std::fputs("second", file.file());
  write_file(at("late.bin"), "first");
  try {
    file.commit();
    ADD_FAILURE() << "commit replaced a file that appeared meanwhile";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.exit_code(), kExitCantCreate);
    EXPECT_NE(std::string(failure.what()).find("already exists"), std::string::npos) << failure.what();
  }
  EXPECT_EQ(entries(dir_),
            (std::map<std::string, std::string>{{"taken.bin", "first"}, {"late.bin", "first"}}));
}

TEST_P(AtomicFileTest, OnlyARegularFileIsEverReplaced) {
  fs::create_directory(at("folder.bin"));
  ASSERT_EQ(::mkfifo(at("pipe.bin").c_str(), 0600), 0);
  fs::create_symlink("/dev/null", at("device.bin"));
  const auto before = entries(dir_);
  for (const char* name : {"folder.bin", "pipe.bin", "device.bin"}) {
    for (const bool replace : {false, true}) {
      SCOPED_TRACE(std::string(name) + (replace ? " replacing" : ""));
      try {
        AtomicFile file(at(name), options(replace));
        ADD_FAILURE() << "accepted";
      } catch (const Failure& failure) {
        EXPECT_EQ(failure.exit_code(), kExitCantCreate);
        EXPECT_NE(std::string(failure.what()).find("not a regular file"), std::string::npos)
            << failure.what();
      }
    }
  }
  // One that turns into something else while the file is written is not replaced either.
  AtomicFile file(at("turns.bin"), options(true));
  std::fputs("data", file.file());
  ASSERT_EQ(::mkfifo(at("turns.bin").c_str(), 0600), 0);
  EXPECT_EQ(exit_code_of([&] { file.commit(); }), kExitCantCreate);
  auto after = entries(dir_);
  EXPECT_EQ(after.erase("turns.bin"), 1u);
  EXPECT_EQ(after, before);
  EXPECT_TRUE(fs::is_fifo(at("turns.bin")));
}

TEST_P(AtomicFileTest, NamesUpToTheLongestTheFolderTakes) {
  const std::size_t longest = longest_name(dir_.string());
  for (const std::size_t length : {longest - 8, longest - 1, longest}) {
    for (const bool replace : {false, true}) {
      SCOPED_TRACE(std::to_string(length) + (replace ? " replacing" : ""));
      const std::string name = std::string(length - 4, 'n') + ".gif";
      if (replace) write_file(at(name), "old");
      AtomicFile file(at(name), options(replace));
      std::fputs("data", file.file());
      file.commit();
      EXPECT_EQ(entries(dir_), (std::map<std::string, std::string>{{name, "data"}}));
      fs::remove(at(name));
    }
  }
  EXPECT_EQ(exit_code_of([&] { AtomicFile(at(std::string(longest + 1, 'n')), options(true)).commit(); }),
            kExitCantCreate);
  EXPECT_TRUE(entries(dir_).empty());
}

std::string temporary_kind(const ::testing::TestParamInfo<bool>& param) {
  return param.param ? "Unnamed" : "Named";
}
INSTANTIATE_TEST_SUITE_P(Temporaries, AtomicFileTest, ::testing::Values(true, false), temporary_kind);

// The process that writes an unnamed temporary is killed outright: the file goes with it.
TEST(AtomicFileKilled, AnUnnamedTemporaryGoesWithAProcessKilledOutright) {
  std::string folder = (fs::temp_directory_path() / "glimmora-killed-XXXXXX").string();
  ASSERT_NE(::mkdtemp(folder.data()), nullptr);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    AtomicFile file(folder + "/out.bin", true);
    if (!file.unnamed()) ::_exit(2);
    const std::string data(1 << 20, 'x');
    std::fwrite(data.data(), 1, data.size(), file.file());
    std::fflush(file.file());
    [[maybe_unused]] const ssize_t n = ::write(ready[1], "r", 1);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the child did not get an unnamed temporary";
  ::close(ready[0]);
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_TRUE(fs::is_empty(folder));
  fs::remove_all(folder);
}

// A hidden temporary outlives a writer killed outright where the file system has no unnamed files (and
// for a moment when a --force replacement gives the complete file its hidden name): the next writer of
// the same file removes it first, and nothing else.
TEST(AtomicFileKilled, TheNextWriterRemovesWhatAKilledOneLeft) {
  std::string folder = (fs::temp_directory_path() / "glimmora-left-XXXXXX").string();
  ASSERT_NE(::mkdtemp(folder.data()), nullptr);
  const std::string out = folder + "/out.bin";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    AtomicFile file(out, AtomicFile::Options{.unnamed = false});
    std::fputs("half", file.file());
    std::fflush(file.file());
    [[maybe_unused]] const ssize_t n = ::write(ready[1], "r", 1);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);

  // While the writer lives, its temporary is locked and another writer of the same file leaves it.
  ASSERT_EQ(entries(folder).size(), 1u);
  const std::string live = entries(folder).begin()->first;
  { AtomicFile(out, AtomicFile::Options{.unnamed = false}).discard(); }
  EXPECT_EQ(entries(folder).count(live), 1u) << "the temporary of a writer that is still going";

  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(entries(folder), (std::map<std::string, std::string>{{live, "half"}}));

  AtomicFile next(out, true);
  EXPECT_EQ(entries(folder).count(live), 0u);
  std::fputs("whole", next.file());
  next.commit();
  EXPECT_EQ(entries(folder), (std::map<std::string, std::string>{{"out.bin", "whole"}}));
  fs::remove_all(folder);
}

// Only what looks exactly like a temporary of the same file, is a regular file and is not locked.
TEST(AtomicFileKilled, TheClearingTakesNothingElse) {
  std::string folder = (fs::temp_directory_path() / "glimmora-left-XXXXXX").string();
  ASSERT_NE(::mkdtemp(folder.data()), nullptr);
  const fs::path at(folder);
  write_file(at / ".out.bin.Ab3dE9", "left by a killed run");
  write_file(at / ".out.bin.Locked", "held by a writer");
  write_file(at / ".out.bin.Ab3d", "tail too short");
  write_file(at / ".out.bin.Ab3-E9", "not letters and digits");
  write_file(at / ".out.binAb3dE9x", "not the same name");
  write_file(at / ".other.bin.Ab3dE9", "another file's temporary");
  write_file(at / "out.bin.Ab3dE9", "not hidden");
  write_file(at / "target", "a link's target");
  fs::create_directory(at / ".out.bin.Folder");
  fs::create_symlink(at / "target", at / ".out.bin.Linked");
  const int held = ::open((at / ".out.bin.Locked").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  remove_left_behind((at / "out.bin").string());

  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(at)) left.insert(entry.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{".out.bin.Locked", ".out.bin.Ab3d", ".out.bin.Ab3-E9",
                                         ".out.binAb3dE9x", ".other.bin.Ab3dE9", "out.bin.Ab3dE9", "target",
                                         ".out.bin.Folder", ".out.bin.Linked"}));
  EXPECT_EQ(read_file(at / "target"), "a link's target");
  ::close(held);
  fs::remove_all(folder);
}

TEST(HiddenTemporaryName, StaysWithinTheLimitAndWholeCharacters) {
  EXPECT_EQ(hidden_temporary_name("a.gif", 255), ".a.gif.XXXXXX");
  const std::string long_name(250, 'n');
  EXPECT_EQ(hidden_temporary_name(long_name, 255), "." + std::string(247, 'n') + ".XXXXXX");
  // "é" is two bytes: a cut between them steps back before the character.
  const std::string accents = "\xc3\xa9\xc3\xa9\xc3\xa9";
  EXPECT_EQ(hidden_temporary_name(accents, 8 + 3), ".\xc3\xa9.XXXXXX");
  // The six X are replaced by letters and digits; the rest of the name stays. A fill that left them
  // alone (or wrote the same six every time) is caught by drawing a few and comparing.
  std::set<std::string> drawn;
  for (int i = 0; i < 8; ++i) {
    std::string name = ".a.XXXXXX";
    fill_random(name);
    EXPECT_EQ(name.substr(0, 3), ".a.");
    EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 3),
              std::string::npos)
        << name;
    drawn.insert(name);
  }
  EXPECT_GT(drawn.size(), 6u) << "eight random names, nearly all different";
}

TEST(FileIdentity, TheSameFileUnderAnyOfItsNames) {
  std::string folder = (fs::temp_directory_path() / "glimmora-identity-XXXXXX").string();
  ASSERT_NE(::mkdtemp(folder.data()), nullptr);
  const fs::path dir = folder;
  fs::create_directory(dir / "sub");
  write_file(dir / "a.gif", "a");
  fs::create_hard_link(dir / "a.gif", dir / "hard.gif");
  fs::create_symlink("a.gif", dir / "soft.gif");
  write_file(dir / "b.gif", "b");
  struct Case {
    std::string one, other;
    bool same;
  };
  const std::string d = folder + "/";
  const Case cases[] = {
      {d + "a.gif", d + "a.gif", true},          {d + "a.gif", d + "./a.gif", true},
      {d + "a.gif", d + "sub/../a.gif", true},   {d + "a.gif", d + "hard.gif", true},
      {d + "a.gif", d + "soft.gif", true},       {d + "new.gif", d + "sub/../new.gif", true},
      {d + "a.gif", d + "b.gif", false},         {d + "new.gif", d + "other.gif", false},
      {d + "new.gif", d + "sub/new.gif", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.one + " and " + c.other);
    const auto one = identify(c.one);
    const auto other = identify(c.other);
    ASSERT_TRUE(one && other);
    EXPECT_EQ(*one == *other, c.same);
  }
  EXPECT_FALSE(identify(d + "no/such/folder/x.gif").has_value());
  fs::remove_all(dir);
}

}  // namespace
}  // namespace glimmora::system

namespace glimmora::system {
namespace {

// Names that lead to a stream: written in place (the trace) or refused (outputs put in place by
// renaming), never renamed or replaced; /dev/stdout and its kin stand for this process's descriptors.
TEST_P(AtomicFileTest, NamesThatLeadToAStreamAreToldAndNeverReplaced) {
  fs::create_symlink("/dev/stdout", dir_ / "to-stdout");
  fs::create_symlink("to-stdout", dir_ / "to-link");
  fs::create_symlink("/dev", dir_ / "devices");
  fs::create_symlink("plain", dir_ / "to-plain");
  write_file(dir_ / "plain", "x");
  ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
  struct Case {
    std::string path;
    bool stream;
  };
  const Case cases[] = {
      {"/dev/stdout", true},   {"/dev/null", true},           {"/proc/self/fd/2", true},
      {at("to-stdout"), true}, {at("to-link"), true},         {at("devices") + "/null", true},
      {at("fifo"), true},      {at("plain"), false},          {at("to-plain"), false},
      {at("missing"), false},  {"/dev/no-such-device", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(leads_to_stream(c.path), c.stream);
  }
  // Refused, with or without replacing, and the link stays a link.
  for (const bool replace : {false, true}) {
    try {
      AtomicFile file(at("to-link"), options(replace));
      ADD_FAILURE() << "a name leading to /dev/stdout was taken";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.exit_code(), kExitCantCreate);
      // Whatever standard output is here: a regular file (a name standing for a stream), or a pipe or
      // device (not a regular file).
      const std::string why = failure.what();
      EXPECT_TRUE(why.find("leads to a stream") != std::string::npos ||
                  why.find("not a regular file") != std::string::npos)
          << why;
    }
    EXPECT_TRUE(fs::is_symlink(dir_ / "to-link"));
    EXPECT_TRUE(fs::is_symlink("/dev/stdout"));
  }
}

TEST(OwnDescriptor, NamesOfThisProcesssDescriptorsLeadToThem) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string dir =
      (fs::temp_directory_path() / ("glimmora-own-" + std::to_string(::getpid()))).string();
  fs::create_directories(dir);
  fs::create_symlink("/proc/self/fd/" + std::to_string(fds[1]), dir + "/to-pipe");
  write_file(dir + "/plain", "x");
  EXPECT_EQ(own_descriptor("/dev/stderr"), 2);
  EXPECT_EQ(own_descriptor("/dev/fd/" + std::to_string(fds[1])), fds[1]);
  EXPECT_EQ(own_descriptor("/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fds[0])), fds[0]);
  EXPECT_EQ(own_descriptor(dir + "/to-pipe"), fds[1]);
  EXPECT_EQ(own_descriptor(dir + "/plain"), -1);
  EXPECT_EQ(own_descriptor("/dev/fd/987654"), -1) << "a descriptor that is not open";
  ::close(fds[0]);
  ::close(fds[1]);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace glimmora::system
