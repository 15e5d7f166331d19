#pragma once

#include <QString>

class Database;

// Rules that keep the user table manageable: somebody must always be able to log in as an
// administrator, and nobody deletes the row they are logged in with.

// Administrators that are not suspended, other than the given user code (compared as the login
// compares it, without regard to case).
int OtherActiveAdministrators(Database &db, const QString &operatorId);

// True when the user code is the logged-in operator's.
bool IsLoggedInOperator(const QString &operatorId);

inline const char *const kLastAdministratorMessage =
    "系统至少需要保留一个未停用的管理员,不能取消或停用最后一个管理员!";
inline const char *const kDeleteLastAdministratorMessage = "不能删除最后一个未停用的管理员!";
inline const char *const kDeleteSelfMessage = "不能删除当前登录的用户!";
