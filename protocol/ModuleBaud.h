#pragma once
// The module's own baud rate list (bt) and what may be set from it: one
// check for the window's list and for the command line.

namespace velt::protocol {

// The module cannot run at 43000 or 56000 baud (bt entries 8 and 9): the
// window's list falls back to 9600 (entry 5). Every other index stays.
int guardModuleBaudIndex(int index);

// A baud rate code the module can be set to: an entry of bt that names a
// rate ("不支持", not supported, names none) and that the guard keeps.
bool isSettableModuleBaud(int code);

} // namespace velt::protocol
