#pragma once
// The system's texts are UTF-8 in std::string and string views; Qt wants
// QString. One spelling of the conversion for every Qt edge.

#include <QString>

#include <string_view>

namespace velt {

inline QString qs(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace velt
