#ifndef QUILLET_VALIDATE_TEMPLATE_SEARCH_H_
#define QUILLET_VALIDATE_TEMPLATE_SEARCH_H_

#include <string>

#include "host/record_file.h"
#include "host/records.h"

namespace quillet {

class HostDirs;

// Searches the template file (opened from the system directory of `dirs`)
// from its first template for the name `VALdesc`, and closes it again. True
// when found; `TemplateRec` then holds the template found, else the last
// whole template of the file (or what it held, when the file has none).
// Failures are fatal.
bool FindTemplate(const HostDirs& dirs, RecordFile& templateFile, TemplateRecord& TemplateRec,
                  const std::string& VALdesc);

}  // namespace quillet

#endif  // QUILLET_VALIDATE_TEMPLATE_SEARCH_H_
