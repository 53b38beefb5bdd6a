#pragma once
// Puts the till's windows of this folder into the window table by name: sprlogin,
// perposinimoney, sprsyrb, sprmain, czy, lock, form1 (modifyreport).

namespace till {

// Also installs the form library's environment over the till's shared state, unless the
// program installed one already.
void registerTillWindows();
// The form library's environment over the shared state (operator, connection, function
// list, settings refresh, decimals, warehouse, start folder).
void installTillFormEnvironment();

} // namespace till
