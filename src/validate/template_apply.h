#ifndef QUILLET_VALIDATE_TEMPLATE_APPLY_H_
#define QUILLET_VALIDATE_TEMPLATE_APPLY_H_

#include <string>

#include "host/records.h"
#include "validate/calendar.h"

namespace quillet {

struct LogChannel;

// Every change a template makes to a user's records (the table of
// template_apply.cpp: which template field goes to which record field, and
// how), in its order; the expiry date counts from `today`.
void ApplyTemplate(LogChannel& log, const Date& today, const TemplateRecord& t, UserRecord& u,
                   ExtUserRecord& x);

}  // namespace quillet

#endif  // QUILLET_VALIDATE_TEMPLATE_APPLY_H_
