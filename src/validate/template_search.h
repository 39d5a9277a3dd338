#ifndef QUILLET_VALIDATE_TEMPLATE_SEARCH_H_
#define QUILLET_VALIDATE_TEMPLATE_SEARCH_H_

#include <string>

#include "host/record_file.h"
#include "host/records.h"

namespace quillet {

class HostDirs;
struct LogChannel;

// Searches the template file (opened from the system directory of `dirs`)
// from its first template for the name `VALdesc`, and closes it again. True
// when found; `TemplateRec` then holds the template found, else the last
// whole template of the file (or what it held, when the file has none).
// Failures are fatal.
bool FindTemplate(const HostDirs& dirs, RecordFile& templateFile, TemplateRecord& TemplateRec,
                  const std::string& VALdesc);

// What the level's template name `VALdesc` does for a waiting user.
enum class TemplateChoice {
  kNoValpathEntry,  // no name: the level has no VALPATH entry
  kNotFound,        // logged as "Template <name> not found!"
  kNoDays,          // the template gives no validity period
  kApply,           // `TemplateRec` holds the template to apply
};
// Searches for the template as FindTemplate does and says what it gives;
// the pass and its forecast decide by this alone.
TemplateChoice ChooseTemplate(const HostDirs& dirs, LogChannel& log, RecordFile& templateFile,
                              TemplateRecord& TemplateRec, const std::string& VALdesc);

}  // namespace quillet

#endif  // QUILLET_VALIDATE_TEMPLATE_SEARCH_H_
