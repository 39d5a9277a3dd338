// The power-loss model on its own: small scripts of file operations, and
// what each kind of power loss must leave of them.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/power_loss_env.h"
#include "support/test_env.h"

namespace quillet::testing {
namespace {

// Runs short scripts of file operations through a PowerLossEnv, cuts the power, and compares the
// files left on disk with a table of expected contents. Each script runs once per kind of loss, in
// a fresh directory whose starting files are written before the env exists. The tables keep two
// things apart: a file's data, which Sync on the file makes lasting, and its name, which SyncDirOf
// makes lasting. A second test loses power twice in one env, to check what the first loss leaves
// as the new starting point.
void Write(File& f, const std::string& bytes) {
  ASSERT_EQ(f.Write(bytes.data(), bytes.size()), kOk);
}

// EXPECT_EQ rather than ASSERT_EQ, since a fatal assertion can only return from a void function.
std::unique_ptr<File> OpenIn(Env& env, const std::string& path, OpenMode mode) {
  std::unique_ptr<File> f;
  EXPECT_EQ(env.Open(path, mode, &f), kOk) << path;
  return f;
}

// A file's bytes after each loss, in the order of kLosses; nullptr: no such file.
using After = std::array<const char*, 4>;
// Column l of `after` belongs to kLosses[l], so a change in the order of kLosses changes the
// meaning of every row. As the rows show, column 0 keeps neither unsynced data nor unsynced names,
// 1 keeps the names, 2 the data, 3 both.
struct Want {
  const char* name;
  After after;
};

// A file the script changes but `want` leaves out goes unchecked, B excepted.
struct Case {
  const char* what;
  std::function<void(Env&)> script;
  std::vector<Want> want;
};

TEST(PowerLossEnv, LeavesWhatEachKindOfLossMayLeave) {
  // Before each script: A holds "old", B holds "bak".
  const Case cases[] = {
      {"a write not synced",
       [](Env& e) {
         auto f = OpenIn(e, "A", OpenMode::kReadWrite);
         Write(*f, "new");
         f->Close();
       },
       {{"A", {"old", "old", "new", "new"}}}},
      {"a write synced",
       [](Env& e) {
         auto f = OpenIn(e, "A", OpenMode::kReadWrite);
         Write(*f, "new");
         f->Sync();
         f->Close();
       },
       {{"A", {"new", "new", "new", "new"}}}},
      {"a file created and synced, its directory not",
       [](Env& e) {
         auto f = OpenIn(e, "C", OpenMode::kCreate);
         Write(*f, "c");
         // Syncing the file does not make its new name lasting: where names are dropped (columns 0
         // and 2) C is missing, synced data or not.
         f->Sync();
         f->Close();
       },
       {{"C", {nullptr, "c", nullptr, "c"}}}},
      {"a file created, its directory synced, its data not",
       [](Env& e) {
         auto f = OpenIn(e, "C", OpenMode::kCreate);
         Write(*f, "c");
         // The reverse of the case above: the name lasts, but in columns 0 and 1 the file is
         // empty, "" and not nullptr.
         e.SyncDirOf("C");
         f->Close();
       },
       {{"C", {"", "", "c", "c"}}}},
      {"an existing file created anew, not synced",
       [](Env& e) {
         // kCreate empties the existing A, and that counts as unsynced data: dropping it brings
         // back "old", not an empty file.
         auto f = OpenIn(e, "A", OpenMode::kCreate);
         Write(*f, "x");
         f->Close();
       },
       {{"A", {"old", "old", "x", "x"}}}},
      {"appends, the first synced",
       [](Env& e) {
         auto f = OpenIn(e, "A", OpenMode::kAppend);
         Write(*f, "+1");
         // Sync covers only what was written before it, so "+2" is lost in columns 0 and 1 while
         // "+1" stays.
         f->Sync();
         Write(*f, "+2");
         f->Close();
       },
       {{"A", {"old+1", "old+1", "old+1+2", "old+1+2"}}}},
      {"writes after a seek, the first synced",
       [](Env& e) {
         auto f = OpenIn(e, "A", OpenMode::kReadWrite);
         f->Seek(1);
         Write(*f, "X");
         f->Sync();
         // Going back to 0 puts Y before the synced X: "oXd" becomes "YXd" only where unsynced
         // data is kept.
         f->Seek(0);
         Write(*f, "Y");
         f->Close();
       },
       {{"A", {"oXd", "oXd", "YXd", "YXd"}}}},
      {"a truncation not synced",
       [](Env& e) {
         auto f = OpenIn(e, "A", OpenMode::kReadWrite);
         f->Truncate(1);
         f->Close();
       },
       {{"A", {"old", "old", "o", "o"}}}},
      {"a rename, its directory not synced",
       [](Env& e) { e.Rename("A", "C"); },
       {{"A", {"old", nullptr, "old", nullptr}}, {"C", {nullptr, "old", nullptr, "old"}}}},
      {"a rename, its directory synced",
       [](Env& e) {
         e.Rename("A", "C");
         // One directory sync settles both halves of the rename, the end of A and the start of C.
         e.SyncDirOf("C");
       },
       {{"A", {nullptr, nullptr, nullptr, nullptr}}, {"C", {"old", "old", "old", "old"}}}},
      {"a deletion, its directory not synced",
       [](Env& e) { e.Delete("A"); },
       {{"A", {"old", nullptr, "old", nullptr}}}},
      {"a backup replaced: deleted, renamed over, not synced",
       [](Env& e) {
         e.Delete("B");
         // Where names are dropped, the deletion and the rename are both undone, so B is "bak"
         // again and not missing.
         e.Rename("A", "B");
       },
       {{"A", {"old", nullptr, "old", nullptr}}, {"B", {"bak", "old", "bak", "old"}}}},
      {"a backup replaced, its directory synced",
       [](Env& e) {
         e.Delete("B");
         e.Rename("A", "B");
         e.SyncDirOf("B");
       },
       {{"A", {nullptr, nullptr, nullptr, nullptr}}, {"B", {"old", "old", "old", "old"}}}},
      {"a backup put back by one replace, not synced",
       [](Env& e) { e.Replace("B", "A"); },
       {{"A", {"old", "bak", "old", "bak"}}, {"B", {"bak", nullptr, "bak", nullptr}}}},
      {"a backup put back by one replace, its directory synced",
       [](Env& e) {
         e.Replace("B", "A");
         e.SyncDirOf("A");
       },
       {{"A", {"bak", "bak", "bak", "bak"}}, {"B", {nullptr, nullptr, nullptr, nullptr}}}},
      {"a new file renamed, then the directory synced, its data not",
       [](Env& e) {
         auto f = OpenIn(e, "C", OpenMode::kCreate);
         Write(*f, "c");
         f->Close();
         e.Rename("C", "D");
         // The directory sync makes D lasting but not its bytes, so D is there and empty in
         // columns 0 and 1.
         e.SyncDirOf("D");
       },
       {{"C", {nullptr, nullptr, nullptr, nullptr}}, {"D", {"", "", "c", "c"}}}},
      {"a name in another case is the same name",
       [](Env& e) {
         auto f = OpenIn(e, "A", OpenMode::kAppend);
         Write(*f, "!");
         f->Close();
         // Data and name are both unsynced here, so the four losses give four different results: A
         // "old", C "old", A "old!", C "old!".
         e.Rename("a", "C");
       },
       {{"A", {"old", nullptr, "old!", nullptr}}, {"C", {nullptr, "old", nullptr, "old!"}}}},
  };
  for (const Case& c : cases) {
    for (size_t l = 0; l < std::size(kLosses); ++l) {
      SCOPED_TRACE(std::string(c.what) + ", " + LossName(kLosses[l]));
      // LosePower changes the files themselves, so each loss needs its own directory and a new run
      // of the script.
      TempDir dir;
      WriteFile(dir / "A", "old");
      WriteFile(dir / "B", "bak");
      TestEnv base(dir.path());
      PowerLossEnv env(&base);
      c.script(env);
      ASSERT_EQ(env.LosePower(kLosses[l]), kOk);
      bool namesB = false;
      for (const Want& w : c.want) {
        // The std::string makes this compare the text, not two pointers.
        namesB = namesB || w.name == std::string("B");
        const char* want = w.after[l];
        EXPECT_EQ(FileExists(dir / w.name), want != nullptr) << w.name;
        // A nullptr stands for a missing file and must not reach the string comparison.
        if (want != nullptr) {
          EXPECT_EQ(ReadFile(dir / w.name), want) << w.name;
        }
      }
      // What the script never touched stays.
      if (!namesB) {
        EXPECT_EQ(ReadFile(dir / "B"), "bak");
      }
    }
  }
}

TEST(PowerLossEnv, AfterALossEverythingCountsAsSynced) {
  TempDir dir;
  WriteFile(dir / "A", "old");
  TestEnv base(dir.path());
  PowerLossEnv env(&base);
  auto f = OpenIn(env, "A", OpenMode::kAppend);
  Write(*f, "+1");
  f->Close();
  ASSERT_EQ(env.LosePower(Loss::kKeepAll), kOk);
  // If the first loss had not made "+1" part of the lasting state, dropping everything unsynced
  // would now bring back "old".
  ASSERT_EQ(env.LosePower(Loss::kDropAll), kOk);
  EXPECT_EQ(ReadFile(dir / "A"), "old+1");
}

}  // namespace
}  // namespace quillet::testing
