#ifndef QUILLET_VALIDATE_TEMPLATE_APPLY_H_
#define QUILLET_VALIDATE_TEMPLATE_APPLY_H_

#include <string>

#include "host/records.h"
#include "validate/calendar.h"

namespace quillet {

struct Program;

// Searches TEMPLATE.PB for `VALdesc` and applies the template to the current
// user's two records, logging and showing the validation.
void Validate(Program& p, const std::string& VALdesc);
// The 17 changes of a template to a user's records, in their order.
void ApplyTemplate(Program& p, const TemplateRecord& t, UserRecord& u, ExtUserRecord& x);

}  // namespace quillet

#endif  // QUILLET_VALIDATE_TEMPLATE_APPLY_H_
