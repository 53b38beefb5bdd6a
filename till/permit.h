#pragma once
// Function rights of an operator, asked by name (chk_permit): the sale screen's procedure
// library names it, the login asks it at a handover, so it lives below both.

#include <QString>

namespace till {

// The till's own functions: a right under one of these names is never granted when the
// function list does not hold the name.
bool isTillFunction(const QString &name);

// Whether operator `operatorId` may use the function that TabPermit names `functionName`
// (names compared trimmed, in the cached list): a rights row of that function and operator,
// read by one bound query, grants it whatever its flags. No row: "对不起,你无权使用此功能!"
// (错误) and false; a failed query: DataErr and false. A name the cached list does not hold
// is open, except for the till's own functions, which are refused with the same message.
bool chk_permit(const QString &functionName, int operatorId);

} // namespace till
