/*
 * Converts between a position in the input-type schema list and the code stored at that position,
 * in either direction using only the low byte of intype.
 */
#include "InputTypes.h"

#include "protocol/ModuleSchema.h"

namespace velt::protocol {
namespace {

const schema::List& inputTypes() { return *schema::findList("input-type"); }

} // namespace

bool ListIndex_to_type(int intype, int& outData)
{
    // Masking first means 0x110 reads position 16, the last entry.
    const auto index = static_cast<std::size_t>(intype & 0xFF);
    if (index >= inputTypes().entries.size()) return false;
    outData = inputTypes().entries[index].code;
    return true;
}

bool type_to_ListIndex(int intype, int& outData)
{
    const auto index = schema::entryOfCode(inputTypes(), intype & 0xFF);
    if (!index) return false;
    outData = *index;
    return true;
}

} // namespace velt::protocol
