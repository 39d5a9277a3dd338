#ifndef QUILLET_HOST_BOARD_NAMES_H_
#define QUILLET_HOST_BOARD_NAMES_H_

#include <string_view>

namespace quillet {

// The names of the board's files, in the spelling the board gives them; the
// path layer finds each whatever its letter case on the disk. Every path to
// one of them is built from these. QUILLET.INI is the settings reader's own
// (settings/settings.h): that layer sees nothing of this one.

// In the system directory (PROBOARD's).
inline constexpr std::string_view kConfigName = "CONFIG.PRO";
inline constexpr std::string_view kTemplateName = "TEMPLATE.PB";

// In the user directory (CONFIG.PRO's): the two user files and their backups.
inline constexpr std::string_view kUsersName = "USERS.BBS";
inline constexpr std::string_view kExtName = "USERSPB.BBS";
inline constexpr std::string_view kUsersBackupName = "USERS.BAK";
inline constexpr std::string_view kExtBackupName = "USERSPB.BAK";

// The four user files, in the order a pass looks at them.
inline constexpr std::string_view kUserFileNames[] = {kUsersName, kExtName, kUsersBackupName,
                                                      kExtBackupName};

// Beside them, the pass's own: each new file while it is written, and the
// second name an old live file has until it is the backup.
inline constexpr std::string_view kUsersNewName = "USERS.QNW";
inline constexpr std::string_view kExtNewName = "USERSPB.QNW";
inline constexpr std::string_view kUsersKeepName = "USERS.QBK";
inline constexpr std::string_view kExtKeepName = "USERSPB.QBK";
inline constexpr std::string_view kPassFileNames[] = {kUsersNewName, kExtNewName, kUsersKeepName,
                                                      kExtKeepName};
// The commit record of a pass putting its files in place.
inline constexpr std::string_view kMarkerName = "QUILLET.RUN";
// The file whose lock a pass holds.
inline constexpr std::string_view kLockName = "QUILLET.LCK";
// The validation journal: every pass that validated a user, and every
// revert, one entry each, appended and never rewritten.
inline constexpr std::string_view kJournalName = "QUILLET.JNL";

}  // namespace quillet

#endif  // QUILLET_HOST_BOARD_NAMES_H_
