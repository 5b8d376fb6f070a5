#pragma once
// Between an entry of the input type list IN_Type and the code the module
// stores. Both look at the low 8 bits of intype only and leave outData as
// it was when the value is not in the table (the return value says which).

namespace velt::protocol {

bool ListIndex_to_type(int intype, int& outData);
bool type_to_ListIndex(int intype, int& outData);

} // namespace velt::protocol
