// Section 2 of bbsfile check: the system directory PROBOARD names, with
// CONFIG.PRO (where the user files are) and TEMPLATE.PB.

#include <optional>
#include <string>

#include "check.h"
#include "check_listing.h"
#include "check_parts.h"
#include "host/record_file.h"
#include "host/records.h"
#include "platform/failure.h"
#include "text.h"
#include "validate/pass_step.h"

namespace quillet::bbsfile {

namespace {

// CONFIG.PRO or TEMPLATE.PB there but refused: the pass opens them for
// reading and writing, as the board itself does.
void WarnBoardFileRefused(Context& c, const std::string& dos, const std::string& name, RunStep at,
                          const std::string& ends) {
  Resolved r = ResolveDos(c.workDir, c.env.drives(), dos, false);
  // The caller has already seen the open denied. Zero here means that no refusal to write was
  // found on the file, so the cause cannot be narrowed down and the advice asks for read and write
  // access together. Otherwise WriteRefused words the message from the refusal itself.
  if (WriteRefusal(r.native, false) == 0) {
    c.l.WarnFailure(at, name +
                            " cannot be opened for reading and writing, as the pass opens it, "
                            "so " +
                            ends + ": give " + c.Account() + " read and write access to it");
    return;
  }
  c.l.WarnFailure(at, WriteRefused(c, name, r.native, false,
                                   ends + " (it opens " + name +
                                       " for reading and writing, as the board does)"));
}

// Reads the file from start to end to count its templates, but prints a line for only the first
// 20, so a long file does not swamp the listing.
void ShowTemplates(Context& c, const std::string& path) {
  RecordFile rf;
  // Quiet on failure, because a missing or refused TEMPLATE.PB is dealt with in ShowSystem before
  // it calls this.
  if (RecOpen(c.env, rf, path, kTemplateRecordSize) != kOk) return;
  TemplateRecord t{};
  size_t n = 0;
  for (;;) {
    RecordRead r = RecRead(rf, t.data());
    // Both a failed read and a read that yields no whole record end the loop, so a cut record at
    // the end is not counted.
    if (r.code != kOk || r.status != ReadStatus::kRecord) break;
    // The count goes on past the limit: 25 templates print 20 lines and then "25 (the first 20
    // shown)", while exactly 20 print no such note.
    if (++n <= 20) {
      c.l.Line("  template", PaddedGlyphs(tmpl::Name(t), 16) + " level " +
                                 std::to_string(tmpl::Level(t)) + ", " +
                                 std::to_string(tmpl::ExpireDays(t)) + " expire days");
    }
  }
  (void)RecClose(rf);
  c.l.Line("  templates", std::to_string(n) + (n > 20 ? " (the first 20 shown)" : ""));
}

}  // namespace

// Works through the files in the order the pass needs them: CONFIG.PRO first, whose record yields
// the user-files path, then TEMPLATE.PB. A failure does not end the section; each later step
// checks the codes of the earlier ones, so that one cause is not warned of twice.
void ShowSystem(Context& c) {
  Listing& l = c.l;
  l.Head("2. The system directory (PROBOARD): CONFIG.PRO and TEMPLATE.PB");
  std::string sys = c.dirs.SystemDir();
  const DriveMap& drives = c.env.drives();
  l.Line("PROBOARD",
         sys.empty() ? "(not set: the current directory)" : Where(c.workDir, drives, sys));
  NoteDrive(c, "PROBOARD", sys);
  Code code = kOk;
  l.Line("CONFIG.PRO", Where(c.workDir, drives, sys + "CONFIG.PRO", &code));
  // The order of these branches matters, as only the first match speaks: a bad drive, then
  // PROBOARD not set, then a missing directory, and last any other code. With the unset case
  // further down, the user could be told to correct a directory that PROBOARD never named.
  if (code != kOk && OnBadDrive(c, sys)) {
    // The drive's own warning says it.
  } else if (code != kOk && sys.empty()) {
    l.WarnFailure(RunStep::kConfig,
                  "PROBOARD is not set and the current directory holds no CONFIG.PRO: set "
                  "PROBOARD to the board's system directory");
  } else if (code == kPathNotFound) {
    l.WarnFailure(RunStep::kConfig,
                  "the system directory " + Arrow(c.workDir, drives, sys) +
                      " that PROBOARD names is not there, so the pass ends with "
                      "code 3: set PROBOARD to the directory that holds CONFIG.PRO");
  } else if (code != kOk) {
    l.WarnFailure(RunStep::kConfig, "no CONFIG.PRO in the system directory " + Shown(sys) +
                                        " that PROBOARD names, so the pass ends with code " +
                                        std::to_string(code) +
                                        ": set PROBOARD to the directory that holds CONFIG.PRO");
  }
  RecordFile rf;
  ConfigRecord rec{};
  // `opened` takes over the lookup's code when the file was not found, so kOk in it means both
  // found and open. The pair code == kOk with opened == kAccessDenied then singles out a file that
  // is there but refused.
  Code opened = code == kOk ? RecOpen(c.env, rf, sys + "CONFIG.PRO", kConfigRecordSize) : code;
  if (code == kOk && opened == kAccessDenied) {
    WarnBoardFileRefused(c, sys + "CONFIG.PRO", "CONFIG.PRO", RunStep::kConfig,
                         "the pass ends with code 5");
  }
  if (opened == kOk) {
    RecordRead r = RecRead(rf, rec.data());
    (void)RecClose(rf);
    if (r.code != kOk || r.status != ReadStatus::kRecord) {
      l.Line("user files", "CONFIG.PRO is shorter than 2000 bytes (100: Disk read error)");
      l.WarnFailure(RunStep::kConfig,
                    "CONFIG.PRO is shorter than its 2000 bytes, so the pass ends with code 100: "
                    "put the board's own CONFIG.PRO in the system directory");
    } else {
      std::string path = config::UserFilesPath(rec);
      l.Line("user files", Where(c.workDir, drives, path));
      NoteDrive(c, "the user-files path", path);
      // A path as long as its field leaves no room for an end mark, so a path that just fits
      // cannot be told from one that was cut. That is why the message says "may be cut" and names
      // no step of the pass.
      if (path.size() == config::kUserFilesPathWidth) {
        l.WarnFailure(
            std::nullopt,
            "the user-files path of CONFIG.PRO fills its " +
                std::to_string(config::kUserFilesPathWidth) +
                "-byte field with no end, so it may be cut: use a shorter path or a [DRIVES] "
                "letter");
      }
    }
  }
  // Saved now because `code` is passed on for TEMPLATE.PB in the next statement and no longer
  // speaks of CONFIG.PRO after it.
  bool configThere = code == kOk;
  l.Line("TEMPLATE.PB", Where(c.workDir, drives, sys + "TEMPLATE.PB", &code));
  RecordFile tf;
  // Beside a refused CONFIG.PRO, for the same cause: the pass ends there.
  if (code == kOk && opened != kAccessDenied &&
      RecOpen(c.env, tf, sys + "TEMPLATE.PB", kTemplateRecordSize) == kAccessDenied) {
    WarnBoardFileRefused(c, sys + "TEMPLATE.PB", "TEMPLATE.PB", RunStep::kValidating,
                         "the pass ends with code 5 at the first waiting user with a VALPATH "
                         "entry");
  }
  (void)RecClose(tf);
  // Without CONFIG.PRO the pass ends before it needs a template, and that has been warned of
  // above, so a missing TEMPLATE.PB is left to its listing line.
  if (code != kOk && configThere) {
    l.WarnFailure(
        RunStep::kValidating,
        "no TEMPLATE.PB in the system directory: the pass ends with code " + std::to_string(code) +
            " at the first waiting user with a VALPATH entry, and the report names QUILLET.INI: "
            "put TEMPLATE.PB beside CONFIG.PRO");
  }
  ShowTemplates(c, sys + "TEMPLATE.PB");
}

}  // namespace quillet::bbsfile
