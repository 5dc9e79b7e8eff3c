#pragma once
// Names of value-parameterized test cases taken from the case's own `name`, which reads as prose.
#include <string>

namespace TestSupport
{
// For INSTANTIATE_TEST_SUITE_P: test names may not hold spaces, so they become underscores.
struct NameWithUnderscores
{
    template<class ParamInfo>
    std::string operator()(const ParamInfo& info) const
    {
        std::string name = info.param.name;
        for (char& ch : name)
            if (ch == ' ')
                ch = '_';
        return name;
    }
};
} // namespace TestSupport
