#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

// Names a parameterised test after its case as PrintTo writes it: letters and digits
// stay, every other run of characters becomes one "_". With the suite's PrintTo this
// gives ctest, -R and --gtest_filter the same readable name at every build.
struct CaseName
{
    template <typename Param>
    std::string operator()(const ::testing::TestParamInfo<Param> &info) const
    {
        std::string name;
        for (const char c : ::testing::PrintToString(info.param)) {
            if (std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 0x80)
                name += c;
            else if (!name.empty() && name.back() != '_')
                name += '_';
        }
        while (!name.empty() && name.back() == '_')
            name.pop_back();
        return name.empty() ? std::to_string(info.index) : name;
    }
};
