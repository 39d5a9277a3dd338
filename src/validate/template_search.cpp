#include "validate/template_search.h"

#include <cstring>

#include "host/readers.h"
#include "log/log.h"
#include "platform/end.h"
#include "validate/template_name.h"

namespace quillet {

bool FindTemplate(const HostDirs& dirs, RecordFile& templateFile, TemplateRecord& TemplateRec,
                  const std::string& VALdesc) {
  // Every search starts at the first template; the first match wins. Only a
  // whole record is a template: a part record at the end of the file ends
  // the search like the end itself, and so does a file that holds nothing,
  // whatever the buffer kept from an earlier search.
  // Templates are compared where they lie in the file's buffer; only the
  // one kept (the one found, or the last whole one) is copied, and it is
  // copied early should a read be about to refill the buffer under it.
  const TemplateNameMatcher matcher(VALdesc);
  bool found = false;
  const uint8_t* last = nullptr;  // the last whole template read, in the buffer
  for (;;) {
    if (last != nullptr && !RecBuffered(templateFile)) {
      std::memcpy(TemplateRec.data(), last, kTemplateRecordSize);
      last = nullptr;
    }
    const uint8_t* rec = nullptr;
    RecordRead r = ViewTemplateRec(dirs, templateFile, &rec);
    if (r.status != ReadStatus::kRecord) break;
    last = rec;
    bool atEnd = false;
    FailIf(RecAtEnd(templateFile, &atEnd));
    if (matcher.Matches(rec)) {
      found = true;
      break;
    }
    if (atEnd) break;
  }
  // The buffer keeps the last template read: the one found, or the last of
  // the file.
  if (last != nullptr) std::memcpy(TemplateRec.data(), last, kTemplateRecordSize);
  FailIf(RecClose(templateFile));
  return found;
}

TemplateChoice ChooseTemplate(const HostDirs& dirs, LogChannel& log, RecordFile& templateFile,
                              TemplateRecord& TemplateRec, const std::string& VALdesc) {
  if (VALdesc.empty()) return TemplateChoice::kNoValpathEntry;
  if (!FindTemplate(dirs, templateFile, TemplateRec, VALdesc)) {
    LogWrite(log, "Template " + VALdesc + " not found!", kLogError);
    return TemplateChoice::kNotFound;
  }
  if (tmpl::ExpireDays(TemplateRec) == 0) return TemplateChoice::kNoDays;
  return TemplateChoice::kApply;
}

}  // namespace quillet
