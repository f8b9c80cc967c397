// The tests' own D-Bus buses: the services a call on one can start are those the test named, and
// none of the machine's (a desktop machine's file manager, its settings daemons, its virtual file
// system), whatever the machine has installed.
#include "PrivateBus.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace vistrel::test {
namespace {

// What gdbus prints for a call of the bus's own method on it; empty when the call failed.
std::string callTheBus(const std::string& address, const std::string& method) {
    const std::string command = "gdbus call --address '" + address +
                                "' --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus --method "
                                "org.freedesktop.DBus." +
                                method + " 2>/dev/null";
    std::string output;
    if (FILE* out = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, out)) output += buffer;
        if (pclose(out) != 0) return {};
    }
    return output;
}

TEST(PrivateBus, StartsOnlyTheServicesTheTestNamed) {
    struct Case {
        PrivateBus::Type type;
        std::vector<std::string> services;
        std::string activatable;  // what ListActivatableNames answers
    };
    const Case cases[] = {
        {PrivateBus::Type::session, {}, "(['org.freedesktop.DBus'],)\n"},
        {PrivateBus::Type::system, {}, "(['org.freedesktop.DBus'],)\n"},
        {PrivateBus::Type::session, {"ca.desrt.dconf"}, "(['org.freedesktop.DBus', 'ca.desrt.dconf'],)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.activatable);
        const PrivateBus bus(c.type, c.services);
        ASSERT_FALSE(bus.address().empty()) << bus.error();
        EXPECT_EQ(callTheBus(bus.address(), "ListActivatableNames"), c.activatable);
    }
}

TEST(PrivateBus, SaysWhenTheMachineHasNoServiceNamed) {
    const PrivateBus bus(PrivateBus::Type::session, {"org.example.NoSuchService"});
    EXPECT_EQ(bus.address(), "");
    EXPECT_EQ(bus.error(), "the machine has no session service org.example.NoSuchService");
}

}  // namespace
}  // namespace vistrel::test
