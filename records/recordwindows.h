#pragma once
// The record forms in the table of windows: "spzl" (goods), "khzl" (customers) and
// "xzsp" (the category chooser, which answers the chosen id).

namespace records {

void registerRecordWindows();

} // namespace records
