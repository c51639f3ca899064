// Cases of a parameterised test that show by their name, in test listings,
// failure reports and the instantiated tests' names: a case derives from
// Named<Case> (the name comes first in its initialiser), and the suite is
// instantiated with Case::by_name.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

template <class Case> struct Named {
    const char* name;

    // A friend, so that gtest finds it for Case, not only for Named<Case>.
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
    static std::string by_name(const testing::TestParamInfo<Case>& info) { return info.param.name; }
};
