#pragma once
// Puts the till's windows of this folder into the window table by name: sprlogin,
// perposinimoney, sprsyrb, sprmain, czy, lock, form1 (modifyreport).

namespace till {

void registerTillWindows();

} // namespace till
