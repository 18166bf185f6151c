// The Windows side of the system services: output files put in place only when complete (and UTF-8
// names for them), the names of devices, UTF-8 and UTF-16 at the border, and the stop request from
// the console's Ctrl+C and Ctrl+Break.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>

#include "system/atomic_file.h"
#include "system/failure.h"
#include "system/signals.h"
#include "system/win32/wide.h"

namespace glimmora::system {
namespace {

namespace fs = std::filesystem;
using win32::narrow;
using win32::widen;

std::string utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

fs::path from_utf8(const std::string& text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Every entry of a folder, hidden ones included: UTF-8 name -> content.
std::map<std::string, std::string> entries(const fs::path& folder) {
  std::map<std::string, std::string> found;
  for (const auto& entry : fs::directory_iterator(folder))
    found[utf8(entry.path().filename())] = read_file(entry.path());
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

class Win32Files : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           ("glimmora-" + std::to_string(::GetCurrentProcessId()) + "-" + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  std::string at(const std::string& name) const { return utf8(dir_) + "\\" + name; }
  fs::path dir_;
};

TEST_F(Win32Files, ANewFileAppearsOnlyWhenCommittedAndNotHidden) {
  AtomicFile file(at("out.pgm"), false);
  ASSERT_NE(file.file(), nullptr);
  EXPECT_FALSE(file.unnamed());
  std::fputs("P5 data", file.file());
  std::fflush(file.file());
  // Until then only the hidden temporary, beside it, under a name of its own.
  const auto before = entries(dir_);
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(before.begin()->first.rfind(".out.pgm.", 0), 0u) << before.begin()->first;
  EXPECT_EQ(from_utf8(file.temp_path()).filename(), from_utf8(before.begin()->first));
  EXPECT_NE(::GetFileAttributesW(widen(file.temp_path()).c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  file.commit();
  EXPECT_EQ(entries(dir_), (std::map<std::string, std::string>{{"out.pgm", "P5 data"}}));
  const DWORD attributes = ::GetFileAttributesW(widen(at("out.pgm")).c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
}

TEST_F(Win32Files, AnExistingFileIsReplacedOnlyWhenAskedAndOnlyOnCommit) {
  write_file(dir_ / "out.txt", "old");
  {
    AtomicFile kept(at("out.txt"), true);
    std::fputs("new", kept.file());
    EXPECT_EQ(read_file(dir_ / "out.txt"), "old") << "replaced before the commit";
    kept.commit();
  }
  EXPECT_EQ(entries(dir_), (std::map<std::string, std::string>{{"out.txt", "new"}}));
  // Refused without replacing, with the hint, and nothing made.
  try {
    AtomicFile refused(at("out.txt"), AtomicFile::Options{.replace = false, .replace_hint = "ask nicely"});
    FAIL() << "an existing file was accepted";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.exit_code(), kExitCantCreate);
    EXPECT_EQ(std::string(failure.what()), "'" + at("out.txt") + "' already exists; ask nicely");
  }
  EXPECT_EQ(entries(dir_), (std::map<std::string, std::string>{{"out.txt", "new"}}));
}

TEST_F(Win32Files, AFileThatAppearedMeanwhileIsNotReplacedWithoutBeingAsked) {
  AtomicFile file(at("late.txt"), false);
  std::fputs("mine", file.file());
  write_file(dir_ / "late.txt", "theirs");
  EXPECT_EQ(exit_code_of([&] { file.commit(); }), kExitCantCreate);
  EXPECT_EQ(entries(dir_), (std::map<std::string, std::string>{{"late.txt", "theirs"}})) << "temporary left";
}

TEST_F(Win32Files, WhatIsNeverCommittedLeavesNothing) {
  write_file(dir_ / "kept.txt", "old");
  {
    AtomicFile dropped(at("kept.txt"), true);
    std::fputs("half", dropped.file());
  }
  {
    AtomicFile discarded(at("new.txt"), true);
    std::fputs("half", discarded.file());
    discarded.discard();
    EXPECT_EQ(discarded.file(), nullptr);
  }
  EXPECT_EQ(entries(dir_), (std::map<std::string, std::string>{{"kept.txt", "old"}}));
}

TEST_F(Win32Files, NamesWithLettersBeyondAsciiArePutInPlaceUnderThoseLetters) {
  // é, ß, a CJK character and one outside the basic plane (a surrogate pair in UTF-16).
  for (const std::string name : {"sc\xc3\xa8ne.pgm",
                                 "stra\xc3\x9f"
                                 "e.txt",
                                 "\xe6\x99\xaf.txt", "\xf0\x9f\x8c\x80.txt"}) {
    SCOPED_TRACE(name);
    AtomicFile file(at(name), false);
    std::fputs(name.c_str(), file.file());
    file.commit();
    EXPECT_EQ(read_file(dir_ / from_utf8(name)), name);
  }
  EXPECT_EQ(entries(dir_).size(), 4u);
  // The same folder under a name beyond ASCII.
  const std::string folder = at("d\xc3\xa9j\xc3\xa0");
  fs::create_directory(from_utf8(folder));
  AtomicFile inside(folder + "/x.txt", false);
  inside.commit();
  EXPECT_TRUE(fs::is_regular_file(from_utf8(folder) / "x.txt"));
}

TEST_F(Win32Files, WhatIsNotAFileOnADiskIsRefused) {
  fs::create_directory(dir_ / "folder");
  for (const std::string& path : {at("folder"), std::string("NUL"), at("con.txt"), std::string("COM1")}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(exit_code_of([&] { AtomicFile file(path, true); }), kExitCantCreate);
  }
  EXPECT_EQ(entries(dir_).size(), 1u);
}

TEST_F(Win32Files, ATemporaryLeftBehindGoesButNotOneBeingWritten) {
  // A leftover of a run that was killed, and the temporary of a writer still at work.
  write_file(dir_ / ".out.txt.AbC123", "left");
  write_file(dir_ / ".out.txt.ab-cde", "not ours");
  AtomicFile writing(at("out.txt"), true);
  std::fputs("first", writing.file());
  const std::string writing_name = utf8(from_utf8(writing.temp_path()).filename());
  EXPECT_EQ(entries(dir_).count(".out.txt.AbC123"), 0u) << "the leftover stayed";
  AtomicFile second(at("out.txt"), true);  // looks for leftovers again
  EXPECT_EQ(entries(dir_).count(writing_name), 1u) << "a live writer's temporary was removed";
  std::fputs("second", second.file());
  writing.commit();
  EXPECT_EQ(read_file(dir_ / "out.txt"), "first");
  second.commit();
  EXPECT_EQ(read_file(dir_ / "out.txt"), "second");
  EXPECT_EQ(entries(dir_),
            (std::map<std::string, std::string>{{".out.txt.ab-cde", "not ours"}, {"out.txt", "second"}}));
}

// A child of the test program (the test below starts it) that writes a file and ends at once,
// as a process killed from outside does.
TEST(Win32FilesChild, DISABLED_WritesThenEndsAbruptly) {
  const char* path = std::getenv("GLIMMORA_CHILD_PATH");
  ASSERT_NE(path, nullptr);
  AtomicFile file(path, true);
  std::fputs("half", file.file());
  std::fflush(file.file());
  ::TerminateProcess(::GetCurrentProcess(), 9);
}

// Runs a disabled test of this program in a child process with `variable` set to `value`; its exit code.
DWORD run_child(const std::string& test, const std::string& variable, const std::string& value,
                DWORD flags = 0) {
  wchar_t self[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command =
      L"\"" + std::wstring(self) + L"\" --gtest_also_run_disabled_tests --gtest_filter=" + widen(test);
  ::SetEnvironmentVariableW(widen(variable).c_str(), widen(value).c_str());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const BOOL started = ::CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, flags, nullptr,
                                        nullptr, &startup, &process);
  ::SetEnvironmentVariableW(widen(variable).c_str(), nullptr);
  if (!started) return 0xFFFFFFFF;
  ::WaitForSingleObject(process.hProcess, 60000);
  DWORD code = 0xFFFFFFFF;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return code;
}

TEST_F(Win32Files, ATemporaryVanishesWithAProcessThatEndsAbruptly) {
  write_file(dir_ / "out.txt", "old");
  EXPECT_EQ(
      run_child("Win32FilesChild.DISABLED_WritesThenEndsAbruptly", "GLIMMORA_CHILD_PATH", at("out.txt")), 9u);
  EXPECT_EQ(entries(dir_), (std::map<std::string, std::string>{{"out.txt", "old"}}));
}

// --- Names ----------------------------------------------------------------------------------------

TEST(Win32Names, FolderAndNameOfWindowsPaths) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
  };
  for (const Case& c : {Case{"out.pgm", ".", "out.pgm"}, Case{"a\\b\\out.pgm", "a\\b", "out.pgm"},
                        Case{"a/b/out.pgm", "a/b", "out.pgm"}, Case{"C:\\out.pgm", "C:\\", "out.pgm"},
                        Case{"C:out.pgm", "C:", "out.pgm"}, Case{"\\out.pgm", "\\", "out.pgm"},
                        Case{"a\\b/c\\out", "a\\b/c", "out"}}) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(folder_of(c.path), c.folder);
    EXPECT_EQ(name_of(c.path), c.name);
  }
}

TEST(Win32Names, DevicesAndPipesAreStreamsWhereverTheyAreNamed) {
  struct Case {
    std::string path;
    bool stream;
  };
  const std::string here = utf8(fs::temp_directory_path());
  for (const Case& c :
       {Case{"NUL", true}, Case{"nul", true}, Case{"nul.txt", true}, Case{"sub\\CON", true},
        Case{"C:/x/aux.log", true}, Case{"CONOUT$", true}, Case{"com7", true}, Case{"LPT1.dat", true},
        Case{"\\\\.\\pipe\\glimmora", true}, Case{"//./pipe/glimmora", true}, Case{"console.txt", false},
        Case{"nulls", false}, Case{"com0", false}, Case{"COM10", false},
        Case{here + "\\glimmora-no-such-file", false}}) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(leads_to_stream(c.path), c.stream);
    EXPECT_EQ(own_descriptor(c.path), -1);
  }
}

TEST(Win32Text, Utf8AndUtf16AtTheBorder) {
  struct Case {
    std::string utf8;
    std::wstring utf16;
  };
  for (const Case& c : {Case{"plain", L"plain"}, Case{"sc\xc3\xa8ne", L"sc\u00e8ne"},
                        Case{"\xe6\x99\xaf", L"\u666f"}, Case{"\xf0\x9f\x8c\x80", L"\xd83c\xdf00"}}) {
    EXPECT_EQ(widen(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(narrow(c.utf16), c.utf8) << c.utf8;
  }
  EXPECT_TRUE(widen("").empty());
  EXPECT_TRUE(narrow(std::wstring()).empty());
  // What is not UTF-8 (a lone continuation byte, a cut sequence) becomes U+FFFD, one for each.
  EXPECT_EQ(widen("a\x80z"), L"a\ufffdz");
  EXPECT_EQ(widen("a\xe6\x99"), L"a\ufffd");
  std::wstring lone(3, L'a');
  lone[1] = wchar_t(0xd800);  // a lone surrogate
  EXPECT_EQ(narrow(lone),
            "a\xef\xbf\xbd"
            "a");
  // Into a fixed buffer: what fits, and nothing when it does not.
  wchar_t buffer[4];
  EXPECT_TRUE(win32::widen_into("\xc3\xa8t\xc3\xa9", buffer, 4));
  EXPECT_EQ(std::wstring(buffer), L"\u00e8t\u00e9");
  EXPECT_FALSE(win32::widen_into("four", buffer, 4));
  EXPECT_EQ(buffer[0], L'\0');
}

// --- The console's Ctrl+C and Ctrl+Break ----------------------------------------------------------

// A console of this process's own, to send its events in.
bool own_console() {
  if (::GetConsoleWindow() != nullptr) return true;
  ::FreeConsole();
  return ::AllocConsole() != 0;
}

bool under_wine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool wait_for(const std::function<bool()>& condition) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST(Win32Console, CtrlCAndCtrlBreakAskTheRunToStop) {
  ASSERT_TRUE(own_console());
  for (const auto& [event, sig] :
       {std::pair<DWORD, int>{CTRL_C_EVENT, SIGINT}, {CTRL_BREAK_EVENT, SIGBREAK}}) {
    SCOPED_TRACE(sig);
    StopRequest stop;
    SignalGuard guard(stop, SignalGuard::Options{.stop_grace_ms = -1});
    if (!::GenerateConsoleCtrlEvent(event, 0)) {
      const DWORD error = ::GetLastError();
      // Wine (8.0) generates Ctrl+C but not Ctrl+Break: it refuses the event with ERROR_INVALID_HANDLE.
      if (under_wine() && event == CTRL_BREAK_EVENT && error == ERROR_INVALID_HANDLE)
        GTEST_SKIP() << "Wine cannot generate Ctrl+Break";
      FAIL() << "cannot generate the event: " << error;
    }
    EXPECT_TRUE(wait_for([&] { return stop.requested(); }));
    EXPECT_EQ(SignalGuard::stop_signal(), sig);
  }
}

// The children: a guard with a run attached that is sent Ctrl+C twice, and one without a run that is
// sent it once. Either way the process ends at once, without the file it was writing.
void child_sends_ctrl_c(bool attached, int times) {
  const char* path = std::getenv("GLIMMORA_CHILD_PATH");
  ASSERT_NE(path, nullptr);
  ASSERT_TRUE(own_console());
  StopRequest stop;
  SignalGuard guard(SignalGuard::Options{.stop_grace_ms = -1});
  const auto send = [&] {
    write_file(from_utf8(path), "half");
    SignalGuard::remove_on_abandon(path);
    for (int i = 0; i < times; ++i) {
      ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
      if (i + 1 < times) {
        ASSERT_TRUE(wait_for([&] { return stop.requested(); }));
      }
    }
    ::Sleep(20000);  // the handler ends the process long before
  };
  if (attached) {
    const SignalGuard::Attachment attachment = guard.attach(stop);
    send();
  } else {
    send();
  }
  std::exit(3);
}

TEST(Win32ConsoleChild, DISABLED_AttachedAndSentCtrlCTwice) {
  child_sends_ctrl_c(true, 2);
}

TEST(Win32ConsoleChild, DISABLED_UnattachedAndSentCtrlC) {
  child_sends_ctrl_c(false, 1);
}

TEST_F(Win32Files, ASecondCtrlCOrOneBeforeTheRunEndsAtOnceWithoutTheFilesBeingWritten) {
  for (const char* child : {"Win32ConsoleChild.DISABLED_AttachedAndSentCtrlCTwice",
                            "Win32ConsoleChild.DISABLED_UnattachedAndSentCtrlC"}) {
    SCOPED_TRACE(child);
    const std::string file = at("being-written.txt");
    // A console of its own for each: its events reach no other process.
    EXPECT_EQ(run_child(child, "GLIMMORA_CHILD_PATH", file, CREATE_NEW_CONSOLE), 128u + SIGINT);
    EXPECT_FALSE(fs::exists(from_utf8(file)));
  }
}

}  // namespace
}  // namespace glimmora::system
